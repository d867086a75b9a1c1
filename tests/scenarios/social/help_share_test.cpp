// The game screen's help share played through: the help button, the share sheet, the companion
// app's answer, and the toast and the 10 points that a success brings, on phone and tablet; a
// failure; and a late answer after the game screen has gone.
#include <gtest/gtest.h>

#include "Src/Tool/MHandle.h"
#include "scenarios/game/GameTestSupport.h"
#include "services/Companions.h"
#include "social/ShareView.h"
#include "ui/Application.h"
#include "views/KpSize.h"

namespace {

using namespace gametest;
using services::Companions;
using services::CompanionScript;

// Taps the game screen's help button, settles, and returns the sheet the share entry now holds;
// returns nullptr when the tap does not land, so callers can ASSERT on the result.
std::shared_ptr<ShareView> openHelpShare(AppHarness& app, GamePlayScreen& screen) {
    if (!app.tap(screen.helpBtn())) return nullptr;
    app.settle();
    return MHandle::sharedInstance().shareView();
}

// Taps the cell at `index` in the sheet's collection view and returns whether the tap landed; the
// tests pick cells 0, 3 and 2.
bool pick(AppHarness& app, const std::shared_ptr<ShareView>& sheet, int index) {
    return app.tap(app.cellAt(*sheet->myCollectionView(), index));
}

// Starting at 0 coins puts the screen in its no-coin state; a sent share pays 10 (0 + 10 = 10),
// which also ends that state and updates the info line, and the cancelled second share keeps the
// stored coins at 10.
TEST(HelpShare, ASentShareHidesTheSheetAndPaysTenAndACancelledOneFails) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::notLaunched(family.device));
        launchWithCoins(app, 0);
        auto screen = openCategory(app, 1);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(screen->IsNoCoin());

        // The sheet is reopened through the help button each round; the first sheet is gone from
        // its superview before the second round asks for a new one.
        auto sheet = openHelpShare(app, *screen);
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(app.screenshot(AppHarness::artifactPath("help_share_sheet_" + family.device)));
        ASSERT_TRUE(pick(app, sheet, 0));
        auto companion = Companions::shared().sheet();
        ASSERT_TRUE(companion);
        EXPECT_TRUE(app.labelWithText(screen->puzzleObj()->title, companion.get()));
        ASSERT_TRUE(app.pressButton("发送"));
        app.drain();
        // Right after the answer is drained, the content view's top equals the sheet's height,
        // which puts it just below the sheet's lower edge; only the later settle removes the sheet
        // from its superview.
        EXPECT_EQ(KpSize::top(*sheet->customView()), KpSize::height(*sheet)) << "the sheet slides out";
        EXPECT_EQ(app.toastMessage(), "分享成功");
        EXPECT_EQ(storedCoins(app), 10);
        EXPECT_FALSE(screen->IsNoCoin());
        EXPECT_EQ(screen->infoLabel()->text(), "当前智力值：10  此题答对 +20  答错 -20  分享 +10");
        app.settle();
        EXPECT_FALSE(sheet->superview());

        sheet = openHelpShare(app, *screen);
        ASSERT_TRUE(pick(app, sheet, 3));
        ASSERT_TRUE(app.pressButton("取消"));
        app.drain();
        EXPECT_EQ(app.toastMessage(), "分享失败");
        EXPECT_EQ(storedCoins(app), 10);
        app.settle();
        EXPECT_FALSE(sheet->superview());
    }
}

// Starts with 30 coins and a Weibo script that withholds its answer, so the callback URL waits in
// Companions until after the game screen is popped and released; handing it in then still pays, 30
// + 10 = 40.
TEST(HelpShare, AnAnswerAfterTheGameScreenWasLeftStillPays) {
    AppHarness app(AppHarness::notLaunched("phone"));
    launchWithCoins(app, 30);
    auto screen = openCategory(app, 1);
    ASSERT_TRUE(screen);
    Companions::shared().setScript(services::kWeiboApp, CompanionScript::noAnswer(0));
    auto sheet = openHelpShare(app, *screen);
    ASSERT_TRUE(pick(app, sheet, 2));
    // The sheet is cancelled and the screen left before any answer, so the payment below cannot
    // come from the screen being alive.
    ASSERT_TRUE(app.tap(sheet->cancelBtn()));
    app.settle();
    ASSERT_TRUE(app.tap(screen->backBtn()));
    app.settle(1);
    // The weak pointer watches the screen after the test drops its own strong reference, so the
    // last check shows whether the pending share still holds the screen.
    std::weak_ptr<GamePlayScreen> gone = screen;
    screen.reset();
    ASSERT_FALSE(app.top<GamePlayScreen>());

    ASSERT_EQ(Companions::shared().withheldCallbacks().size(), 1u);
    EXPECT_TRUE(ui::Application::shared().handleOpenURL(Companions::shared().withheldCallbacks()[0], "com.sina.weibo"));
    app.drain();
    EXPECT_EQ(app.toastMessage(), "分享成功");
    EXPECT_EQ(storedCoins(app), 40);
    EXPECT_FALSE(gone.lock()) << "the late answer keeps no screen alive";
}

}  // namespace
