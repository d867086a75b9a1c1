/*
 * Declares a scrolling grid view together with its cell type, flow layout settings, data source
 * and delegate. CollectionView gets scrolling from ScrollView and its cell registration, pooling
 * and on-screen bookkeeping from CellReuse<CollectionViewCell>. It asks the data source for
 * section and item counts and for cells, and asks the delegate for per-item sizes and per-section
 * insets. Item frames are stored in content coordinates, one list per section. The data source and
 * delegate are held only weakly, so whoever owns them must keep them alive; the flow layout object
 * is shared.
 */
#pragma once
// A scrolling grid of items placed by a flow layout: items fill a line left to right (top to
// bottom for horizontal scrolling), lines wrap, the space left in a full line is shared out
// between its items. As with tables, only items on screen have cells, and cells are reused.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/CellReuse.h"
#include "ui/ScrollView.h"

namespace ui {

// Forward declaration: the data source and delegate interfaces below take a CollectionView& before
// the class is defined.
class CollectionView;

// Subclasses add their subviews to contentView() and may override setSelected and setHighlighted
// to restyle the cell.
class CollectionViewCell : public View {
public:
    static std::shared_ptr<CollectionViewCell> create(const std::string& reuseIdentifier = {});
    explicit CollectionViewCell(std::string reuseIdentifier = {});

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(std::string identifier) { m_reuseIdentifier = std::move(identifier); }
    const std::shared_ptr<View>& contentView() const { return m_contentView; }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    // Per CellReuse, a pooled cell is prepared before it is dequeued again; this default does
    // nothing, so subclasses clear per-item state here.
    virtual void prepareForReuse() {}
    double fittingHeight(double width) override;
    void layoutSubviews() override;

private:
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
    bool m_selected = false;
    bool m_highlighted = false;
};

enum class ScrollDirection { Vertical, Horizontal };

class CollectionViewFlowLayout : public Object {
public:
    static std::shared_ptr<CollectionViewFlowLayout> create() { return std::make_shared<CollectionViewFlowLayout>(); }

    // Public fields with plain defaults: 50×50 items, at least 10 points between lines and between
    // items, and a zero section inset. Delegate answers can override itemSize and sectionInset for
    // each item or section.
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    ScrollDirection scrollDirection = ScrollDirection::Vertical;
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    // Defaults to a single section, so a data source for a flat grid only needs to give item
    // counts and cells.
    virtual int numberOfSections(CollectionView& collectionView) { return 1; }
    virtual int numberOfItemsInSection(CollectionView& collectionView, int section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& collectionView,
                                                                       const IndexPath& indexPath) = 0;
};

// The flow layout's questions are optional: nothing means "use the layout's value".
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    // Returning nullopt keeps the layout's itemSize for this item; a value replaces it for this
    // item only.
    virtual std::optional<Size> sizeForItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {
        return std::nullopt;
    }
    virtual std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView& collectionView, int section) {
        return std::nullopt;
    }
    virtual void didSelectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {}
    virtual void didDeselectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {}
};

using CollectionViewCellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;

// Stops each file that includes this header from instantiating CellReuse<CollectionViewCell>
// itself; its member definitions are compiled once in CellReuse.cpp.
extern template class CellReuse<CollectionViewCell>;

// registerNib, registerClass, indexPathForCell, visibleCells and pooledCellCount come from
// CellReuse.
class CollectionView : public ScrollView, public CellReuse<CollectionViewCell> {
public:
    static std::shared_ptr<CollectionView> create(const Rect& frame = {},
                                                  std::shared_ptr<CollectionViewFlowLayout> layout = nullptr);
    explicit CollectionView(const Rect& frame = {}, std::shared_ptr<CollectionViewFlowLayout> layout = nullptr);

    const std::shared_ptr<CollectionViewFlowLayout>& collectionViewLayout() const { return m_layout; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout);
    // Locks the weak reference, so this returns null once the data source's owner has released it.
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
    std::shared_ptr<CollectionViewDelegate> delegate() const { return m_collectionDelegate.lock(); }
    // Stored weakly, like the data source; delegate() returns null once its owner has released it.
    void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }

    // Throws std::logic_error for an identifier that nothing was registered for.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath);

    void reloadData();
    int numberOfSections() const;
    int numberOfItemsInSection(int section) const;
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForItemAtPoint(Point point) const;  // content coordinates
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    // The item's frame in content coordinates.
    Rect frameForItemAtIndexPath(const IndexPath& indexPath) const;
    std::vector<IndexPath> indexPathsForSelectedItems() const;
    void selectItemAtIndexPath(const IndexPath& indexPath, bool animated);
    void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);

    void layoutSubviews() override;
    void touchesBegan(Touch& touch) override;
    void touchesEnded(Touch& touch) override;
    void touchesCancelled(Touch& touch) override;

protected:
    void contentOffsetDidChange() override;
    void boundsSizeDidChange(Size oldSize) override;

private:
    void computeLayout();
    void tileCells();

    std::shared_ptr<CollectionViewFlowLayout> m_layout;
    std::weak_ptr<CollectionViewDataSource> m_dataSource;
    std::weak_ptr<CollectionViewDelegate> m_collectionDelegate;
    bool m_allowsSelection = true;
    bool m_loaded = false;
    bool m_tiling = false;
    // Indexed as m_frames[section][item]; frameForItemAtIndexPath reads from it.
    std::vector<std::vector<Rect>> m_frames;  // per section, per item
    // The selected index paths; indexPathsForSelectedItems returns them.
    std::vector<IndexPath> m_selected;
    std::optional<IndexPath> m_touchItem;
};

}  // namespace ui
