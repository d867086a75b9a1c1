#pragma once
// A scrolling list of rows in sections. Only the rows on screen have cells; a cell that
// scrolls off goes to a reuse pool per reuse identifier and comes back from dequeue calls.
// Row heights are fixed (rowHeight) or asked of the delegate; the table header and footer views
// take the height they have when they are set (set the header again after changing its height).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/CellReuse.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

namespace ui {

class TableView;

enum class TableViewCellSelectionStyle { None, Default };
enum class TableViewCellSeparatorStyle { None, SingleLine };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

// A row's view. Subviews go into contentView; in a layout file a cell's subviews are put there.
class TableViewCell : public View {
public:
    static std::shared_ptr<TableViewCell> create(const std::string& reuseIdentifier = {});
    explicit TableViewCell(std::string reuseIdentifier = {});

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(std::string identifier) { m_reuseIdentifier = std::move(identifier); }
    const std::shared_ptr<View>& contentView() const { return m_contentView; }
    // A plain text label in the content view, made on first use (cells built in code).
    const std::shared_ptr<Label>& textLabel();

    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated);
    // The grey the default selection style shows behind the content while selected or highlighted.
    bool showsSelectionBackground() const;

    // Called when the cell comes out of the reuse pool, before the data source configures it.
    virtual void prepareForReuse() {}

    // The content view's height at the width (its stack layout, or its frame).
    double fittingHeight(double width) override;
    void layoutSubviews() override;

private:
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<Label> m_textLabel;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle::Default;
    bool m_selected = false;
    bool m_highlighted = false;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView& tableView) { return 1; }
    virtual int numberOfRowsInSection(TableView& tableView, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;
};

// Every answer is optional: nothing means "use the table's own value".
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        return std::nullopt;
    }
    virtual void willDisplayCell(TableView& tableView, TableViewCell& cell, const IndexPath& indexPath) {}
    virtual void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual void didDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView& tableView, int section) { return nullptr; }
    virtual std::optional<double> heightForHeaderInSection(TableView& tableView, int section) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView& tableView, int section) { return nullptr; }
    virtual std::optional<double> heightForFooterInSection(TableView& tableView, int section) { return std::nullopt; }
};

using TableViewCellFactory = std::function<std::shared_ptr<TableViewCell>()>;

extern template class CellReuse<TableViewCell>;

// registerNib, registerClass, indexPathForCell, visibleCells and pooledCellCount come from
// CellReuse.
class TableView : public ScrollView, public CellReuse<TableViewCell> {
public:
    enum class Style { Plain, Grouped };

    static std::shared_ptr<TableView> create(const Rect& frame = {}, Style style = Style::Plain);
    explicit TableView(const Rect& frame = {}, Style style = Style::Plain);

    Style style() const { return m_style; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDelegate> delegate() const { return m_tableDelegate.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height) { m_sectionHeaderHeight = height; }
    double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height) { m_sectionFooterHeight = height; }

    const std::shared_ptr<View>& tableHeaderView() const { return m_headerView; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return m_footerView; }
    void setTableFooterView(std::shared_ptr<View> view);

    TableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    Color separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(Color color);
    EdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(EdgeInsets insets);
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }

    // A pooled cell, else a new one from the registration; nothing when neither exists.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // The same, but the identifier must be registered (throws std::logic_error otherwise).
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath);

    // Asks the data source again: counts, heights and the visible cells.
    void reloadData();
    // How many times the table has reloaded: heights kept elsewhere by index path are stale once
    // it moves on.
    std::uint64_t reloadCount() const { return m_reloadCount; }
    int numberOfSections() const;
    int numberOfRowsInSection(int section) const;

    // The cell on screen for the row; nothing for a row that has none.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;  // content coordinates
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;
    Rect rectForHeaderInSection(int section) const;

    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    // Tells no delegate, as on the phone platforms.
    void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated,
                              TableViewScrollPosition position = TableViewScrollPosition::None);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    // The separator lines to draw, in content coordinates: below each row and, when the table
    // has no footer view, below the empty space under the last row at rowHeight steps.
    struct SeparatorLine {
        double y;
        double x0;
        double x1;
    };
    std::vector<SeparatorLine> separatorLines() const;

    void layoutSubviews() override;
    void touchesBegan(Touch& touch) override;
    void touchesMoved(Touch& touch) override;
    void touchesEnded(Touch& touch) override;
    void touchesCancelled(Touch& touch) override;

protected:
    void contentOffsetDidChange() override;
    void boundsSizeDidChange(Size oldSize) override;

private:
    struct RowGeometry {
        double top = 0;
        double height = 0;
    };
    struct SectionGeometry {
        double headerTop = 0;
        double headerHeight = 0;
        std::shared_ptr<View> headerView;
        double footerTop = 0;
        double footerHeight = 0;
        std::shared_ptr<View> footerView;
        std::vector<RowGeometry> rows;
    };
    void computeGeometry();
    void placeHeaderAndFooter();
    void tileCells();
    std::optional<IndexPath> rowAtContentPoint(Point point) const;
    void highlightRow(std::optional<IndexPath> indexPath);

    Style m_style;
    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_tableDelegate;
    double m_rowHeight = 44;
    double m_sectionHeaderHeight = 0;
    double m_sectionFooterHeight = 0;
    std::shared_ptr<View> m_headerView;
    double m_headerHeight = 0;
    std::shared_ptr<View> m_footerView;
    double m_footerHeight = 0;
    TableViewCellSeparatorStyle m_separatorStyle = TableViewCellSeparatorStyle::SingleLine;
    Color m_separatorColor = Color::rgb255(200, 199, 204);
    EdgeInsets m_separatorInset{0, 15, 0, 0};
    bool m_allowsSelection = true;
    bool m_loaded = false;
    bool m_tiling = false;
    std::uint64_t m_reloadCount = 0;
    std::vector<SectionGeometry> m_sections;
    double m_rowsBottom = 0;
    std::optional<IndexPath> m_selected;
    std::optional<IndexPath> m_highlighted;
    std::optional<IndexPath> m_touchRow;
};

}  // namespace ui
