/*
 * Implements a scrolling grid that places items in lines, in the manner of a flow layout, and
 * shows cells only for frames that intersect the visible rect. reloadData runs on the first layout
 * pass. It recycles every cell, clears the selection, recomputes m_frames (one Rect per item,
 * grouped by section) and tiles. Scrolling re-tiles against the stored frames; a size change
 * recomputes them first. Selection is kept as index paths in m_selected and copied onto cells as
 * they appear. A touch highlights the item under the finger and selects that item on release.
 */
#include "ui/CollectionView.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/Log.h"

namespace ui {

// ---- cell ----------------------------------------------------------------------------------

std::shared_ptr<CollectionViewCell> CollectionViewCell::create(const std::string& reuseIdentifier) {
    return std::make_shared<CollectionViewCell>(reuseIdentifier);
}

// A cell starts at 50 by 50, and its content view fills it and resizes with it.
CollectionViewCell::CollectionViewCell(std::string reuseIdentifier)
    : View({0, 0, 50, 50}), m_reuseIdentifier(std::move(reuseIdentifier)) {
    m_contentView = View::create(bounds());
    m_contentView->setAutoresizingMask(autoresizing::FlexibleSize);
    addSubview(m_contentView);
}

void CollectionViewCell::setSelected(bool selected) {
    m_selected = selected;
    setNeedsDisplay();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    setNeedsDisplay();
}

double CollectionViewCell::fittingHeight(double width) {
    // The cell is resized to the requested width first so the content view measures at that width;
    // origin and height are kept.
    if (width != bounds().width()) setFrame({frame().x(), frame().y(), width, bounds().height()});
    return m_contentView->fittingHeight(width);
}

void CollectionViewCell::layoutSubviews() {
    View::layoutSubviews();
    m_contentView->setFrame(bounds());
}

// ---- collection ----------------------------------------------------------------------------

std::shared_ptr<CollectionView> CollectionView::create(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout) {
    return std::make_shared<CollectionView>(frame, std::move(layout));
}

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame), CellReuse("collection"), m_layout(layout ? std::move(layout) : CollectionViewFlowLayout::create()) {
    setBackgroundColor(Color::black());
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout) {
    if (!layout) return;
    m_layout = std::move(layout);
    // Before the first load nothing has been laid out, so only a loaded view asks for a new layout
    // pass.
    if (m_loaded) setNeedsLayout();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) {
    m_dataSource = std::move(dataSource);
    if (m_loaded) setNeedsLayout();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) {
    m_collectionDelegate = delegate;
    // The upcast lets the same object also receive the scroll view's callbacks; an expired
    // delegate clears both.
    if (auto d = delegate.lock()) ScrollView::setDelegate(std::static_pointer_cast<ScrollViewDelegate>(d));
    else ScrollView::setDelegate({});
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier, const IndexPath&) {
    auto cell = dequeue(identifier);
    if (cell) return cell;
    // A null cell means either that the identifier was never registered or that its factory
    // returned null, and each gets its own error.
    if (!isRegistered(identifier))
        throw std::logic_error("collection: nothing is registered for the reuse identifier \"" + identifier + "\"");
    throw std::logic_error("collection: the factory for \"" + identifier + "\" made no cell");
}

int CollectionView::numberOfSections() const {
    // Counts sections from the last computed layout, not from the data source, so the count
    // changes only when computeLayout runs.
    return int(m_frames.size());
}

int CollectionView::numberOfItemsInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return int(m_frames[std::size_t(section)].size());
}

// Rebuilds m_frames and the content size from the data source and the layout. Per-section insets
// and per-item sizes come from the delegate when it answers, and from the layout's defaults
// otherwise.
void CollectionView::computeLayout() {
    m_frames.clear();
    auto ds = dataSource();
    auto del = delegate();
    auto& L = *m_layout;
    bool vertical = L.scrollDirection == ScrollDirection::Vertical;
    // Work in "main" (along a line) and "cross" (line after line) coordinates.
    double extent = vertical ? bounds().width() : bounds().height();
    double cursor = 0;  // cross position of the next section
    double contentMain = 0;
    int sections = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
    for (int s = 0; s < sections; ++s) {
        EdgeInsets inset = L.sectionInset;
        if (del)
            if (auto i = del->insetForSectionAtIndex(*this, s)) inset = *i;
        double mainStart = vertical ? inset.left : inset.top;
        double mainEnd = extent - (vertical ? inset.right : inset.bottom);
        double available = std::max(0.0, mainEnd - mainStart);
        // The cursor moves past the leading inset before the first line and past the trailing
        // inset after the last line.
        cursor += vertical ? inset.top : inset.left;
        int count = std::max(0, ds->numberOfItemsInSection(*this, s));
        std::vector<Size> sizes;
        sizes.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            Size sz = L.itemSize;
            if (del)
                if (auto d = del->sizeForItemAtIndexPath(*this, {s, i})) sz = *d;
            sizes.push_back(sz);
        }
        std::vector<Rect> frames(static_cast<std::size_t>(count));
        double spacingOfFullLine = L.minimumInteritemSpacing;
        std::size_t i = 0;
        bool firstLine = true;
        // Example, vertical: extent 320 with 10-point left and right insets gives 300 available.
        // Items are 90 wide with spacing 10, so running totals are 90, 190 and 290, and a fourth
        // item would need 390. That makes three items per line; 30 spare points over 2 gaps gives
        // spacing 15 and x positions of 10, 115 and 220.
        while (i < sizes.size()) {
            // Fill one line.
            std::size_t start = i;
            double used = 0;
            double lineCross = 0;
            while (i < sizes.size()) {
                double m = vertical ? sizes[i].width : sizes[i].height;
                double next = used + (i > start ? L.minimumInteritemSpacing : 0) + m;
                // The first item of a line is always placed, even when wider than the available
                // room, so an oversized item gets a line of its own; 0.001 absorbs rounding error.
                if (i > start && next > available + 0.001) break;
                used = next;
                lineCross = std::max(lineCross, vertical ? sizes[i].height : sizes[i].width);
                ++i;
            }
            std::size_t n = i - start;
            bool lastLine = i >= sizes.size();
            double itemsMain = 0;
            for (std::size_t k = start; k < i; ++k) itemsMain += vertical ? sizes[k].width : sizes[k].height;
            double spacing = L.minimumInteritemSpacing;
            // A full line shares its spare room between its items; the last line keeps the
            // spacing of the lines above so that its items stay in their columns.
            if (!lastLine && n > 1) spacing = (available - itemsMain) / double(n - 1);
            else if (lastLine && !firstLine) spacing = spacingOfFullLine;
            // Remembered for a later short last line; a full line holding a single item leaves the
            // earlier value in place.
            if (!lastLine && n > 1) spacingOfFullLine = spacing;
            // Line spacing goes only between lines, never before the first line of a section.
            if (!firstLine) cursor += L.minimumLineSpacing;
            double mainPos = mainStart;
            for (std::size_t k = start; k < i; ++k) {
                Size sz = sizes[k];
                double m = vertical ? sz.width : sz.height;
                double c = vertical ? sz.height : sz.width;
                // Items shorter than their line are centered across it: a 40-high item in a
                // 60-high line sits 10 below the line's top.
                double crossPos = cursor + (lineCross - c) / 2;
                frames[k] = vertical ? Rect{mainPos, crossPos, sz.width, sz.height} : Rect{crossPos, mainPos, sz.width, sz.height};
                mainPos += m + spacing;
                contentMain = std::max(contentMain, mainPos - spacing);
            }
            cursor += lineCross;
            firstLine = false;
        }
        cursor += vertical ? inset.bottom : inset.right;
        m_frames.push_back(std::move(frames));
    }
    // Content grows only across lines; along a line it matches the view's own size.
    if (vertical) setContentSize({bounds().width(), cursor});
    else setContentSize({cursor, bounds().height()});
}

void CollectionView::tileCells() {
    // m_tiling makes a call that arrives during tiling, such as one from data-source code or from
    // a layout pass, return at once instead of changing the visible set mid-loop.
    if (m_tiling) return;
    m_tiling = true;
    // Keeps this view alive while data-source and cell code run, in case they drop the last
    // outside reference.
    auto protector = shared_from_this();
    // The visible rect is the content offset with the bounds' size, the same space the frames are
    // computed in.
    Rect visible{contentOffset(), bounds().size};
    std::vector<IndexPath> needed;
    for (std::size_t s = 0; s < m_frames.size(); ++s)
        for (std::size_t i = 0; i < m_frames[s].size(); ++i)
            if (m_frames[s][i].intersects(visible)) needed.push_back({int(s), int(i)});
    recycleCellsOutside(needed);
    auto ds = dataSource();
    for (auto& ip : needed) {
        Rect frame = m_frames[std::size_t(ip.section)][std::size_t(ip.row)];
        if (auto existing = visibleCell(ip)) {
            existing->setFrame(frame);
            continue;
        }
        // Without a data source the loop stops at the first item that has no cell, so later needed
        // items are left untouched, including visible cells that would otherwise be repositioned.
        if (!ds) break;
        auto cell = ds->cellForItemAtIndexPath(*this, ip);
        if (!cell) {
            foundation::log("collection: the data source gave no cell for item " + std::to_string(ip.row));
            continue;
        }
        cell->setFrame(frame);
        // Recycling clears a cell's selection, so a fresh or reused cell takes its state from
        // m_selected here.
        cell->setSelected(std::find(m_selected.begin(), m_selected.end(), ip) != m_selected.end());
        addSubview(cell);
        addVisibleCell(ip, cell);
    }
    m_tiling = false;
}

void CollectionView::reloadData() {
    auto protector = shared_from_this();
    // Setting this first means a layoutSubviews triggered during the reload tiles instead of
    // reloading again.
    m_loaded = true;
    recycleAllCells();
    // The selection refers to index paths from the old data, so it is dropped.
    m_selected.clear();
    computeLayout();
    tileCells();
    setNeedsDisplay();
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // The first layout pass doubles as the initial load.
    if (!m_loaded) {
        reloadData();
        return;
    }
    tileCells();
}

void CollectionView::contentOffsetDidChange() {
    // Scrolling re-tiles against the existing frames without recomputing them.
    if (m_loaded) tileCells();
    ScrollView::contentOffsetDidChange();
}

void CollectionView::boundsSizeDidChange(Size) {
    if (!m_loaded) return;
    // A new size can change how many items fit on a line, so the frames are recomputed before
    // tiling.
    computeLayout();
    tileCells();
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) const {
    // Only on-screen cells are returned; an item scrolled out of view gives null.
    return visibleCell(indexPath);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point) const {
    // Linear scan over every frame; the first frame containing the point wins.
    for (std::size_t s = 0; s < m_frames.size(); ++s)
        for (std::size_t i = 0; i < m_frames[s].size(); ++i)
            if (m_frames[s][i].contains(point)) return IndexPath{int(s), int(i)};
    return std::nullopt;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    return visibleIndexPaths();
}

Rect CollectionView::frameForItemAtIndexPath(const IndexPath& ip) const {
    // An out-of-range section or row gives an empty Rect instead of throwing.
    if (ip.section < 0 || ip.section >= numberOfSections()) return {};
    auto& frames = m_frames[std::size_t(ip.section)];
    if (ip.row < 0 || ip.row >= int(frames.size())) return {};
    return frames[std::size_t(ip.row)];
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
    return m_selected;
}

// Single selection: every previously selected on-screen cell is cleared, then m_selected holds
// only the new index path.
void CollectionView::selectItemAtIndexPath(const IndexPath& indexPath, bool) {
    for (auto& ip : m_selected)
        if (auto cell = cellForItemAtIndexPath(ip)) cell->setSelected(false);
    m_selected = {indexPath};
    if (auto cell = cellForItemAtIndexPath(indexPath)) cell->setSelected(true);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath, bool) {
    auto it = std::find(m_selected.begin(), m_selected.end(), indexPath);
    if (it == m_selected.end()) return;
    m_selected.erase(it);
    if (auto cell = cellForItemAtIndexPath(indexPath)) cell->setSelected(false);
}

void CollectionView::touchesBegan(Touch& touch) {
    // The tracked item is reset first, so a touch that misses every item, or arrives while
    // selection is off, ends with no tracked item.
    m_touchItem.reset();
    if (!m_allowsSelection) return;
    auto item = indexPathForItemAtPoint(touch.locationIn(this));
    if (!item) return;
    m_touchItem = item;
    if (auto cell = cellForItemAtIndexPath(*item)) cell->setHighlighted(true);
}

void CollectionView::touchesEnded(Touch& touch) {
    if (!m_touchItem) return;
    auto protector = shared_from_this();
    IndexPath item = *m_touchItem;
    m_touchItem.reset();
    // The item from touch-down is selected on release wherever the finger ends; the end position
    // is not checked.
    if (auto cell = cellForItemAtIndexPath(item)) cell->setHighlighted(false);
    auto del = delegate();
    // A copy is needed because deselectItemAtIndexPath erases from m_selected while this loop
    // runs.
    auto previous = m_selected;
    for (auto& ip : previous)
        if (ip != item) {
            // The delegate hears of each deselection before the selection; tapping the already
            // selected item sends no deselect but does send didSelect again.
            deselectItemAtIndexPath(ip, false);
            if (del) del->didDeselectItemAtIndexPath(*this, ip);
        }
    selectItemAtIndexPath(item, false);
    if (del) del->didSelectItemAtIndexPath(*this, item);
}

void CollectionView::touchesCancelled(Touch&) {
    if (m_touchItem)
        if (auto cell = cellForItemAtIndexPath(*m_touchItem)) cell->setHighlighted(false);
    m_touchItem.reset();
}

}  // namespace ui
