/*
 * Implements a sectioned, vertically scrolling table on top of `ScrollView` and `CellReuse`.
 * `computeGeometry` asks the data source and delegate for counts and heights, stacks section
 * headers, rows and section footers below the table header, and sets the content size.
 * `placeHeaderAndFooter` positions the header, footer and section views. `tileCells` gives each
 * row that meets the visible rect a cell and recycles the rest. Scrolling, layout and size changes
 * re-tile, while `reloadData` rebuilds everything and clears the selection and highlight. Nothing
 * is built until `reloadData` runs, either when called directly or on the first `layoutSubviews`.
 * Touches highlight the row under the finger and select it on lift if the finger stayed in that
 * row.
 */
#include "ui/TableView.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/Log.h"

namespace ui {

// ---- cell ----------------------------------------------------------------------------------

std::shared_ptr<TableViewCell> TableViewCell::create(const std::string& reuseIdentifier) {
    return std::make_shared<TableViewCell>(reuseIdentifier);
}

// Starts at 320×44; the content view fills the cell and resizes with it.
TableViewCell::TableViewCell(std::string reuseIdentifier)
    : View({0, 0, 320, 44}), m_reuseIdentifier(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::white());
    m_contentView = View::create(bounds());
    m_contentView->setAutoresizingMask(autoresizing::FlexibleSize);
    addSubview(m_contentView);
}

// Created on first access and inset 15 points from each side of the cell.
const std::shared_ptr<Label>& TableViewCell::textLabel() {
    if (!m_textLabel) {
        m_textLabel = Label::create({15, 0, bounds().width() - 30, bounds().height()});
        m_textLabel->setAutoresizingMask(autoresizing::FlexibleSize);
        m_contentView->addSubview(m_textLabel);
    }
    return m_textLabel;
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    m_selectionStyle = style;
    setNeedsDisplay();
}

void TableViewCell::setSelected(bool selected, bool) {
    m_selected = selected;
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    m_highlighted = highlighted;
    setNeedsDisplay();
}

bool TableViewCell::showsSelectionBackground() const {
    return m_selectionStyle != TableViewCellSelectionStyle::None && (m_selected || m_highlighted);
}

// Resizes the cell's width first, keeping its height, so the content view is measured at the
// requested width.
double TableViewCell::fittingHeight(double width) {
    if (width != bounds().width()) setFrame({frame().x(), frame().y(), width, bounds().height()});
    return m_contentView->fittingHeight(width);
}

void TableViewCell::layoutSubviews() {
    View::layoutSubviews();
    m_contentView->setFrame(bounds());
}

// ---- table ---------------------------------------------------------------------------------

std::shared_ptr<TableView> TableView::create(const Rect& frame, Style style) {
    return std::make_shared<TableView>(frame, style);
}

// Any style other than Plain gets a gray background. Always bouncing vertically lets a short table
// still be dragged.
TableView::TableView(const Rect& frame, Style style) : ScrollView(frame), CellReuse("table"), m_style(style) {
    setBackgroundColor(style == Style::Plain ? Color::white() : Color::rgb255(239, 239, 244));
    setAlwaysBounceVertical(true);
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
    m_dataSource = std::move(dataSource);
    if (m_loaded) setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    m_tableDelegate = delegate;
    // The table delegate also serves as the scroll delegate, which the static cast requires to be
    // a base of `TableViewDelegate`.
    if (auto d = delegate.lock()) ScrollView::setDelegate(std::static_pointer_cast<ScrollViewDelegate>(d));
    else ScrollView::setDelegate({});
}

void TableView::setRowHeight(double height) {
    m_rowHeight = height;
    if (m_loaded) setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    // The old header is removed only if it is a different view and still a subview of this table.
    if (m_headerView && m_headerView != view && m_headerView->superviewPointer() == this) m_headerView->removeFromSuperview();
    m_headerView = std::move(view);
    // The height is read now; changing the view's height later needs the view set again.
    m_headerHeight = m_headerView ? m_headerView->frame().height() : 0;
    if (m_headerView) {
        Rect f = m_headerView->frame();
        m_headerView->setFrame({0, 0, bounds().width(), f.height()});
        addSubview(m_headerView);
    }
    if (m_loaded) {
        computeGeometry();
        placeHeaderAndFooter();
        tileCells();
    }
    setNeedsDisplay();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (m_footerView && m_footerView != view && m_footerView->superviewPointer() == this) m_footerView->removeFromSuperview();
    m_footerView = std::move(view);
    m_footerHeight = m_footerView ? m_footerView->frame().height() : 0;
    // Unlike the header, the footer's position depends on `m_rowsBottom`, so
    // `placeHeaderAndFooter` places it in both branches.
    if (m_footerView) addSubview(m_footerView);
    if (m_loaded) {
        computeGeometry();
        placeHeaderAndFooter();
        tileCells();
    } else {
        placeHeaderAndFooter();
    }
    setNeedsDisplay();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    m_separatorStyle = style;
    setNeedsDisplay();
}

void TableView::setSeparatorColor(Color color) {
    m_separatorColor = color;
    setNeedsDisplay();
}

void TableView::setSeparatorInset(EdgeInsets insets) {
    m_separatorInset = insets;
    setNeedsDisplay();
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    return dequeue(identifier);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier, const IndexPath&) {
    auto cell = dequeueReusableCellWithIdentifier(identifier);
    // Throws when `dequeue` returns nothing for the identifier; the index path is not used.
    if (!cell) throw std::logic_error("table: nothing is registered for the reuse identifier \"" + identifier + "\"");
    return cell;
}

int TableView::numberOfSections() const {
    return int(m_sections.size());
}

int TableView::numberOfRowsInSection(int section) const {
    // Counts come from the last `computeGeometry`, not from the live data source; an out-of-range
    // section gives 0.
    if (section < 0 || section >= numberOfSections()) return 0;
    return int(m_sections[std::size_t(section)].rows.size());
}

// Example: table header 50 and one section with a 28-point header, two 44-point rows and no
// footer. The header top is 50, the rows start at 78 and 122, the footer top and `m_rowsBottom`
// are 166, and the content height is 166 plus the table footer.
void TableView::computeGeometry() {
    auto ds = dataSource();
    auto del = delegate();
    for (auto& s : m_sections) {
        // Old section views are detached because the delegate may return new ones;
        // `placeHeaderAndFooter` adds the current ones back.
        if (s.headerView) s.headerView->removeFromSuperview();
        if (s.footerView) s.footerView->removeFromSuperview();
    }
    m_sections.clear();
    double y = m_headerHeight;
    // A negative count from the data source is treated as 0.
    int sections = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
    for (int s = 0; s < sections; ++s) {
        SectionGeometry g;
        g.headerView = del ? del->viewForHeaderInSection(*this, s) : nullptr;
        auto headerHeight = del ? del->heightForHeaderInSection(*this, s) : std::nullopt;
        // A height from the delegate wins; otherwise a section with a view uses the default
        // height, and one without a view uses 0.
        g.headerHeight = headerHeight ? *headerHeight : (g.headerView ? m_sectionHeaderHeight : 0);
        g.headerTop = y;
        y += g.headerHeight;
        int rows = std::max(0, ds->numberOfRowsInSection(*this, s));
        g.rows.reserve(std::size_t(rows));
        for (int r = 0; r < rows; ++r) {
            auto h = del ? del->heightForRowAtIndexPath(*this, {s, r}) : std::nullopt;
            RowGeometry row{y, h ? *h : m_rowHeight};
            y += row.height;
            g.rows.push_back(row);
        }
        g.footerView = del ? del->viewForFooterInSection(*this, s) : nullptr;
        auto footerHeight = del ? del->heightForFooterInSection(*this, s) : std::nullopt;
        g.footerHeight = footerHeight ? *footerHeight : (g.footerView ? m_sectionFooterHeight : 0);
        g.footerTop = y;
        y += g.footerHeight;
        m_sections.push_back(std::move(g));
    }
    m_rowsBottom = y;
    // The content width tracks the bounds, so the table never scrolls horizontally.
    setContentSize({bounds().width(), y + m_footerHeight});
}

void TableView::placeHeaderAndFooter() {
    double w = bounds().width();
    if (m_headerView) {
        Rect f = m_headerView->frame();
        m_headerView->setFrame({0, 0, w, f.height()});
    }
    if (m_footerView) {
        Rect f = m_footerView->frame();
        m_footerView->setFrame({0, m_rowsBottom, w, f.height()});
    }
    for (auto& s : m_sections) {
        if (s.headerView) {
            s.headerView->setFrame({0, s.headerTop, w, s.headerHeight});
            addSubview(s.headerView);
        }
        if (s.footerView) {
            s.footerView->setFrame({0, s.footerTop, w, s.footerHeight});
            addSubview(s.footerView);
        }
    }
}

void TableView::tileCells() {
    // A re-entrancy guard: `setFrame`, the data source and the delegate may scroll or relayout and
    // call back in here.
    if (m_tiling) return;
    m_tiling = true;
    auto protector = shared_from_this();
    Rect visible{contentOffset(), bounds().size};
    double w = bounds().width();
    std::vector<IndexPath> needed;
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        auto& rows = m_sections[s].rows;
        // Rows are in ascending order: find the first that reaches into view.
        auto first = std::lower_bound(rows.begin(), rows.end(), visible.minY(),
                                      [](const RowGeometry& r, double y) { return r.top + r.height <= y; });
        // The loop stops at the first row that begins at or below the visible bottom.
        for (auto it = first; it != rows.end() && it->top < visible.maxY(); ++it) {
            if (it->height <= 0 && it->top < visible.minY()) continue;
            needed.push_back({int(s), int(it - rows.begin())});
        }
    }
    // Off-screen cells are recycled before new ones are requested, so dequeues can reuse cells
    // from rows that just left view.
    recycleCellsOutside(needed);
    auto ds = dataSource();
    auto del = delegate();
    for (auto& ip : needed) {
        auto& row = m_sections[std::size_t(ip.section)].rows[std::size_t(ip.row)];
        Rect frame{0, row.top, w, row.height};
        // A row that already has a cell only gets its frame refreshed.
        if (auto existing = visibleCell(ip)) {
            existing->setFrame(frame);
            continue;
        }
        if (!ds) break;
        auto cell = ds->cellForRowAtIndexPath(*this, ip);
        // A row the data source gives no cell for stays empty and is asked for again on the next
        // tile.
        if (!cell) {
            foundation::log("table: the data source gave no cell for row " + std::to_string(ip.row) + " of section " +
                            std::to_string(ip.section));
            continue;
        }
        cell->setFrame(frame);
        // Selection is set on each new cell, because a dequeued cell may still carry another row's
        // state.
        cell->setSelected(m_selected && *m_selected == ip, false);
        if (del) del->willDisplayCell(*this, *cell, ip);
        // Cells go below the header, footer and section views.
        insertSubview(cell, 0);
        addVisibleCell(ip, cell);
    }
    m_tiling = false;
}

// `m_loaded` is set first so later setters rebuild right away; the protector keeps the table alive
// through data source and delegate calls.
void TableView::reloadData() {
    auto protector = shared_from_this();
    m_loaded = true;
    ++m_reloadCount;
    recycleAllCells();
    m_selected.reset();
    m_highlighted.reset();
    computeGeometry();
    placeHeaderAndFooter();
    tileCells();
    setNeedsDisplay();
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // The first layout loads the data, and `reloadData` does its own placing and tiling.
    if (!m_loaded) {
        reloadData();
        return;
    }
    placeHeaderAndFooter();
    tileCells();
}

void TableView::contentOffsetDidChange() {
    if (m_loaded) tileCells();
    ScrollView::contentOffsetDidChange();
}

void TableView::boundsSizeDidChange(Size oldSize) {
    if (!m_loaded) return;
    // Only the width follows the new size; row geometry and content height stay as computed.
    setContentSize({bounds().width(), contentSize().height});
    placeHeaderAndFooter();
    tileCells();
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const {
    return visibleCell(indexPath);
}

// In each section, `upper_bound` finds the first row starting after y, and stepping back gives the
// one candidate row. For example, with rows at 78 (44) and 122 (44), y = 100 picks row 0. Points
// in headers, footers or gaps give nullopt.
std::optional<IndexPath> TableView::rowAtContentPoint(Point p) const {
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        auto& rows = m_sections[s].rows;
        auto it = std::upper_bound(rows.begin(), rows.end(), p.y, [](double y, const RowGeometry& r) { return y < r.top; });
        if (it == rows.begin()) continue;
        --it;
        if (p.y >= it->top && p.y < it->top + it->height) return IndexPath{int(s), int(it - rows.begin())};
    }
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const {
    return rowAtContentPoint(point);
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    return visibleIndexPaths();
}

// An invalid index path gives an empty rect.
Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) const {
    if (ip.section < 0 || ip.section >= numberOfSections()) return {};
    auto& rows = m_sections[std::size_t(ip.section)].rows;
    if (ip.row < 0 || ip.row >= int(rows.size())) return {};
    auto& row = rows[std::size_t(ip.row)];
    return {0, row.top, bounds().width(), row.height};
}

Rect TableView::rectForHeaderInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return {};
    auto& s = m_sections[std::size_t(section)];
    return {0, s.headerTop, bounds().width(), s.headerHeight};
}

// Passing nullopt clears the selection. Only visible cells are updated here; `tileCells` applies
// the selection to cells created later.
void TableView::selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position) {
    if (m_selected) {
        if (auto cell = cellForRowAtIndexPath(*m_selected)) cell->setSelected(false, animated);
    }
    m_selected = indexPath;
    if (m_selected) {
        if (auto cell = cellForRowAtIndexPath(*m_selected)) cell->setSelected(true, animated);
        if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*m_selected, position, animated);
    }
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated) {
    if (!m_selected || *m_selected != indexPath) return;
    if (auto cell = cellForRowAtIndexPath(indexPath)) cell->setSelected(false, animated);
    m_selected.reset();
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated) {
    Rect r = rectForRowAtIndexPath(indexPath);
    // Stops on the empty rect returned for an invalid index path.
    if (r.height() <= 0 && r.width() <= 0) return;
    Point offset = contentOffset();
    double h = bounds().height();
    switch (position) {
    case TableViewScrollPosition::Top: offset.y = r.minY(); break;
    // For example, a row spanning 200–244 in a 400-point-high view gives 222 - 200 = 22.
    case TableViewScrollPosition::Middle: offset.y = r.midY() - h / 2; break;
    case TableViewScrollPosition::Bottom: offset.y = r.maxY() - h; break;
    case TableViewScrollPosition::None:
        scrollRectToVisible(r, animated);
        return;
    }
    Point min = minimumContentOffset(), max = maximumContentOffset();
    // Only y is clamped; x keeps the current offset.
    offset.y = std::clamp(offset.y, min.y, max.y);
    setContentOffset(offset, animated);
}

// Yields a line at the bottom edge of each row that is inside the visible rect, plus 1 point of
// slack below it.
std::vector<TableView::SeparatorLine> TableView::separatorLines() const {
    std::vector<SeparatorLine> lines;
    if (m_separatorStyle == TableViewCellSeparatorStyle::None) return lines;
    double w = bounds().width();
    double x0 = m_separatorInset.left, x1 = w - m_separatorInset.right;
    Rect visible{contentOffset(), bounds().size};
    for (auto& s : m_sections)
        for (auto& r : s.rows) {
            double y = r.top + r.height;
            if (y >= visible.minY() && y <= visible.maxY() + 1) lines.push_back({y, x0, x1});
        }
    // An empty table, or the space under a short one, shows lines for rows that are not there,
    // unless a footer view takes that space.
    if (!m_footerView && m_style == Style::Plain && m_rowHeight > 0) {
        // For example, with `m_rowsBottom` 166, row height 44 and visible 0–400, lines fall at
        // 210, 254, 298, 342 and 386.
        double y = m_rowsBottom + m_rowHeight;
        while (y <= visible.maxY()) {
            if (y >= visible.minY()) lines.push_back({y, x0, x1});
            y += m_rowHeight;
        }
    }
    return lines;
}

void TableView::highlightRow(std::optional<IndexPath> indexPath) {
    if (m_highlighted)
        if (auto cell = cellForRowAtIndexPath(*m_highlighted)) cell->setHighlighted(false, false);
    m_highlighted = indexPath;
    if (m_highlighted)
        if (auto cell = cellForRowAtIndexPath(*m_highlighted)) cell->setHighlighted(true, false);
}

// A touch is tracked only when selection is allowed and the row under it has a visible cell.
void TableView::touchesBegan(Touch& touch) {
    m_touchRow.reset();
    if (!m_allowsSelection) return;
    auto row = rowAtContentPoint(touch.locationIn(this));
    if (!row || !cellForRowAtIndexPath(*row)) return;
    m_touchRow = row;
    highlightRow(row);
}

void TableView::touchesMoved(Touch& touch) {
    if (!m_touchRow) return;
    auto row = rowAtContentPoint(touch.locationIn(this));
    // Moving onto another row, or off every row, drops the highlight for good; moving back does
    // not restore it.
    if (row != m_touchRow) {
        highlightRow(std::nullopt);
        m_touchRow.reset();
    }
}

void TableView::touchesEnded(Touch& touch) {
    if (!m_touchRow) return;
    auto protector = shared_from_this();
    IndexPath row = *m_touchRow;
    m_touchRow.reset();
    highlightRow(std::nullopt);
    auto del = delegate();
    // Tapping the selected row again sends no deselect, but `didSelectRowAtIndexPath` fires again.
    if (m_selected && *m_selected != row) {
        IndexPath previous = *m_selected;
        deselectRowAtIndexPath(previous, false);
        if (del) del->didDeselectRowAtIndexPath(*this, previous);
    }
    selectRowAtIndexPath(row, false);
    if (del) del->didSelectRowAtIndexPath(*this, row);
}

void TableView::touchesCancelled(Touch&) {
    m_touchRow.reset();
    highlightRow(std::nullopt);
}

}  // namespace ui
