// The favourites list on phone and tablet: the empty text, the rows read again at every
// appearance (a favourite added or removed meanwhile), the result texts and colours, the time,
// the picture area and the picture viewer, and going back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/HistoryObjManager.h"
#include "network/AFGetData.h"
#include "screens/bigpic/ShowBigPicVC.h"
#include "screens/favourites/MyCollectCell.h"
#include "screens/favourites/MyCollectScreen.h"
#include "screens/goToVC.h"
#include "support/AppHarness.h"

namespace {

using foundation::Value;
using testsupport::AppHarness;

// Each test below runs once per family; `tablet` picks the tablet route and screen class, `device`
// names the launch and the trace.
const auto& kFamilies = testsupport::kPhoneAndTablet;

// Stores the small data's category 1 as a page of the game would.
void storeCategory() {
    // The records are dumped to JSON text and parsed back into a Value, the form savePageRecords
    // takes; a failed parse returns from this helper before anything is stored.
    const auto records = Value::fromJson(testsupport::smallPuzzleData().puzzles.at(1).dump());
    ASSERT_TRUE(records);
    // Stored under category "1", the same category onlyId looks puzzles up in.
    ASSERT_TRUE(HistoryObjManager::sharedInstance().savePageRecords(*records, "1"));
}

// Expects the puzzle already stored by storeCategory; the optional result is dereferenced and
// turned into the decimal text setCollect takes.
std::string onlyId(long long puzzleId) {
    return std::to_string(*HistoryObjManager::sharedInstance().onlyIdForPuzzle("1", Value(puzzleId)));
}

// The default time is for tests that do not check the time label; RowsShowResultTimeAndPictureArea
// passes its own times.
void favourite(long long puzzleId, bool on, const std::string& time = "2026-12-14 9:5") {
    HistoryObjManager::sharedInstance().setCollect(onlyId(puzzleId), on, time);
}

// The two families reach the list by different routes; settle lets the push finish before the top
// of the stack is read.
std::shared_ptr<MyCollectScreen> openList(AppHarness& app, bool tablet) {
    if (tablet)
        goToVC::sharedInstance().goToMyCollectD();
    else
        goToVC::sharedInstance().goToMyCollect();
    app.settle();
    return app.top<MyCollectScreen>();
}

// Another screen on top of the list and back, as a visit to the game screen would be.
void leaveAndReturn(AppHarness& app, bool tablet, const std::function<void()>& meanwhile) {
    // About us is pushed over the list so the list disappears and later reappears, where it reads
    // its rows again.
    if (tablet)
        goToVC::sharedInstance().goToAboutUsD();
    else
        goToVC::sharedInstance().goToAboutUs();
    app.settle();
    // The change runs only after the push has settled, while the list is covered; popping then
    // brings the list back with the new data.
    meanwhile();
    app.rootNav()->popViewControllerAnimated(true);
    app.settle();
}

std::shared_ptr<MyCollectCellBase> row(AppHarness& app, MyCollectScreen& list, int index) {
    // Cast to the base shared by the phone and tablet cells, so the same accessors serve both
    // families.
    return std::dynamic_pointer_cast<MyCollectCellBase>(app.rowAt(*list.myTableView(), index));
}

std::vector<std::string> titles(AppHarness& app, MyCollectScreen& list) {
    std::vector<std::string> out;
    // Reads section 0 from its first row to its row count, so the titles come back in the table's
    // order.
    for (int i = 0; i < list.myTableView()->numberOfRowsInSection(0); ++i) out.push_back(row(app, list, i)->puzzleLabel()->text());
    return out;
}

TEST(FavouritesTest, EmptyThenFilledThenEmptiedAsFavouritesComeAndGo) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::launchedOn(family.device));
        app.waitForNetwork();
        storeCategory();
        auto list = openList(app, family.tablet);
        ASSERT_TRUE(list);
        // The tablet route must give a MyCollectD and the phone route must not.
        EXPECT_EQ(family.tablet, std::dynamic_pointer_cast<MyCollectD>(list) != nullptr);
        // Nothing favoured yet: the table is hidden and the empty text is shown.
        EXPECT_TRUE(list->myTableView()->isHidden());
        EXPECT_TRUE(app.isOnScreen(*list->emptyLabel()));
        EXPECT_EQ(list->emptyLabel()->font(), ui::Font("迷你简卡通", 20));
        EXPECT_EQ(list->titleLabel()->font(), ui::Font("迷你简卡通", 19));
        EXPECT_EQ(list->backBtn()->titleLabel()->font(), ui::Font("迷你简卡通", 15));

        // Favoured as 1003 then 1001, yet the list below puts 1001 first, so the order shown is
        // not the order added.
        leaveAndReturn(app, family.tablet, [] {
            favourite(1003, true);
            favourite(1001, true);
        });
        EXPECT_FALSE(list->myTableView()->isHidden());
        EXPECT_TRUE(list->emptyLabel()->isHidden());
        EXPECT_EQ(titles(app, *list), (std::vector<std::string>{"第1题：什么东西越洗越脏？", "第3题：什么东西越洗越脏？"}));
        // Each family registers its own cell identifier.
        EXPECT_EQ(row(app, *list, 0)->reuseIdentifier(), family.tablet ? "MyIdentifierD" : "MyIdentifier");

        // Only the reappearance after this removal can update the list, as it was covered when the
        // change was made.
        leaveAndReturn(app, family.tablet, [] { favourite(1001, false); });
        EXPECT_EQ(titles(app, *list), (std::vector<std::string>{"第3题：什么东西越洗越脏？"}));
        // The row that showed the puzzle with a picture now shows one without: no kept height.
        EXPECT_DOUBLE_EQ(list->myTableView()->rectForRowAtIndexPath({0, 0}).height(),
                         row(app, *list, 0)->fittingHeight(list->myTableView()->bounds().width()));

        // With the last favourite gone, the list returns to its first state and its array empties.
        leaveAndReturn(app, family.tablet, [] { favourite(1003, false); });
        EXPECT_TRUE(list->myTableView()->isHidden());
        EXPECT_TRUE(app.isOnScreen(*list->emptyLabel()));
        EXPECT_TRUE(list->collectArray().empty());
    }
}

TEST(FavouritesTest, RowsShowResultTimeAndPictureArea) {
    // One case per stored result type (0 left unrecorded) with the text and colour its row must
    // show.
    struct Case {
        long long puzzle;
        int type;
        std::string text;
        ui::Color color;
    };
    // Colours are RGBA components from 0 to 1: red for type 0, green for 1, half red and half blue
    // for 2.
    const Case cases[] = {{1001, 0, "未答", {1, 0, 0, 1}}, {1002, 1, "答对了", {0, 1, 0, 1}}, {1003, 2, "答错了", {0.5, 0, 0.5, 1}}};
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::launchedOn(family.device));
        app.waitForNetwork();
        storeCategory();
        for (const auto& c : cases) {
            // Type 0 is what an unrecorded row already has, so only non-zero results are recorded.
            if (c.type) HistoryObjManager::sharedInstance().recordSubmission(onlyId(c.puzzle), c.type);
            favourite(c.puzzle, true, "2026-12-1 8:0");
        }
        // Turned off and on again: the later time shows.
        favourite(1003, false, "2026-12-13 23:59");
        favourite(1003, true, "2026-12-14 7:30");

        auto list = openList(app, family.tablet);
        // The loop below pairs row i with cases[i], so the rows must come in puzzle order 1001,
        // 1002, 1003.
        ASSERT_EQ(list->myTableView()->numberOfRowsInSection(0), 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(cases[i].text);
            auto cell = row(app, *list, i);
            EXPECT_EQ(cell->resultLabel()->text(), cases[i].text);
            EXPECT_EQ(cell->resultLabel()->textColor(), cases[i].color);
            // Only row 2 (puzzle 1003) was turned off and on; it shows the time of the last call,
            // the others the time of their one favouring.
            EXPECT_EQ(cell->timeLabel()->text(), i == 2 ? "2026-12-14 7:30" : "2026-12-1 8:0");
            EXPECT_DOUBLE_EQ(cell->bgView()->layer().cornerRadius(), 5);
        }
        // 1001 and 1002 have pictures, 1003 none: its area is hidden and takes no room.
        auto pictured = row(app, *list, 0);
        auto plain = row(app, *list, 2);
        EXPECT_FALSE(pictured->pictureView()->isHidden());
        // The picture row's height constraint is 100; the plain row's drops to 0 and its frame
        // follows.
        EXPECT_DOUBLE_EQ(pictured->pictureHeight()->constant(), 100);
        EXPECT_TRUE(plain->pictureView()->isHidden());
        EXPECT_DOUBLE_EQ(plain->pictureHeight()->constant(), 0);
        EXPECT_DOUBLE_EQ(plain->pictureView()->frame().height(), 0);
        // The picture area is a different view per family: the tablet cell's image view itself,
        // the phone cell's background view, reached through the phone class.
        if (family.tablet) {
            EXPECT_EQ(pictured->pictureView(), pictured->gameImageView());
        } else {
            EXPECT_EQ(pictured->pictureView(), std::static_pointer_cast<MyCollectCell>(pictured)->puzzleImageBgView());
        }
        auto table = list->myTableView();
        // If the plain row is 80 high, the pictured one must be 180: the 100 of the picture area
        // is the only difference between the two rows.
        EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 0}).height(), table->rectForRowAtIndexPath({0, 2}).height() + 100);

        // The picture arrives later; pumpUntil polls until it is set and returns false if it never
        // is, and settle(1) lets layout finish before the screenshot.
        ASSERT_TRUE(app.pumpUntil([&] { return pictured->gameImageView()->image() != nullptr; }));
        app.settle(1);
        EXPECT_TRUE(app.screenshot(AppHarness::artifactPath("favourites-" + family.device)));

        // The picture opens the viewer, the same on both families.
        ASSERT_TRUE(app.tap(pictured->gameImageView()));
        app.settle();
        // The viewer is presented over the list, not pushed: the visible controller is the viewer
        // while the stack's top is still the list.
        auto viewer = std::dynamic_pointer_cast<ShowBigPicVC>(app.visibleController());
        ASSERT_TRUE(viewer);
        EXPECT_EQ(viewer->imageSrc(), pictured->puzzleObj()->imageSrc);
        EXPECT_EQ(app.topScreen(), list);
        ASSERT_TRUE(app.pumpUntil([&] { return viewer->bigImageView()->image() != nullptr; }));
        app.settle(1);
        EXPECT_TRUE(app.screenshot(AppHarness::artifactPath("picture-" + family.device)));
        // A tap anywhere on the viewer closes it.
        app.tap(viewer->view());
        app.settle();
        EXPECT_EQ(app.visibleController(), list);
    }
}

TEST(FavouritesTest, BackPopsAndLeavesRequestsAlone) {
    AppHarness app;
    app.waitForNetwork();
    auto list = openList(app, false);
    // Taken with the list on top, so popping the list must leave one fewer.
    const auto depth = app.stackDepth();
    // The category list answers 0.3 s late, so the request is still running when the back button
    // is tapped.
    app.server().setFault(puzzleserver::Endpoint::CategoryList, {puzzleserver::FaultKind::Slow, 0.3});
    std::optional<bool> succeeded;
    AFGetData::sharedInstance().startGet(app.serverFixture().url("/v1/quorbel/category/list"), true,
                                         [&](const Value&, bool success) { succeeded = success; });
    // Popping the list while the request runs must neither cancel it nor make it fail.
    ASSERT_TRUE(app.tap(list->backBtn()));
    app.settle();
    EXPECT_EQ(app.stackDepth(), depth - 1);
    // Up to 3 s, ten times the delay; a value means the callback ran, true that it succeeded.
    EXPECT_TRUE(app.pumpUntil([&] { return succeeded.has_value(); }, 3));
    EXPECT_EQ(succeeded, true);
}

}  // namespace
