#pragma once
// The cell bookkeeping that tables and collections share: a way to make cells per reuse
// identifier, a pool per identifier for the cells that scrolled off, and the cells on screen by
// index path. Cell is TableViewCell or CollectionViewCell; both are instantiated in
// CellReuse.cpp, so the member definitions live there.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Geometry.h"

namespace ui {

template <class Cell>
class CellReuse {
public:
    using Factory = std::function<std::shared_ptr<Cell>()>;

    // Cells by reuse identifier: from a layout file (its first top-level cell is the cell) or
    // from a factory.
    void registerNib(const std::string& nibName, const std::string& reuseIdentifier);
    void registerClass(const std::string& reuseIdentifier, Factory factory);

    std::optional<IndexPath> indexPathForCell(const Cell& cell) const;
    std::vector<std::shared_ptr<Cell>> visibleCells() const;
    // Cells waiting in the reuse pool for the identifier (tests).
    std::size_t pooledCellCount(const std::string& identifier) const;

protected:
    // kind ("table", "collection") starts the error messages.
    explicit CellReuse(const char* kind) : m_kind(kind) {}
    ~CellReuse() = default;

    // A pooled cell, prepared for reuse, else a new one from the registration; nothing when
    // the identifier has neither or its factory made no cell.
    std::shared_ptr<Cell> dequeue(const std::string& identifier);
    bool isRegistered(const std::string& identifier) const;

    std::shared_ptr<Cell> visibleCell(const IndexPath& indexPath) const;
    std::vector<IndexPath> visibleIndexPaths() const;
    void addVisibleCell(const IndexPath& indexPath, std::shared_ptr<Cell> cell);
    // Sends the cells on screen whose index paths are not in `needed` (sorted) to the pool.
    void recycleCellsOutside(const std::vector<IndexPath>& needed);
    void recycleAllCells();

private:
    void recycle(const std::shared_ptr<Cell>& cell);

    const char* m_kind;
    std::map<IndexPath, std::shared_ptr<Cell>> m_visibleCells;
    std::map<std::string, std::vector<std::shared_ptr<Cell>>> m_pools;
    std::map<std::string, Factory> m_factories;
};

}  // namespace ui
