#pragma once
// Row heights for tables whose rows size to their content. For each reuse identifier a template
// cell is made once from the table's registration and never shown; each question configures it
// exactly as the shown cell is configured and measures its fitting height at the table's width.
// Heights may be kept by index path: they are dropped when the table reloads or changes width,
// so a row never keeps the height of what it showed before.
//
// One calculator serves one table (the screen that owns the table owns the calculator):
//   double h = m_heights.heightForCellWithIdentifier(table, "TipsIdentifier", indexPath,
//                                                    [&](ui::TableViewCell& cell) { configure(cell); });
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/TableView.h"

namespace ui {

class CellHeightCalculator {
public:
    using Configuration = std::function<void(TableViewCell& cell)>;

    // Measured on every call.
    double heightForCellWithIdentifier(TableView& table, const std::string& identifier,
                                       const Configuration& configuration);
    // Measured once per index path until the table reloads or its width changes.
    double heightForCellWithIdentifier(TableView& table, const std::string& identifier,
                                       const IndexPath& cacheByIndexPath, const Configuration& configuration);

    // Forgets every kept height.
    void invalidateHeightCache();
    std::size_t cachedHeightCount() const { return m_heights.size(); }
    // The identifier's template cell; nothing when the table has no registration for it.
    std::shared_ptr<TableViewCell> templateCell(TableView& table, const std::string& identifier);

private:
    // Drops what was kept for another table, an earlier load or another width.
    void dropStaleHeights(const TableView& table);
    double measure(TableView& table, const std::string& identifier, const Configuration& configuration);

    std::map<std::string, std::shared_ptr<TableViewCell>> m_templates;
    std::map<IndexPath, double> m_heights;
    const TableView* m_table = nullptr;
    std::uint64_t m_reloadCount = 0;
    double m_width = -1;
};

}  // namespace ui
