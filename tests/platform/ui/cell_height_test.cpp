// The cell-height calculator: one hidden template per reuse identifier, configured as asked and
// measured at the table's width; heights kept by index path only until the table reloads or
// changes width.
#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "ui/CellHeightCalculator.h"
#include "ui/Ui.h"

namespace {

class CellHeightTest : public testsupport::EnvironmentTest {
protected:
    testsupport::UiSession session;

    // A table whose cells stack a fixed 10-point gap and a wrapping label.
    std::shared_ptr<ui::TableView> makeTable(double width) {
        auto table = ui::TableView::create({0, 0, width, 400});
        table->registerClass("Row", [this] {
            ++made;
            auto cell = ui::TableViewCell::create("Row");
            cell->setFrame({0, 0, 320, 44});
            cell->contentView()->setStackLayout({true, 0, {10, 0, 0, 0}});
            auto label = ui::Label::create({0, 0, 320, 20});
            label->setNumberOfLines(0);
            label->setFont(ui::Font::system(17));
            label->setAutoresizingMask(ui::autoresizing::FlexibleWidth);
            label->setTag(1);
            cell->contentView()->addSubview(label);
            return cell;
        });
        return table;
    }
    // Configuration closure that sets the tagged label's text. When calls is given, it counts how
    // often the calculator actually configures a cell.
    static ui::CellHeightCalculator::Configuration text(const std::string& value, int* calls = nullptr) {
        return [value, calls](ui::TableViewCell& cell) {
            if (calls) ++*calls;
            std::static_pointer_cast<ui::Label>(cell.viewWithTag(1))->setText(value);
        };
    }

    int made = 0;
};

// 400 characters, long enough to wrap to several lines at 320 points.
const std::string kLong(400, 'x');

TEST_F(CellHeightTest, MeasuresOneTemplateConfiguredAsAskedAtTheTablesWidth) {
    auto table = makeTable(320);
    ui::CellHeightCalculator heights;
    const double one = heights.heightForCellWithIdentifier(*table, "Row", text("短"));
    const double many = heights.heightForCellWithIdentifier(*table, "Row", text(kLong));
    EXPECT_GT(one, 10);
    EXPECT_GT(many, one * 3) << "the long text wraps at the table's width";
    // The second measurement reuses the template built for the first, so the factory ran once.
    EXPECT_EQ(made, 1) << "one template for the identifier";
    auto wide = makeTable(640);
    EXPECT_LT(heights.heightForCellWithIdentifier(*wide, "Row", text(kLong)), many) << "fewer lines when wider";
    EXPECT_EQ(heights.templateCell(*wide, "Row")->frame().width(), 640);
    EXPECT_FALSE(heights.templateCell(*wide, "Row")->superview()) << "the template is never shown";

    foundation::LogCapture log;
    // An identifier with no registered class falls back to the table's rowHeight and logs the
    // identifier.
    EXPECT_EQ(heights.heightForCellWithIdentifier(*wide, "Missing", text("a")), wide->rowHeight());
    EXPECT_TRUE(log.contains("Missing"));
}

TEST_F(CellHeightTest, KeptHeightsGoWhenTheTableReloadsOrChangesWidth) {
    auto table = makeTable(320);
    ui::CellHeightCalculator heights;
    int calls = 0;
    const double first = heights.heightForCellWithIdentifier(*table, "Row", {0, 0}, text("短", &calls));
    // The same index path returns the kept height without running the new configuration, even
    // though its text is longer.
    EXPECT_EQ(heights.heightForCellWithIdentifier(*table, "Row", {0, 0}, text(kLong, &calls)), first);
    EXPECT_EQ(calls, 1) << "kept by index path";
    EXPECT_EQ(heights.cachedHeightCount(), 1u);

    table->reloadData();  // the row may show something else now
    EXPECT_GT(heights.heightForCellWithIdentifier(*table, "Row", {0, 0}, text(kLong, &calls)), first);
    EXPECT_EQ(calls, 2);

    // Served from the height kept after the reload, so calls stays 2. The width change to 640
    // drops it, and the next call configures again, making 3.
    const double narrow = heights.heightForCellWithIdentifier(*table, "Row", {0, 0}, text(kLong, &calls));
    table->setFrame({0, 0, 640, 400});
    EXPECT_LT(heights.heightForCellWithIdentifier(*table, "Row", {0, 0}, text(kLong, &calls)), narrow);
    EXPECT_EQ(calls, 3);

    heights.invalidateHeightCache();
    EXPECT_EQ(heights.cachedHeightCount(), 0u);
}

}  // namespace
