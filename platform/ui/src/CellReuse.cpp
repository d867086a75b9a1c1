/*
 * Keeps the cell bookkeeping shared by table and collection views. It holds a factory for each
 * reuse identifier, a pool of recycled cells for each identifier, and the map from index path to
 * on-screen cell. A view calls dequeue to get a cell, which comes from the pool first and from the
 * factory otherwise. It calls addVisibleCell once the cell is placed, and recycleCellsOutside or
 * recycleAllCells to return off-screen cells to their pools. The template is instantiated here for
 * the two cell types listed at the end.
 */
#include "ui/CellReuse.h"

#include <algorithm>

#include "ui/CollectionView.h"
#include "ui/LayoutLoader.h"
#include "ui/TableView.h"

namespace ui {

namespace {

// A cell back from the pool shows neither state.
void clearSelectionState(TableViewCell& cell) {
    cell.setHighlighted(false, false);
    cell.setSelected(false, false);
}

void clearSelectionState(CollectionViewCell& cell) {
    cell.setHighlighted(false);
    cell.setSelected(false);
}

}  // namespace

// Wraps a nib load in a factory, so each dequeue that misses the pool loads the nib again and
// takes its first top-level view of type Cell; the error text is built once, outside the lambda.
template <class Cell>
void CellReuse<Cell>::registerNib(const std::string& nibName, const std::string& reuseIdentifier) {
    std::string what = std::string("no top-level ") + m_kind + " cell for \"" + reuseIdentifier + "\"";
    registerClass(reuseIdentifier, [nibName, what]() -> std::shared_ptr<Cell> {
        auto contents = Nib::load(nibName, nullptr);
        std::shared_ptr<Cell> cell;
        for (auto& v : contents.topLevelViews)
            if ((cell = std::dynamic_pointer_cast<Cell>(v))) break;
        // A nib with no matching view throws when a cell is dequeued, not when it is registered.
        if (!cell) throw LayoutError(nibName + ".json", "views", what);
        return cell;
    });
}

template <class Cell>
void CellReuse<Cell>::registerClass(const std::string& reuseIdentifier, Factory factory) {
    // Registering an identifier again replaces its factory; cells already pooled under it stay in
    // the pool.
    m_factories[reuseIdentifier] = std::move(factory);
}

template <class Cell>
bool CellReuse<Cell>::isRegistered(const std::string& identifier) const {
    return m_factories.count(identifier) != 0;
}

template <class Cell>
std::shared_ptr<Cell> CellReuse<Cell>::dequeue(const std::string& identifier) {
    auto& pool = m_pools[identifier];
    // The pool works last-in, first-out: the most recently recycled cell is reused first, after
    // prepareForReuse resets it.
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto it = m_factories.find(identifier);
    // An unknown identifier yields null; callers decide whether that is an error.
    if (it == m_factories.end()) return nullptr;
    auto cell = it->second();
    // The new cell is stamped with its identifier so recycle knows which pool it goes back to.
    if (cell) cell->setReuseIdentifier(identifier);
    return cell;
}

template <class Cell>
std::size_t CellReuse<Cell>::pooledCellCount(const std::string& identifier) const {
    auto it = m_pools.find(identifier);
    return it == m_pools.end() ? 0 : it->second.size();
}

template <class Cell>
std::shared_ptr<Cell> CellReuse<Cell>::visibleCell(const IndexPath& indexPath) const {
    auto it = m_visibleCells.find(indexPath);
    return it == m_visibleCells.end() ? nullptr : it->second;
}

template <class Cell>
std::optional<IndexPath> CellReuse<Cell>::indexPathForCell(const Cell& cell) const {
    // Finds the cell by identity, comparing each stored pointer with the cell's address in a
    // linear scan.
    for (auto& [ip, c] : m_visibleCells)
        if (c.get() == &cell) return ip;
    return std::nullopt;
}

template <class Cell>
std::vector<IndexPath> CellReuse<Cell>::visibleIndexPaths() const {
    std::vector<IndexPath> result;
    for (auto& [ip, c] : m_visibleCells) result.push_back(ip);
    return result;
}

template <class Cell>
std::vector<std::shared_ptr<Cell>> CellReuse<Cell>::visibleCells() const {
    std::vector<std::shared_ptr<Cell>> result;
    for (auto& [ip, c] : m_visibleCells) result.push_back(c);
    return result;
}

template <class Cell>
void CellReuse<Cell>::addVisibleCell(const IndexPath& indexPath, std::shared_ptr<Cell> cell) {
    m_visibleCells[indexPath] = std::move(cell);
}

template <class Cell>
void CellReuse<Cell>::recycle(const std::shared_ptr<Cell>& cell) {
    cell->removeFromSuperview();
    clearSelectionState(*cell);
    // A cell whose reuse identifier is empty is dropped instead of pooled.
    if (!cell->reuseIdentifier().empty()) m_pools[cell->reuseIdentifier()].push_back(cell);
}

template <class Cell>
void CellReuse<Cell>::recycleCellsOutside(const std::vector<IndexPath>& needed) {
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end();) {
        // binary_search requires needed to be sorted in IndexPath order; any entry it fails to
        // find is recycled.
        if (!std::binary_search(needed.begin(), needed.end(), it->first)) {
            auto cell = it->second;
            // The entry is erased before recycling so the loop iterator stays valid and the cell
            // is no longer listed as visible while it leaves its superview.
            it = m_visibleCells.erase(it);
            recycle(cell);
        } else {
            ++it;
        }
    }
}

template <class Cell>
void CellReuse<Cell>::recycleAllCells() {
    // Off the map first: a cell's callbacks may look at the view while it goes.
    auto visible = std::move(m_visibleCells);
    // The moved-from map is cleared so it is in a known empty state before callbacks run.
    m_visibleCells.clear();
    for (auto& [ip, cell] : visible) recycle(cell);
}

template class CellReuse<TableViewCell>;
template class CellReuse<CollectionViewCell>;

}  // namespace ui
