// The game screen, part two: answering and its points, moving on and back, skipping, the
// no-points refusal, paging at 100, the analysis gate, favourites and the interstitial, on the
// manual clock with the local puzzle server.
#include <algorithm>

#include <gtest/gtest.h>

#include "Src/Tool/MHandle.h"
#include "foundation/Log.h"
#include "social/ShareView.h"
#include "screens/analysis/ShowTipsScreen.h"
#include "screens/goToVC.h"
#include "ui/Device.h"
#include "tests/scenarios/game/GameTestSupport.h"

namespace {

using namespace gametest;
using foundation::Value;
using puzzleserver::Endpoint;
using puzzleserver::FaultKind;

std::int64_t defaultsInt(AppHarness& app, const char* key) { return app.defaultsValue(key).asInt(); }

// Only the sounds of the game's effects, in order.
std::vector<std::string> effects(AppHarness& app) {
    std::vector<std::string> out;
    for (const auto& file : app.playedSounds())
        if (file != "background.mp3") out.push_back(file);
    return out;
}

// Moves on from an unanswered puzzle without paying: a chosen answer counts as answered.
// An interstitial shown on the way is closed.
void moveOn(AppHarness& app, GamePlayScreen& screen) {
    chooseAnswer(app, screen, true);
    app.tap(screen.nextBtn());
    app.drain();
}

void closeInterstitial(AppHarness& app, GamePlayScreen& screen) {
    app.settle(1);
    if (auto ad = screen.adScreen(); ad && ad->presentedScreen()) {
        ad->dismiss(false);
        app.settle(1);
    }
}

TEST(GamePlayTest, TheFirstVisitGrantsOneHundredOncePerInstallation) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::notLaunched(family.device));
        app.launch();
        auto screen = openCategory(app, 1);
        ASSERT_TRUE(screen);
        EXPECT_EQ(defaultsInt(app, UDKey::FirstLaunchInitCoin), 1);
        EXPECT_EQ(storedCoins(app), 100);
        EXPECT_EQ(screen->infoLabel()->text(), "当前智力值：100  此题答对 +20  答错 -20  分享 +10");
        app.tap(screen->backBtn());
        app.settle();
        openCategory(app, 1);
        EXPECT_EQ(storedCoins(app), 100);
        app.restart();
        screen = openCategory(app, 1);
        EXPECT_EQ(storedCoins(app), 100);
        EXPECT_EQ(app.app()->hasHowManyCoin(), 100);
    }
}

TEST(GamePlayTest, SubmittingWithoutAChoiceShowsTheDialogAndStoresTypeZeroOnly) {
    onGameScreen(40, 1, [&](const Family&, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        app.clearSounds();
        ASSERT_TRUE(app.tap(screen->answerBtn()));
        app.settle();
        EXPECT_TRUE(app.showsText("请选择答案"));
        EXPECT_EQ(screen->resultPopView()->tag(), 0);
        EXPECT_EQ(storedRow(app, "2", "2001")["type"].description(), "0");
        EXPECT_TRUE(effects(app).empty());
        EXPECT_EQ(storedCoins(app), 40);
        EXPECT_TRUE(screen->answerBtn()->isUserInteractionEnabled());
        EXPECT_TRUE(app.pressButton("我知道了"));
        app.settle();
        EXPECT_FALSE(app.showsText("请选择答案"));
        EXPECT_EQ(screen->index(), 0);
    });
}

TEST(GamePlayTest, ARightAnswerPaysCountsStoresAndMovesOnFromItsDialogOnce) {
    onGameScreen(40, 1, [&](const Family&, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        app.clearSounds();
        ASSERT_TRUE(chooseAnswer(app, *screen, true));
        ASSERT_TRUE(app.tap(screen->answerBtn()));
        app.settle();
        EXPECT_EQ(effects(app), std::vector<std::string>{"correct.wav"});
        EXPECT_EQ(storedCoins(app), 60);
        EXPECT_EQ(defaultsInt(app, UDKey::WinNum), 1);
        EXPECT_TRUE(app.showsText("恭喜，答对了!"));
        EXPECT_TRUE(app.showsText("智力值 +20"));
        EXPECT_TRUE(app.buttonWithTitle("炫耀+20"));
        EXPECT_EQ(screen->resultPopView()->tag(), 1);
        EXPECT_EQ(storedRow(app, "2", "2001")["type"].description(), "1");
        EXPECT_FALSE(screen->answerBtn()->isUserInteractionEnabled());
        EXPECT_EQ(screen->answerBtn()->titleForState(ui::ControlState::Normal), "答对了");
        EXPECT_EQ(screen->infoLabel()->text(), "当前智力值：60  此题答对 +20  答错 -20  分享 +10");

        // Reached again, the submission neither pays nor counts.
        screen->answerBtnClick(nullptr);
        app.settle();
        EXPECT_EQ(storedCoins(app), 60);
        EXPECT_EQ(defaultsInt(app, UDKey::WinNum), 1);

        // "下一题" plays "cancel" and moves on; the same dialog reached twice moves once.
        auto dialog = screen->resultPopView();
        app.clearSounds();
        screen->popView(*dialog, 2);
        screen->popView(*dialog, 2);
        app.settle();
        EXPECT_EQ(effects(app), std::vector<std::string>{"cancel.wav"});
        EXPECT_EQ(screen->index(), 1);
        EXPECT_EQ(storedRow(app, "2", "2001")["isPlayed"].description(), "1");
    });
}

TEST(GamePlayTest, AWrongAnswerFloorsAtZeroAndMovingOnThenMarksPlayedAndRefuses) {
    onGameScreen(10, 1, [&](const Family&, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        app.clearSounds();
        ASSERT_TRUE(chooseAnswer(app, *screen, false));
        app.tap(screen->answerBtn());
        app.settle();
        EXPECT_EQ(effects(app), std::vector<std::string>{"error.wav"});
        EXPECT_EQ(storedCoins(app), 0);
        EXPECT_EQ(defaultsInt(app, UDKey::FailNum), 1);
        EXPECT_TRUE(app.showsText("很遗憾，答错了!"));
        EXPECT_TRUE(app.showsText("智力值 -20"));
        EXPECT_TRUE(app.buttonWithTitle("求助+20"));
        EXPECT_EQ(storedRow(app, "2", "2001")["type"].description(), "2");
        // "取消" plays nothing.
        app.clearSounds();
        EXPECT_TRUE(app.pressButton("取消"));
        app.settle();
        EXPECT_TRUE(effects(app).empty());

        EXPECT_EQ(screen->nextBtn()->titleForState(ui::ControlState::Normal), "下一题");
        app.tap(screen->nextBtn());
        app.settle();
        EXPECT_TRUE(app.showsText("智力值不足啦~"));
        EXPECT_EQ(storedRow(app, "2", "2001")["isPlayed"].description(), "1");
        EXPECT_EQ(screen->index(), 0);
        // Submitting and the analysis are refused too; going back is not.
        app.pressButton("我知道啦");
        app.settle();
        app.tap(screen->tipsBtn());
        app.settle();
        EXPECT_TRUE(app.showsText("智力值不足啦~"));
        EXPECT_FALSE(app.showsText("'查看解析'需要耗费50智力值"));
    });
}

TEST(GamePlayTest, SkippingAtExactlyTwentyChargesMarksPlayedAndThenRefusesTheMove) {
    onGameScreen(20, 1, [&](const Family&, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        app.tap(screen->nextBtn());
        app.settle();
        EXPECT_TRUE(app.showsText("'跳过此题'需耗费20智力值"));
        EXPECT_TRUE(app.buttonWithTitle("求助+10"));
        EXPECT_FALSE(app.buttonWithTitle("取消")) << "the button's skip offer has no left button";
        auto dialog = screen->skipPopView();
        app.clearSounds();
        EXPECT_TRUE(app.pressButton("仍跳过"));
        app.settle();
        // The same dialog reached again charges nothing more.
        screen->popView(*dialog, 2);
        app.settle();
        EXPECT_EQ(effects(app), std::vector<std::string>{"cancel.wav"});
        EXPECT_EQ(storedCoins(app), 0);
        EXPECT_EQ(storedRow(app, "2", "2001")["isPlayed"].description(), "1");
        EXPECT_TRUE(app.showsText("智力值不足啦~"));
        EXPECT_EQ(screen->index(), 0);
    });
}

TEST(GamePlayTest, MovesToMultiplesOfThreePresentTheInterstitialAndOthersReloadTheBanner) {
    onGameScreenFrom(40, [](AppHarness& app) { return openAt(app, 2); },
                     [&](const Family&, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        ASSERT_EQ(screen->index(), 2);
        app.settle(1);  // the interstitial has loaded
        auto banner = screen->bannerView();
        EXPECT_EQ(banner->superview(), screen->view());
        auto ad = screen->adScreen();
        EXPECT_TRUE(ad->isReady());

        moveOn(app, *screen);
        app.settle(1);
        EXPECT_EQ(screen->index(), 3);
        ASSERT_TRUE(ad->presentedScreen());
        EXPECT_EQ(banner->superview(), nullptr) << "the banner leaves while the interstitial shows";

        ad->dismiss(false);
        app.settle(1);
        EXPECT_EQ(banner->superview(), screen->view()) << "and comes back after it";
        EXPECT_NE(screen->adScreen(), ad) << "a fresh interstitial for the next showing";
        EXPECT_TRUE(screen->adScreen()->isReady());

        ad = screen->adScreen();
        moveOn(app, *screen);
        app.settle(1);
        EXPECT_EQ(screen->index(), 4);
        EXPECT_FALSE(ad->presentedScreen());
        EXPECT_EQ(banner->superview(), screen->view());
    });
}

TEST(GamePlayTest, SwipesMoveAndChooseTheAdOnThePositionTheyLeave) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        // A right swipe on the first puzzle: no move, and position 0 presents the interstitial.
        AppHarness app(AppHarness::notLaunched(family.device));
        launchWithCoins(app, 6);
        auto screen = openCategory(app, 0);
        ASSERT_TRUE(screen);
        app.settle(1);
        auto ad = screen->adScreen();
        ASSERT_TRUE(app.swipe(screen->tableHeaderView(), AppHarness::Direction::Right));
        app.settle(1);
        EXPECT_EQ(screen->index(), 0);
        EXPECT_TRUE(ad->presentedScreen());
        ad->dismiss(false);
        app.settle(1);

        // A left swipe on an unanswered puzzle at 6: the swipe's skip offer, and the interstitial.
        app.tap(screen->backBtn());
        app.settle();
        markFirstPlayed("1", 6);
        screen = openCategory(app, 0);
        ASSERT_EQ(screen->index(), 6);
        app.settle(1);
        ad = screen->adScreen();
        ASSERT_TRUE(app.swipe(screen->tableHeaderView(), AppHarness::Direction::Left));
        app.settle(1);
        EXPECT_TRUE(ad->presentedScreen());
        ad->dismiss(false);
        app.settle(1);
        EXPECT_TRUE(app.showsText("'跳过此题'需耗费5智力值"));
        EXPECT_TRUE(app.buttonWithTitle("求助+10"));
        app.clearSounds();
        EXPECT_TRUE(app.pressButton("取消"));
        app.settle();
        EXPECT_TRUE(effects(app).empty());
        EXPECT_EQ(storedCoins(app), 6);
        EXPECT_EQ(screen->index(), 6);

        // A left swipe on an answered puzzle moves on; a right swipe comes back.
        chooseAnswer(app, *screen, true);
        app.swipe(screen->tableHeaderView(), AppHarness::Direction::Left);
        app.settle(1);
        EXPECT_EQ(screen->index(), 7);
        app.swipe(screen->tableHeaderView(), AppHarness::Direction::Right);
        app.settle(1);
        EXPECT_EQ(screen->index(), 6);
        // A swipe over the answers does nothing.
        app.swipe(answerCell(app, *screen, 0), AppHarness::Direction::Right);
        app.settle(1);
        EXPECT_EQ(screen->index(), 6);
    }
}

TEST(GamePlayTest, MovingFromNinetyNineRequestsPageOneEvenWhenStoredAndShowsItOnceHandled) {
    onGameScreen(40, 0, [&](const Family&, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        app.tap(screen->backBtn());
        app.settle();
        HistoryObjManager::sharedInstance().savePageRecords(serverRecords(1, 100, 30), "1");
        markFirstPlayed("1", 99);
        screen = openCategory(app, 0);
        ASSERT_EQ(screen->index(), 99);
        EXPECT_EQ(screen->puzzleObj()->puzzleId, "1100");
        EXPECT_FALSE(screen->nextBtn()->isHidden());

        const auto before = app.server().requestCount(Endpoint::PuzzlePage);
        // A local answer could otherwise come back within the tap's own turn of the loop.
        app.server().setFault(Endpoint::PuzzlePage, {FaultKind::Slow, 0.5});
        chooseAnswer(app, *screen, true);
        app.tap(screen->nextBtn());
        EXPECT_EQ(screen->index(), 100);
        EXPECT_EQ(screen->page(), 1);
        EXPECT_EQ(screen->puzzleObj()->puzzleId, "1100") << "shown only once the page is handled";
        EXPECT_TRUE(app.isWaitSpinnerShown());
        // Moves wait for the page.
        screen->goToLast();
        EXPECT_EQ(screen->index(), 100);
        ASSERT_TRUE(app.waitForRequests(Endpoint::PuzzlePage, before + 1));
        app.settle();
        EXPECT_EQ(screen->puzzleObj()->puzzleId, "1101");
        EXPECT_EQ(screen->puzzlesArray().size(), 130u);
        EXPECT_FALSE(app.isWaitSpinnerShown());
        const std::string last = app.server().requests().back().target;  // requests() is a copy
        EXPECT_NE(last.find("categoryid=1&page=1&limit=100"), std::string::npos) << last;
    });
}

TEST(GamePlayTest, AFailedLaterPageKeepsThePlayerOnThePuzzleBeforeItAndMovingAgainRetries) {
    onGameScreenFrom(40, [](AppHarness& app) { return openAt(app, 99); },
                     [&](const Family&, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        ASSERT_EQ(screen->index(), 99);
        app.server().setFault(Endpoint::PuzzlePage, {FaultKind::ServerError});
        moveOn(app, *screen);
        app.waitForNetwork();
        EXPECT_EQ(app.toastMessage(), "请检查网络连接");
        app.settle(1);
        EXPECT_EQ(app.stackDepth(), 2u) << "the player stays";
        EXPECT_EQ(screen->index(), 99);
        EXPECT_EQ(screen->puzzleObj()->puzzleId, "1100");
        EXPECT_FALSE(screen->nextBtn()->isHidden());

        app.server().clearFaults();
        app.tap(screen->nextBtn());
        app.waitForNetwork();
        app.settle();
        EXPECT_EQ(screen->index(), 100);
        EXPECT_EQ(screen->puzzleObj()->puzzleId, "1101");
    });
}

TEST(GamePlayTest, AHostileLaterPageNeverLosesTheRowsOrLeavesTheSpinner) {
    struct Case {
        const char* name;
        puzzleserver::Fault fault;
        bool failed;  // a failure keeps the puzzle before the page; a usable-looking answer ends the category there
    } cases[] = {
        {"500", {FaultKind::ServerError}, true},
        {"html", {FaultKind::HtmlBody}, false},
        {"empty", {FaultKind::Empty200}, false},
        {"a bare number", {FaultKind::BareNumber}, false},
        {"an array", {FaultKind::BareArray}, false},
        {"deep", {FaultKind::DeepJson, 0, 100'000}, false},
        {"huge", {FaultKind::HugeAnswer, 0, 64u << 20}, true},
        {"gzip bomb", {FaultKind::GzipBomb, 0, 100u << 20}, true},
        {"cut short", {FaultKind::TruncatedBody}, true},
        {"wrong types", {FaultKind::WrongTypes}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness app(AppHarness::notLaunched("phone"));
        launchWithCoins(app, 40);
        auto screen = openAt(app, 99);
        ASSERT_TRUE(screen);
        app.server().setFault(Endpoint::PuzzlePage, c.fault);
        moveOn(app, *screen);
        ASSERT_TRUE(app.waitForNetwork(30));
        app.settle(1);
        EXPECT_FALSE(app.isWaitSpinnerShown());
        EXPECT_EQ(app.stackDepth(), 2u);
        const bool wrongTypes = c.fault.kind == FaultKind::WrongTypes;  // page 1 arrives, with its junk skipped
        EXPECT_EQ(screen->index(), wrongTypes ? 100 : 99);
        EXPECT_EQ(screen->puzzlesArray().size(), wrongTypes ? 130u : 100u);
        EXPECT_EQ(app.historyRows("1").size(), wrongTypes ? 130u : 100u);
        if (!wrongTypes) {
            EXPECT_EQ(screen->nextBtn()->isHidden(), !c.failed);
        }
        EXPECT_EQ(HistoryObjManager::sharedInstance().getHasPlayedPuzzleNumberWithCategoryId("1"), 100);
    }
}

TEST(GamePlayTest, TheLastPuzzleOfACategoryHasNoNextAndMovesNoFurther) {
    onGameScreen(40, 1, [&](const Family&, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        for (int i = 0; i < 4; ++i) {
            moveOn(app, *screen);
            closeInterstitial(app, *screen);
        }
        ASSERT_EQ(screen->index(), 4);
        EXPECT_TRUE(screen->nextBtn()->isHidden());
        chooseAnswer(app, *screen, true);
        app.swipe(screen->tableHeaderView(), AppHarness::Direction::Left);
        screen->goToNext();
        app.settle(1);
        EXPECT_EQ(screen->index(), 4);
        EXPECT_EQ(screen->puzzleObj()->puzzleId, "2005");
        EXPECT_NE(storedRow(app, "2", "2005")["isPlayed"].description(), "1");
        // Resuming a fully played category shows its last puzzle.
        app.tap(screen->backBtn());
        app.settle();
        markFirstPlayed("2", 5);
        screen = openCategory(app, 1);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->index(), 4);
        EXPECT_EQ(screen->puzzleObj()->puzzleId, "2005");
    });
}

TEST(GamePlayTest, AnEmptyLaterPageEndsTheCategoryAtItsLastPuzzle) {
    auto data = testsupport::smallPuzzleData();
    data.puzzles[1].erase(data.puzzles[1].begin() + 100, data.puzzles[1].end());  // exactly one page
    AppHarness app(withData("tablet", data));
    launchWithCoins(app, 40);
    auto screen = openAt(app, 99);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->index(), 99);
    EXPECT_FALSE(screen->nextBtn()->isHidden()) << "a full page may have a successor";
    moveOn(app, *screen);
    app.waitForNetwork();
    app.settle(1);
    EXPECT_EQ(screen->index(), 99);
    EXPECT_EQ(screen->puzzleObj()->puzzleId, "1100");
    EXPECT_TRUE(screen->nextBtn()->isHidden());
    EXPECT_EQ(app.stackDepth(), 2u);
}

TEST(GamePlayTest, ViewModesNextQuestionClosesTheDialogAndMovesNowhere) {
    AppHarness app(AppHarness::notLaunched("phone"));
    launchWithCoins(app, 40);
    auto screen = openCategory(app, 1);
    ASSERT_TRUE(screen);
    auto puzzle = screen->puzzlesArray()[1];
    app.tap(screen->backBtn());
    app.settle();
    goToVC::sharedInstance().goToGamePlayVCWithCategoryId("", puzzle);
    app.settle();
    screen = app.top<GamePlayScreen>();
    ASSERT_TRUE(screen && screen->isViewMode());
    chooseAnswer(app, *screen, true);
    app.tap(screen->answerBtn());
    app.settle();
    EXPECT_EQ(storedCoins(app), 60);
    EXPECT_TRUE(app.pressButton("下一题"));
    app.settle();
    EXPECT_FALSE(app.showsText("恭喜，答对了!"));
    EXPECT_EQ(app.top<GamePlayScreen>(), screen);
    EXPECT_EQ(screen->puzzleObj(), puzzle);
    EXPECT_EQ(screen->index(), 0);
}

TEST(GamePlayTest, TheAnalysisGateRefusesAtZeroAndChargesFiftyEachTime) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        const std::string route = family.device == "tablet" ? "ShowTipsD" : "ShowTipsVC";
        struct Case {
            int coins;
            std::vector<std::int64_t> after;  // the balance after each confirmation
        };
        for (const Case& c : {Case{0, {}}, Case{30, {0}}, Case{70, {20, 0}}}) {
            SCOPED_TRACE(c.coins);
            AppHarness app(AppHarness::notLaunched(family.device));
            launchWithCoins(app, c.coins);
            auto screen = openCategory(app, 1);
            ASSERT_TRUE(screen);
            if (c.after.empty()) {
                app.tap(screen->tipsBtn());
                app.settle();
                EXPECT_TRUE(app.showsText("智力值不足啦~"));
                EXPECT_FALSE(app.showsText("'查看解析'需要耗费50智力值"));
            }
            for (const auto balance : c.after) {
                app.tap(screen->tipsBtn());
                app.settle();
                EXPECT_TRUE(app.showsText("'查看解析'需要耗费50智力值"));
                app.clearSounds();
                EXPECT_TRUE(app.pressButton("确认查看"));
                app.settle();
                EXPECT_EQ(effects(app), std::vector<std::string>{"enter.wav"});
                EXPECT_EQ(storedCoins(app), balance);
                // The analysis of the shown puzzle, of the family; back to the game screen.
                auto analysis = app.top<ShowTipsScreen>();
                ASSERT_TRUE(analysis);
                EXPECT_EQ(analysis->nibName(), route);
                EXPECT_EQ(analysis->puzzleObj(), screen->puzzleObj());
                analysis->goBack(nullptr);
                app.settle();
                EXPECT_EQ(app.top<GamePlayScreen>(), screen);
            }
            // "取消" plays "cancel" and charges nothing.
            if (!c.after.empty() && c.after.back() > 0) {
                app.tap(screen->tipsBtn());
                app.settle();
                app.clearSounds();
                app.pressButton("取消");
                app.settle();
                EXPECT_EQ(effects(app), std::vector<std::string>{"cancel.wav"});
                EXPECT_EQ(storedCoins(app), c.after.back());
            }
        }
    }
}

TEST(GamePlayTest, TwoFavouriteTapsShowTheirNoticesAndStoreTheRow) {
    onGameScreen(40, 1, [&](const Family&, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        auto button = screen->collectBtn();
        app.tap(button);
        EXPECT_TRUE(button->isSelected());
        EXPECT_TRUE(app.showsText("收藏成功"));
        EXPECT_EQ(storedRow(app, "2", "2001")["isCollect"].description(), "1");
        EXPECT_FALSE(storedRow(app, "2", "2001")["collect_time"].description().empty());
        const ui::Rect notice = screen->favouriteNotice()->frame();
        EXPECT_EQ(notice.size.width, 100);
        EXPECT_DOUBLE_EQ(notice.midX(), ui::Screen::main().bounds().midX());
        app.settle(2);
        EXPECT_FALSE(app.showsText("收藏成功")) << "the notice leaves by itself";
        app.tap(button);
        EXPECT_FALSE(button->isSelected());
        EXPECT_TRUE(app.showsText("取消收藏成功"));
        EXPECT_EQ(storedRow(app, "2", "2001")["isCollect"].description(), "0");
    });
}

TEST(GamePlayTest, ARestartInTheMiddleResumesAtTheFirstUnplayedPuzzleWithThePointsKept) {
    onGameScreen(40, 0, [&](const Family&, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        for (int i = 0; i < 3; ++i) {
            chooseAnswer(app, *screen, true);
            app.tap(screen->answerBtn());
            app.settle();
            app.pressButton("下一题");
            app.settle(1);
            if (auto ad = screen->adScreen(); ad && ad->presentedScreen()) {
                ad->dismiss(false);
                app.settle(1);
            }
        }
        ASSERT_EQ(screen->index(), 3);
        EXPECT_EQ(storedCoins(app), 100);
        const auto requests = app.server().requestCount(Endpoint::PuzzlePage);
        app.restart();
        // The second day's activation offers the rating and the daily reward (+20).
        app.waitForNetwork();
        app.settle();
        EXPECT_TRUE(app.pressAlertButton("狠心拒绝"));
        app.settle();
        EXPECT_TRUE(app.pressButton("开始答题"));
        app.settle();
        screen = openCategory(app, 0);
        ASSERT_TRUE(screen);
        EXPECT_EQ(app.server().requestCount(Endpoint::PuzzlePage), requests);
        EXPECT_EQ(screen->index(), 3);
        EXPECT_EQ(screen->puzzleObj()->puzzleId, "1004");
        EXPECT_EQ(app.app()->hasHowManyCoin(), 120);
        EXPECT_EQ(defaultsInt(app, UDKey::WinNum), 3);
        // The position goes with the user record when the screen goes.
        app.tap(screen->backBtn());
        app.settle();
        EXPECT_EQ(defaultsInt(app, UDKey::HasPassIndex), 3);
    });
}

TEST(GamePlayTest, TheHelpShareCarriesThePuzzleAndOpensFromTheButtonAndTheDialogs) {
    onGameScreen(40, 1, [&](const Family&, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        app.tap(screen->helpBtn());
        auto sheet = MHandle::sharedInstance().shareView();
        ASSERT_TRUE(sheet);
        const auto& info = sheet->shareInfoObj();
        EXPECT_EQ(info.shareTitle, "Mazzolin");
        EXPECT_EQ(info.shareContent, screen->puzzleObj()->title);
        EXPECT_EQ(info.shareUrl, app.server().shareBase() + "2001/?app=200");
        ASSERT_TRUE(info.shareLocalImage);
        EXPECT_EQ(info.shareLocalImage, ui::Image::named("logo.png"));
        EXPECT_TRUE(info.shareSinaTitle.empty());
        EXPECT_TRUE(info.shareImageUrl.empty());
        EXPECT_EQ(sheet->parentVC(), app.rootNav());

        // The skip offer's "求助+10" plays "enter" and opens a new sheet, charging nothing.
        sheet->removeFromSuperview();  // the player leaves the sheet
        app.settle(1);
        screen->nextBtnClick(nullptr);
        app.settle();
        app.clearSounds();
        EXPECT_TRUE(app.pressButton("求助+10"));
        app.settle();
        EXPECT_NE(MHandle::sharedInstance().shareView(), sheet);
        EXPECT_EQ(effects(app), std::vector<std::string>{"enter.wav"});
        EXPECT_EQ(storedCoins(app), 40);
        EXPECT_EQ(screen->index(), 0);
    });
}

TEST(GamePlayTest, AShareResultToastsAndASuccessPaysTenAndEndsTheNoPointsBlock) {
    AppHarness app(AppHarness::notLaunched("tablet"));
    launchWithCoins(app, 0);
    auto screen = openCategory(app, 1);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->IsNoCoin());
    GamePlayScreen::shareFinished(false);
    EXPECT_EQ(app.toastMessage(), "分享失败");
    EXPECT_EQ(storedCoins(app), 0);
    GamePlayScreen::shareFinished(true);
    EXPECT_EQ(app.toastMessage(), "分享成功");
    EXPECT_EQ(storedCoins(app), 10);
    EXPECT_FALSE(screen->IsNoCoin());
    EXPECT_EQ(screen->infoLabel()->text(), "当前智力值：10  此题答对 +20  答错 -20  分享 +10");
    // The screen gone, a late result still pays.
    app.tap(screen->backBtn());
    app.settle(1);
    GamePlayScreen::shareFinished(true);
    EXPECT_EQ(storedCoins(app), 20);
}

// Each of the game's dialogs drawn as it shows, kept in the build's artifacts; every title fits
// its button and the dialog's buttons do not overlap.
TEST(GamePlayTest, DrawsEachDialog) {
    onGameScreen(20, 1, [&](const Family& family, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        app.settle(1);
        auto shoot = [&](const std::string& name, const std::shared_ptr<CustomPopView>& dialog) {
            app.settle(1);
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(app.screenshot(AppHarness::artifactPath("game-" + family.device + "-dialog-" + name)));
            std::vector<ui::Rect> frames;
            for (const auto& button : app.viewsOfType<ui::Button>(dialog->customView().get())) {
                const ui::Rect r = button->frame();
                EXPECT_LE(button->titleLabel()->sizeThatFits({1e9, 1e9}).width, r.width()) << name;
                for (const auto& other : frames) EXPECT_FALSE(r.intersects(other)) << name;
                frames.push_back(r);
            }
        };
        screen->answerBtnClick(nullptr);
        shoot("no-answer", screen->resultPopView());
        app.pressButton("我知道了");
        app.settle();
        app.swipe(screen->tableHeaderView(), AppHarness::Direction::Left);
        app.settle(1);
        if (auto ad = screen->adScreen(); ad && ad->presentedScreen()) ad->dismiss(false);
        shoot("skip-swipe", screen->skipPopView());
        app.pressButton("仍跳过");
        shoot("no-points", screen->noCoinPopView());
    });
}

}  // namespace
