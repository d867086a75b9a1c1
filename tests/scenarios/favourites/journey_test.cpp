// The screens of this group reached as a player reaches them from the game screen: the personal
// button, the picture, a favourite made on the game screen showing in the list, a row opening the
// puzzle alone (view mode) and a favourite removed there gone on return.
#include <gtest/gtest.h>

#include "screens/bigpic/ShowBigPicVC.h"
#include "screens/favourites/MyCollectCell.h"
#include "screens/favourites/MyCollectScreen.h"
#include "screens/personal/PersonHomeScreen.h"
#include "tests/scenarios/game/GameTestSupport.h"

namespace {

using gametest::AppHarness;

const auto& kFamilies = testsupport::kPhoneAndTablet;

std::shared_ptr<MyCollectScreen> openFavouritesFrom(AppHarness& app, GamePlayScreen& game) {
    EXPECT_TRUE(app.tap(game.personCenterBtn()));
    app.settle();
    auto page = app.top<PersonHomeScreen>();
    if (!page) return nullptr;
    auto cell = app.rowAt(*page->myTableView(), PersonHomeScreen::CollectRow);
    app.tapAt(cell->convertPointTo({30, cell->bounds().height() / 2}, nullptr));
    app.settle();
    return app.top<MyCollectScreen>();
}

void backTo(AppHarness& app, const std::shared_ptr<ui::ViewController>& screen) {
    while (app.stackDepth() > 1 && app.topScreen() != screen) {
        app.rootNav()->popViewControllerAnimated(false);
        app.settle();
    }
}

TEST(JourneyTest, FavouriteOnTheGameScreenThenViewModeFromTheListThenRemoved) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::notLaunched(family.device));
        gametest::launchWithCoins(app, 100);
        auto game = gametest::openCategory(app, 0);
        ASSERT_TRUE(game);
        ASSERT_EQ(game->puzzleObj()->puzzleId, "1001");

        // The picture opens the viewer over the game screen; a tap closes it.
        ASSERT_TRUE(app.tap(app.controlWithAction(family.tablet ? "showBigPic" : "fakerBtnClick")));
        app.settle();
        auto viewer = std::dynamic_pointer_cast<ShowBigPicVC>(app.visibleController());
        ASSERT_TRUE(viewer);
        EXPECT_EQ(viewer->imageSrc(), game->puzzleObj()->imageSrc);
        EXPECT_EQ(app.topScreen(), game);
        app.tap(viewer->view());
        app.settle();
        EXPECT_EQ(app.visibleController(), game);

        // No favourite yet: the empty text.
        auto list = openFavouritesFrom(app, *game);
        ASSERT_TRUE(list);
        EXPECT_EQ(family.tablet, std::dynamic_pointer_cast<MyCollectD>(list) != nullptr);
        EXPECT_TRUE(list->myTableView()->isHidden());
        backTo(app, game);

        ASSERT_TRUE(app.tap(game->collectBtn()));
        app.settle();
        list = openFavouritesFrom(app, *game);
        ASSERT_FALSE(list->myTableView()->isHidden());
        ASSERT_EQ(list->collectArray().size(), 1u);
        auto row = std::dynamic_pointer_cast<MyCollectCellBase>(app.rowAt(*list->myTableView(), 0));
        EXPECT_EQ(row->puzzleLabel()->text(), "第1题：什么东西越洗越脏？");
        EXPECT_EQ(row->resultLabel()->text(), "未答");
        EXPECT_FALSE(row->timeLabel()->text().empty());

        // A row opens the puzzle alone on the family's game screen.
        app.tapAt(row->puzzleLabel()->convertPointTo({10, 10}, nullptr));
        app.settle();
        app.drain();
        auto viewMode = app.top<GamePlayScreen>();
        ASSERT_TRUE(viewMode);
        EXPECT_NE(viewMode, game);
        EXPECT_EQ(family.tablet, std::dynamic_pointer_cast<GamePlayD>(viewMode) != nullptr);
        EXPECT_TRUE(viewMode->isViewMode());
        EXPECT_EQ(viewMode->puzzleObj()->puzzleId, "1001");
        EXPECT_FALSE(app.isOnScreen(*viewMode->lastBtn()));
        EXPECT_FALSE(app.isOnScreen(*viewMode->nextBtn()));

        // Removed there, gone on return.
        ASSERT_TRUE(app.tap(viewMode->collectBtn()));
        app.settle();
        ASSERT_TRUE(app.tap(viewMode->backBtn()));
        app.settle();
        EXPECT_EQ(app.topScreen(), list);
        EXPECT_TRUE(list->myTableView()->isHidden());
        EXPECT_TRUE(app.isOnScreen(*list->emptyLabel()));
    }
}

}  // namespace
