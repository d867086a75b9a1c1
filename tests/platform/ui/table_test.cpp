/*
 * Tests the table and collection views against a Rows or Tiles object that serves as both data
 * source and delegate and records what the view asks of it. The TableTest fixture shows a screen
 * in a window and adds a 375 by 440 table. It registers a "Row" factory that counts each cell it
 * builds, wires up Rows and reloads, so every test starts with rows 0 to 9 on screen and 10 cells
 * made. Tests then scroll, tap, reload or swap headers and footers, and check row rects, visible
 * index paths, cell reuse and delegate callbacks. The collection test builds its own grid inside
 * the same fixture.
 */
#include <gtest/gtest.h>

#include <set>

#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "ui/Ui.h"

namespace {

// Serves a row count that tests can change and optional heights per row, and records select and
// deselect callbacks in call order so tests can compare them as vectors.
class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    int rows = 100;
    // Rows missing from the map return nullopt, which leaves them at the table's default height;
    // the tests' arithmetic uses 44 points.
    std::map<int, double> heights;
    std::vector<ui::IndexPath> selected;
    std::vector<ui::IndexPath> deselected;
    // Only the factory registered in SetUp increments this, so it counts newly built cells and
    // never reused ones.
    int cellsMade = 0;

    int numberOfRowsInSection(ui::TableView&, int) override { return rows; }
    // The label text is set on every call, so a reused cell shows its new row; the reuse check on
    // row 10 depends on this overwrite.
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& ip) override {
        auto cell = table.dequeueReusableCell("Row", ip);
        cell->textLabel()->setText("row " + std::to_string(ip.row));
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) override {
        if (auto it = heights.find(ip.row); it != heights.end()) return it->second;
        return std::nullopt;
    }
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) override { selected.push_back(ip); }
    void didDeselectRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) override { deselected.push_back(ip); }
};

class TableTest : public testsupport::EnvironmentTest {
protected:
    testsupport::UiSession session;
    std::shared_ptr<ui::ViewController> screen = std::make_shared<ui::ViewController>();
    // Members initialise in declaration order, so the session exists before the screen and window,
    // and the window shows the screen before SetUp adds the table.
    std::shared_ptr<ui::Window> window = testsupport::showInWindow(screen);
    std::shared_ptr<ui::TableView> table = ui::TableView::create({0, 0, 375, 440});
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();

    void SetUp() override {
        screen->view()->addSubview(table);
        // The factory captures this and runs only when no pooled Row cell is free.
        table->registerClass("Row", [this] {
            ++rows->cellsMade;
            return ui::TableViewCell::create("Row");
        });
        table->setDataSource(rows);
        table->setDelegate(rows);
        table->reloadData();
    }
    // Collects only row numbers and ignores sections; the set sorts them, so rbegin gives the
    // lowest row on screen.
    std::set<int> visibleRows() const {
        std::set<int> out;
        for (auto& ip : table->indexPathsForVisibleRows()) out.insert(ip.row);
        return out;
    }
};

TEST_F(TableTest, OnlyVisibleRowsHaveCellsAndScrolledOffCellsAreReused) {
    // 440 points of 44-point rows: rows 0 to 9.
    EXPECT_EQ(visibleRows().size(), 10u);
    EXPECT_EQ(*visibleRows().rbegin(), 9);
    EXPECT_EQ(rows->cellsMade, 10);
    EXPECT_NE(table->cellForRowAtIndexPath({0, 9}), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 10}), nullptr) << "a row off screen has no cell";
    // 100 rows of 44 points make 4400.
    EXPECT_EQ(table->contentSize().height, 4400);

    auto first = table->cellForRowAtIndexPath({0, 0});
    // Scrolling by one row height moves row 0 fully off the top and row 10 fully on, so 10 rows
    // stay visible.
    table->setContentOffset({0, 44});
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    auto tenth = table->cellForRowAtIndexPath({0, 10});
    EXPECT_EQ(tenth, first) << "the cell that left at the top came back at the bottom";
    EXPECT_EQ(tenth->textLabel()->text(), "row 10");
    // Still 10, because row 10 took row 0's cell from the pool instead of calling the factory.
    EXPECT_EQ(rows->cellsMade, 10);

    // Far down, still only a screenful of cells exists.
    table->setContentOffset({0, 3000});
    // The view spans 3000 to 3440, that is rows 68 (3000 / 44 ≈ 68.2) to 78 (≈ 78.2). A partly
    // shown row at each end gives 11.
    EXPECT_LE(visibleRows().size(), 11u);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    // Leaves room for a cell or two beyond the first 10 for the extra partial row, but not one
    // cell per scrolled row.
    EXPECT_LE(rows->cellsMade, 12);
}

TEST_F(TableTest, DraggingScrollsAndATapSelects) {
    auto& w = *window;
    testsupport::drag(w, {200, 400}, {200, 180}, 0.3, 10);
    testsupport::settle(1);
    EXPECT_GT(table->contentOffset().y, 150);
    EXPECT_TRUE(rows->selected.empty()) << "a drag selects nothing";

    // Takes the third visible row, whichever row the drag left there, so the test does not depend
    // on the exact offset.
    auto ip = table->indexPathsForVisibleRows()[2];
    testsupport::tap(table->cellForRowAtIndexPath(ip));
    ASSERT_EQ(rows->selected, std::vector<ui::IndexPath>{ip});
    EXPECT_EQ(table->indexPathForSelectedRow(), ip);
    EXPECT_TRUE(table->cellForRowAtIndexPath(ip)->isSelected());

    // With one selection at a time, tapping the next row makes the table report the previous row
    // through didDeselect.
    auto next = ui::IndexPath{ip.section, ip.row + 1};
    testsupport::tap(table->cellForRowAtIndexPath(next));
    EXPECT_EQ(rows->deselected, std::vector<ui::IndexPath>{ip});
    EXPECT_FALSE(table->cellForRowAtIndexPath(ip)->isSelected());

    // Scrolling can not pass the ends.
    testsupport::drag(w, {200, 100}, {200, 430}, 0.2, 10);
    testsupport::settle(1);
    // The downward drag tries to scroll above row 0; after settling, the offset must be exactly 0.
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(TableTest, HeaderHeightChangesWhenTheHeaderIsSetAgain) {
    auto header = ui::View::create({0, 0, 375, 100});
    // The header's height is read when the header is set, so rows start at 100.
    table->setTableHeaderView(header);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).y(), 100);

    header->setFrame({0, 0, 375, 160});
    // Resizing the header and reloading does not read it again; only setting the header again
    // does.
    table->reloadData();
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).y(), 100) << "the table keeps the height it read";

    table->setTableHeaderView(header);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).y(), 160);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->frame().y(), 160);
    // 160-point header plus 100 rows of 44.
    EXPECT_EQ(table->contentSize().height, 160 + 4400);
}

TEST_F(TableTest, DelegateHeightsAndSeparatorsBelowTheRows) {
    rows->rows = 3;
    // Only row 1 takes a delegate height: row 1 starts at 44, row 2 at 44 + 80 = 124, and the rows
    // end at 124 + 44 = 168.
    rows->heights = {{1, 80}};
    table->reloadData();
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), ui::Rect(0, 44, 375, 80));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}).y(), 124);

    // Under the last row the table shows lines for rows that are not there...
    auto lines = table->separatorLines();
    EXPECT_GT(lines.size(), 3u);
    EXPECT_GT(lines.back().y, 168);
    // ...until an empty footer takes that space.
    table->setTableFooterView(ui::View::create());
    lines = table->separatorLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.back().y, 168);
}

TEST_F(TableTest, ReloadKeepsCellsOfOtherIdentifiersApartAndUnregisteredIdentifiersFail) {
    // The form that takes an index path throws for an identifier with no registered class; the
    // identifier-only form returns null.
    EXPECT_THROW(table->dequeueReusableCell("Unknown", {0, 0}), std::logic_error);
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Unknown"), nullptr);
    table->reloadData();
    // Reloading puts the visible cells into the pool and takes them back for the same 10 rows, so
    // the pool ends empty.
    EXPECT_EQ(table->pooledCellCount("Row"), 0u) << "the reloaded rows took their cells back";
    rows->rows = 2;
    table->reloadData();
    // With 2 rows, 8 of the 10 cells have no row and stay pooled.
    EXPECT_EQ(table->pooledCellCount("Row"), 8u);
    EXPECT_EQ(visibleRows(), (std::set<int>{0, 1}));
}

// The collection counterpart of Rows: a fixed item count, unconfigured cells from the Tile
// identifier, and selections recorded in order.
class Tiles : public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    int count = 40;
    std::vector<ui::IndexPath> selected;
    int numberOfItemsInSection(ui::CollectionView&, int) override { return count; }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& grid,
                                                                   const ui::IndexPath& ip) override {
        return grid.dequeueReusableCell("Tile", ip);
    }
    void didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& ip) override { selected.push_back(ip); }
};

TEST_F(TableTest, FlowLayoutFillsLinesAndOnlyVisibleItemsHaveCells) {
    auto layout = ui::CollectionViewFlowLayout::create();
    layout->itemSize = {100, 100};
    layout->minimumInteritemSpacing = 10;
    layout->minimumLineSpacing = 20;
    layout->sectionInset = {10, 10, 10, 10};
    auto grid = ui::CollectionView::create({0, 0, 345, 500}, layout);
    screen->view()->addSubview(grid);
    auto tiles = std::make_shared<Tiles>();
    grid->registerClass("Tile", [] { return ui::CollectionViewCell::create(); });
    grid->setDataSource(tiles);
    grid->setDelegate(tiles);
    grid->reloadData();

    // 325 points of room: three 100-point items a line, the spare 25 shared as two gaps of 12.5.
    EXPECT_EQ(grid->frameForItemAtIndexPath({0, 0}), ui::Rect(10, 10, 100, 100));
    EXPECT_EQ(grid->frameForItemAtIndexPath({0, 1}), ui::Rect(122.5, 10, 100, 100));
    // The second line starts at 10 + 100 + 20 = 130.
    EXPECT_EQ(grid->frameForItemAtIndexPath({0, 3}), ui::Rect(10, 130, 100, 100));
    // The last line (item 39 alone) stays in the first column.
    EXPECT_EQ(grid->frameForItemAtIndexPath({0, 39}).x(), 10);
    // 40 items in lines of three make 14 lines: 10 + 1400 + 260 + 10 = 1680.
    EXPECT_EQ(grid->contentSize().height, 10 + 14 * 100 + 13 * 20 + 10);

    // Line tops fall at 10, 130, 250, 370 and 490, so the fifth line just enters the 500-point
    // view.
    EXPECT_EQ(grid->indexPathsForVisibleItems().size(), 15u) << "five lines of three reach into 500 points";
    EXPECT_EQ(grid->cellForItemAtIndexPath({0, 20}), nullptr);
    grid->setContentOffset({0, 600});
    EXPECT_NE(grid->cellForItemAtIndexPath({0, 20}), nullptr);
    EXPECT_EQ(grid->cellForItemAtIndexPath({0, 0}), nullptr);

    grid->setContentOffset({0, 0});
    // Back at the top, item 4 is in the second column of the second line.
    testsupport::tap(grid->cellForItemAtIndexPath({0, 4}));
    EXPECT_EQ(tiles->selected, std::vector<ui::IndexPath>{ui::IndexPath::forItem(4)});
}

}  // namespace
