/*
 * Measures table row heights by configuring a template cell for a reuse identifier and asking it
 * for its fitting height at the table's current width. The first request for an identifier
 * dequeues a template cell from the table and keeps it in m_templates. The cached overload also
 * stores each result in m_heights, keyed by index path. Both maps serve one table at a time. A
 * different table, or a change in the table's reload count or width, empties the height cache so
 * old measurements are not returned.
 */
#include "ui/CellHeightCalculator.h"

#include "foundation/Log.h"

namespace ui {

// Returns the kept template for identifier, dequeuing one from the table the first time; a failed
// dequeue returns null and is retried on the next call.
std::shared_ptr<TableViewCell> CellHeightCalculator::templateCell(TableView& table, const std::string& identifier) {
    if (m_table != &table) {
        // Templates come from one table's registrations.
        m_templates.clear();
        m_heights.clear();
        m_table = &table;
    }
    // operator[] inserts an empty slot for a new identifier, which is why the failure path below
    // erases it again.
    auto& cell = m_templates[identifier];
    if (!cell) {
        cell = table.dequeueReusableCellWithIdentifier(identifier);
        if (!cell) {
            m_templates.erase(identifier);
            foundation::log("cell heights: no cell is registered as " + identifier);
            return nullptr;
        }
    }
    return cell;
}

double CellHeightCalculator::measure(TableView& table, const std::string& identifier,
                                     const Configuration& configuration) {
    auto cell = templateCell(table, identifier);
    // With no template cell, this falls back to the table's default row height instead of
    // measuring.
    if (!cell) return table.rowHeight();
    // The template is shared by every measurement, so the configuration must set everything that
    // affects height; values left by an earlier configuration otherwise stay in the cell.
    if (configuration) configuration(*cell);
    return cell->fittingHeight(table.bounds().width());
}

double CellHeightCalculator::heightForCellWithIdentifier(TableView& table, const std::string& identifier,
                                                         const Configuration& configuration) {
    return measure(table, identifier, configuration);
}

double CellHeightCalculator::heightForCellWithIdentifier(TableView& table, const std::string& identifier,
                                                         const IndexPath& cacheByIndexPath,
                                                         const Configuration& configuration) {
    // This must run before the lookup, because a cached height holds only for the same table,
    // reload count and width; e.g. a table going from 320 to 568 wide loses every entry.
    dropStaleHeights(table);
    if (auto it = m_heights.find(cacheByIndexPath); it != m_heights.end()) return it->second;
    const double height = measure(table, identifier, configuration);
    m_heights[cacheByIndexPath] = height;
    return height;
}

void CellHeightCalculator::invalidateHeightCache() { m_heights.clear(); }

void CellHeightCalculator::dropStaleHeights(const TableView& table) {
    const double width = table.bounds().width();
    // The template cells survive reloads and width changes; only a different table drops them.
    if (m_table != &table || m_reloadCount != table.reloadCount() || m_width != width) m_heights.clear();
    if (m_table != &table) m_templates.clear();
    m_table = &table;
    m_reloadCount = table.reloadCount();
    m_width = width;
}

}  // namespace ui
