// The points stay exact on the paths where they were once lost or paid twice: a process killed
// right after a payment, a skip whose page never brings a puzzle, dialogs and page answers that
// come late, a store or settings folder that cannot be written, taps that arrive together.
#include <algorithm>
#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "data/FMDBManager.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "net/HttpClient.h"
#include "screens/analysis/ShowTipsScreen.h"
#include "screens/favourites/MyCollectScreen.h"
#include "screens/goToVC.h"
#include "screens/personal/PersonHomeScreen.h"
#include "tests/scenarios/game/GameTestSupport.h"

namespace {

using namespace gametest;
using foundation::Value;
using puzzleserver::Endpoint;
using puzzleserver::FaultKind;

// What a process started now would read: the settings file as it is on disk.
Value onDisk(const std::string& key) {
    foundation::UserDefaults disk(foundation::UserDefaults::standard().path());
    return disk.object(key);
}

// ---- payments and their guards ----

TEST(GameExactTest, AGuardOfAPaymentIsOnDiskWhenThePaymentIs) {
    struct Case {
        const char* name;
        std::function<void(AppHarness&)> pay;
        const char* guardKey;
        Value guardValue;
        std::int64_t paid;
        bool network;
    } cases[] = {
        {"the daily reward",
         [](AppHarness& app) {
             app.setWallClock(2015, 5, 10, 9);
             app.launch();
             app.settle();
             app.moveToBackground();
             app.returnToForeground();
             app.settle();
             ASSERT_TRUE(app.pressButton("开始答题"));
         },
         UDKey::EverydayFirstLaunch, Value("has"), 20, false},
        {"the first visit",
         [](AppHarness& app) {
             app.launch();
             ASSERT_TRUE(openCategory(app, 1));
         },
         UDKey::FirstLaunchInitCoin, Value(std::int64_t(1)), 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness app(AppHarness::notLaunched("phone", c.network));
        c.pay(app);
        // No lazy write has had its second: this is what a kill now would leave.
        EXPECT_EQ(onDisk(UDKey::HasHowManyCoins).asInt(), c.paid);
        EXPECT_EQ(onDisk(c.guardKey), c.guardValue);
    }
}

// A category of exactly 100 puzzles, or a page 1 that brings none of its own.
TEST(GameExactTest, ASkipIsChargedOnlyWithTheMoveItBuys) {
    struct Case {
        const char* name;
        std::size_t puzzles;  // of category 1 on the server
        std::function<void(AppHarness&)> spoilPageOne;
        bool moves;
    } cases[] = {
        {"page 1 brings its puzzles", 130, [](AppHarness&) {}, true},
        {"the category ends at 100", 100, [](AppHarness&) {}, false},
        {"page 1 repeats page 0", 130,
         [](AppHarness& app) { app.server().setFault(Endpoint::PuzzlePage, {FaultKind::WholeCategory}); }, false},
        {"page 1 fails", 130,
         [](AppHarness& app) { app.server().setFault(Endpoint::PuzzlePage, {FaultKind::ServerError}); }, false},
        {"the network is cut", 130, [](AppHarness&) { net::HttpClient::setOffline(true); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = AppHarness::notLaunched("phone");
        options.data = testsupport::smallPuzzleData();
        auto& puzzles = options.data->puzzles[1];
        while (puzzles.size() > c.puzzles) puzzles.erase(puzzles.size() - 1);
        AppHarness app(options);
        launchWithCoins(app, 60);
        auto screen = openAt(app, 99);
        ASSERT_TRUE(screen);
        ASSERT_EQ(screen->index(), 99);
        c.spoilPageOne(app);
        // Two tries: a retry costs nothing either.
        for (int attempt = 0; attempt < 2 && screen->index() == 99; ++attempt) {
            if (!app.tap(screen->nextBtn())) break;
            app.settle();
            if (!app.pressButton("仍跳过")) break;
            app.waitForNetwork();
            app.settle(1);
        }
        net::HttpClient::setOffline(false);
        EXPECT_EQ(storedCoins(app), c.moves ? 40 : 60);
        EXPECT_EQ(screen->index(), c.moves ? 100 : 99);
        EXPECT_EQ(screen->puzzleObj()->puzzleId, c.moves ? "1101" : "1100");
    }
}

TEST(GameExactTest, AResultThatCannotBeStoredIsToldAndNotPaid) {
    onGameScreen(40, 1, [&](const Family&, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        // As a full disk or a read-only folder: every change of a row fails.
        auto db = FMDBManager::sharedInstance().dataBase();
        ASSERT_TRUE(db->executeUpdate(
            "CREATE TEMP TRIGGER no_room BEFORE UPDATE ON history BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        ASSERT_TRUE(chooseAnswer(app, *screen, true));
        app.clearSounds();
        ASSERT_TRUE(app.tap(screen->answerBtn()));
        app.settle();
        EXPECT_TRUE(app.showsText("保存失败"));
        EXPECT_FALSE(app.showsText("恭喜，答对了!"));
        EXPECT_EQ(storedCoins(app), 40);
        EXPECT_EQ(app.defaultsValue(UDKey::WinNum).asInt(), 0);
        EXPECT_TRUE(app.playedSounds().empty());
        EXPECT_TRUE(screen->answerBtn()->isUserInteractionEnabled()) << "the player may submit again";
        app.pressButton("我知道了");
        app.settle();

        // Once the store takes writes again, the same submission is stored and paid, once.
        ASSERT_TRUE(db->executeUpdate("DROP TRIGGER temp.no_room"));
        ASSERT_TRUE(app.tap(screen->answerBtn()));
        app.settle();
        EXPECT_TRUE(app.showsText("恭喜，答对了!"));
        EXPECT_EQ(storedCoins(app), 60);
        EXPECT_EQ(storedRow(app, "2", "2001")["type"].description(), "1");
    });
}

// A settings file that could not be read at launch is never written over, and nothing is tried
// again: the notice says what happened and that the file is kept, and promises no retry.
TEST(GameExactTest, ASettingsFileUnreadAtLaunchIsKeptAndTheNoticeSaysSo) {
    AppHarness app(AppHarness::notLaunched("phone"));
    const auto path = foundation::UserDefaults::standard().path();
    foundation::UserDefaults::resetStandard();
    std::filesystem::create_directories(path.parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    app.launch();
    app.settle(foundation::UserDefaults::kLazyWriteDelay + 0.5);
    EXPECT_TRUE(app.showsText("无法保存进度"));
    EXPECT_TRUE(app.showsText("本次的智力值和答题进度不会保存"));
    EXPECT_FALSE(app.showsText("腾出空间后会自动重试保存"));
    EXPECT_TRUE(app.pressButton("我知道了"));
    ASSERT_TRUE(openCategory(app, 0));
    app.settle(foundation::UserDefaults::kRetryDelay + 1);
    EXPECT_FALSE(app.showsText("无法保存进度")) << "told once";
    EXPECT_TRUE(std::filesystem::is_fifo(path)) << "the file is left as it was";
}

TEST(GameExactTest, UnwritableSettingsAreToldOnceAndTheirWritesRetried) {
    onGameScreen(40, 1, [&](const Family&, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        // The settings writer's temporary file cannot be made while a folder sits in its place.
        const auto path = foundation::UserDefaults::standard().path();
        auto blocker = path;
        blocker += ".tmp-" + std::to_string(::getpid());
        std::filesystem::create_directories(blocker);

        ASSERT_TRUE(chooseAnswer(app, *screen, true));
        ASSERT_TRUE(app.tap(screen->answerBtn()));
        app.settle();
        EXPECT_EQ(storedCoins(app), 60);
        EXPECT_EQ(onDisk(UDKey::HasHowManyCoins).asInt(), 40) << "not kept yet";
        EXPECT_TRUE(app.showsText("无法保存进度")) << "and the player is told";
        app.pressButton("我知道了");
        app.settle();
        app.pressButton("下一题");
        app.settle();

        // A second failing write says nothing more.
        ASSERT_TRUE(chooseAnswer(app, *screen, true));
        ASSERT_TRUE(app.tap(screen->answerBtn()));
        app.settle();
        EXPECT_FALSE(app.showsText("无法保存进度"));
        EXPECT_EQ(storedCoins(app), 80);

        // The folder comes right: the next retry keeps what the screen showed.
        std::filesystem::remove(blocker);
        app.advance(foundation::UserDefaults::kRetryDelay + 1);
        EXPECT_EQ(onDisk(UDKey::HasHowManyCoins).asInt(), 80);
        EXPECT_FALSE(foundation::UserDefaults::standard().isFailingToSave());
    });
}

// ---- late answers ----

// Each dialog opened on puzzle 99 is answered after the move to the next page has begun, while
// the page is on its way or once it has shown the next puzzle: it belongs to a puzzle no longer
// on show and does nothing.
TEST(GameExactTest, ADialogActsOnlyOnThePuzzleItWasOpenedFor) {
    struct Case {
        const char* name;
        std::function<void(AppHarness&, GamePlayScreen&)> open;
        const char* button;
        bool afterThePage;
    } cases[] = {
        {"the right answer's next question",
         [](AppHarness& app, GamePlayScreen& screen) {
             chooseAnswer(app, screen, true);
             app.tap(screen.answerBtn());
         },
         "下一题", true},
        {"the analysis", [](AppHarness& app, GamePlayScreen& screen) { app.tap(screen.tipsBtn()); }, "确认查看", true},
        {"the skip", [](AppHarness& app, GamePlayScreen& screen) { app.tap(screen.nextBtn()); }, "仍跳过", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness app(AppHarness::notLaunched("phone"));
        launchWithCoins(app, 100);
        auto screen = openAt(app, 99);
        ASSERT_TRUE(screen);
        c.open(app, *screen);
        app.settle();
        const auto coins = storedCoins(app);
        // The move starts under the open dialog (another finger, a swipe).
        app.server().setFault(Endpoint::PuzzlePage, {FaultKind::Slow, 0.5});
        const auto before = pageRequests(app);
        const std::int32_t chosen = screen->puzzleObj()->type;
        screen->puzzleObj()->type = 1;
        screen->nextBtnClick(nullptr);
        ASSERT_TRUE(screen->isLoadingPage());

        // While the page is on its way there is no skip offer, no submit and no analysis gate.
        screen->puzzleObj()->type = 0;
        using Dialogs = std::vector<std::shared_ptr<CustomPopView>>;
        const Dialogs dialogs{screen->resultPopView(), screen->skipPopView(), screen->tipPopView()};
        screen->nextBtnClick(nullptr);
        screen->answerBtnClick(nullptr);
        screen->tipsBtnClick(nullptr);
        screen->puzzleObj()->type = chosen;
        EXPECT_EQ(dialogs, (Dialogs{screen->resultPopView(), screen->skipPopView(), screen->tipPopView()}));

        if (c.afterThePage) {
            ASSERT_TRUE(app.waitForRequests(Endpoint::PuzzlePage, before + 1));
            app.settle();
            ASSERT_EQ(screen->puzzleObj()->puzzleId, "1101");
        }
        ASSERT_TRUE(app.pressButton(c.button));
        app.settle(0.1);
        ASSERT_TRUE(app.waitForRequests(Endpoint::PuzzlePage, before + 1));
        app.settle();
        EXPECT_EQ(storedCoins(app), coins) << "nothing charged or paid for a puzzle not on show";
        EXPECT_EQ(screen->index(), 100);
        EXPECT_EQ(screen->puzzleObj()->puzzleId, "1101");
        EXPECT_NE(storedRow(app, "1", "1101")["isPlayed"].description(), "1") << "never moved past unseen";
        EXPECT_FALSE(app.top<ShowTipsScreen>());
        EXPECT_EQ(pageRequests(app), before + 1);
    }
}

TEST(GameExactTest, BackDuringALaterPageLeavesTheIndexAndTheHomeScreenAlone) {
    AppHarness app(AppHarness::notLaunched("phone"));
    launchWithCoins(app, 100);
    auto screen = openAt(app, 99);
    ASSERT_TRUE(screen);
    app.server().setFault(Endpoint::PuzzlePage, {FaultKind::NoAnswer});
    chooseAnswer(app, *screen, true);
    app.tap(screen->nextBtn());
    ASSERT_TRUE(screen->isLoadingPage());
    app.tap(screen->backBtn());
    app.server().releaseHeld();
    app.waitForNetwork();
    app.drain();
    EXPECT_EQ(app.toastMessage(), "") << "the departing screen shows no toast";
    app.settle(1);
    EXPECT_EQ(app.stackDepth(), 1u);
    EXPECT_EQ(app.defaultsValue(UDKey::HasPassIndex).asInt(), 100) << "the player moved past 99";
}

// A later page that fails while the player's swipe back is under way: nothing shows on the screen
// being swiped away; a swipe that snaps back then handles the answer as usual, a finished one
// takes it along.
TEST(GameExactTest, ALaterPageAnsweredDuringTheSwipeBackWaitsForHowTheSwipeEnds) {
    for (const bool snapsBack : {true, false}) {
        SCOPED_TRACE(snapsBack ? "snaps back" : "goes back");
        AppHarness app(AppHarness::notLaunched("phone"));
        launchWithCoins(app, 100);
        auto screen = openAt(app, 99);
        ASSERT_TRUE(screen);
        app.server().setFault(Endpoint::PuzzlePage, {FaultKind::NoAnswer});
        const std::size_t before = pageRequests(app);
        chooseAnswer(app, *screen, true);
        app.tap(screen->nextBtn());
        ASSERT_TRUE(screen->isLoadingPage());
        ASSERT_TRUE(app.server().waitForRequest(Endpoint::PuzzlePage, before + 1, 5));

        auto window = app.window();
        window->sendTouch(ui::TouchPhase::Began, {2, 300});
        for (double x : {20.0, 40.0, 60.0}) {
            app.advance(0.03);
            window->sendTouch(ui::TouchPhase::Moved, {x, 300});
        }
        app.drain();
        app.server().releaseHeld();
        app.waitForNetwork();
        app.drain();
        EXPECT_EQ(app.toastMessage(), "") << "the screen being swiped away shows nothing";
        EXPECT_EQ(screen->index(), 100);

        const double endX = snapsBack ? 60 : 300;
        app.advance(0.03);
        window->sendTouch(ui::TouchPhase::Moved, {endX, 300});
        window->sendTouch(ui::TouchPhase::Ended, {endX, 300});
        app.settle(1);
        if (snapsBack) {
            EXPECT_EQ(app.topScreen(), std::static_pointer_cast<ui::ViewController>(screen));
            EXPECT_EQ(app.toastMessage(), "请检查网络连接");
            EXPECT_EQ(screen->index(), 99) << "the player stays before the page and can retry";
            EXPECT_FALSE(screen->isLoadingPage());
        } else {
            EXPECT_EQ(app.stackDepth(), 1u);
            EXPECT_EQ(app.toastMessage(), "");
            EXPECT_EQ(app.defaultsValue(UDKey::HasPassIndex).asInt(), 100) << "the player moved past 99";
        }
    }
}

// However the game screen leaves while its first page hangs, the request goes with it and the
// spinner it showed is gone from the screen left behind; the answer that comes later does nothing.
TEST(GameExactTest, EveryWayOfLeavingDuringAPageCancelsItAndTakesTheSpinnerAlong) {
    enum class Way { BackButton, EdgeSwipe, TakenFromUnder };
    const std::pair<Way, const char*> ways[] = {
        {Way::BackButton, "back button"}, {Way::EdgeSwipe, "edge swipe"}, {Way::TakenFromUnder, "taken from under"}};
    for (const auto& family : kFamilies) {
        for (const auto& [way, name] : ways) {
            SCOPED_TRACE(family.device + ", " + name);
            AppHarness app(AppHarness::notLaunched(family.device));
            launchWithCoins(app, 40);
            std::weak_ptr<GamePlayScreen> weak = openWithFirstPageHeld(app);
            auto screen = weak.lock();
            ASSERT_TRUE(screen);
            ASSERT_TRUE(app.isWaitSpinnerShown());
            const double width = app.window()->bounds().width();
            switch (way) {
            case Way::BackButton:
                app.tap(screen->backBtn());
                break;
            case Way::EdgeSwipe: {
                auto window = app.window();
                window->sendTouch(ui::TouchPhase::Began, {2, 300});
                for (double x : {20.0, 40.0, 60.0, width * 0.8}) {
                    app.advance(0.03);
                    window->sendTouch(ui::TouchPhase::Moved, {x, 300});
                }
                window->sendTouch(ui::TouchPhase::Ended, {width * 0.8, 300});
                break;
            }
            case Way::TakenFromUnder: {
                app.tap(screen->personCenterBtn());
                app.settle();
                ASSERT_TRUE(app.top<PersonHomeScreen>());
                auto stack = app.rootNav()->viewControllers();
                std::erase(stack, std::static_pointer_cast<ui::ViewController>(screen));
                app.rootNav()->setViewControllers(stack, false);
                break;
            }
            }
            screen.reset();
            app.settle(1);
            EXPECT_EQ(app.stackDepth(), way == Way::TakenFromUnder ? 2u : 1u);
            EXPECT_FALSE(app.isWaitSpinnerShown()) << "no spinner left on the screen below";
            EXPECT_TRUE(app.waitForNetwork(3)) << "the page request was cancelled";
            EXPECT_TRUE(weak.expired()) << "nothing keeps the screen once its request has ended";
            app.server().releaseHeld();
            app.settle(1);
            EXPECT_EQ(app.toastMessage(), "");
            EXPECT_FALSE(app.isWaitSpinnerShown());
            EXPECT_TRUE(app.historyRows("1").empty());
        }
    }
}

// Leaving the game screen before its store has opened (a slow disk): the screen asks for nothing
// afterwards and the progress recorded earlier stands.
TEST(GameExactTest, LeavingBeforeTheStoreIsReadyKeepsTheRecordedProgressAndAsksForNothing) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::notLaunched(family.device));
        launchWithCoins(app, 40);
        app.waitForNetwork();
        UserDataBasic::setIntValue(57, UDKey::HasPassIndex);
        const auto before = pageRequests(app);
        FMDBManager::holdHandoverForTesting(true);
        app.tap(app.cellAt(*app.top<HomeScreen>()->myCollectionView(), 0));
        ASSERT_TRUE(app.top<GamePlayScreen>());
        app.advance(ui::NavigationController::kTransitionDuration + 0.01);
        ASSERT_TRUE(FMDBManager::isOpening());
        app.rootNav()->popViewControllerAnimated(true);
        app.advance(ui::NavigationController::kTransitionDuration + 0.01);
        EXPECT_EQ(app.defaultsValue(UDKey::HasPassIndex).asInt(), 57);

        FMDBManager::holdHandoverForTesting(false);
        app.waitForNetwork();
        EXPECT_EQ(pageRequests(app), before) << "no page for a screen that has gone";
        EXPECT_FALSE(app.isWaitSpinnerShown());
        EXPECT_EQ(app.defaultsValue(UDKey::HasPassIndex).asInt(), 57);
        EXPECT_TRUE(app.historyRows("1").empty());
    }
}

// The store opens on a worker while the game screen slides in, and a first page answered before
// the slide has ended is stored and shown only once it has: the slide's frames do no store work.
TEST(GameExactTest, TheFirstPageAnsweredDuringTheSlideInIsStoredAndShownAfterIt) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::notLaunched(family.device));
        launchWithCoins(app, 40);
        app.waitForNetwork();
        foundation::LogCapture log;
        app.tap(app.cellAt(*app.top<HomeScreen>()->myCollectionView(), 0));
        auto screen = app.top<GamePlayScreen>();
        ASSERT_TRUE(screen);
        app.waitForNetwork();
        ASSERT_EQ(pageRequests(app), 1u);
        ASSERT_TRUE(app.rootNav()->isTransitioning());
        EXPECT_FALSE(screen->puzzleObj());
        EXPECT_TRUE(screen->isLoadingPage());
        EXPECT_EQ(log.count("insert success"), 0u);

        app.settle(ui::NavigationController::kTransitionDuration + 0.01);
        EXPECT_FALSE(app.rootNav()->isTransitioning());
        ASSERT_TRUE(screen->puzzleObj());
        EXPECT_EQ(screen->puzzleObj()->puzzleId, "1001");
        EXPECT_FALSE(screen->isLoadingPage());
        EXPECT_FALSE(app.isWaitSpinnerShown());
        EXPECT_EQ(app.historyRows("1").size(), 100u);
        // The store's lines in the order its first use writes them: opened, table made, page stored.
        const auto lines = log.lines();
        const auto at = [&](const std::string& text) {
            return std::find_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(text, 0) == 0; }) -
                   lines.begin();
        };
        EXPECT_LT(at("dataBase is -- "), at("create success"));
        EXPECT_LT(at("create success"), at("insert success"));
        EXPECT_LT(at("insert success"), static_cast<std::ptrdiff_t>(lines.size()));
    }
}

TEST(GameExactTest, AFailedFirstPageUnderThePersonalPageTakesOnlyTheGameScreenAway) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::notLaunched(family.device));
        launchWithCoins(app, 40);
        auto screen = openWithFirstPageHeld(app);
        ASSERT_TRUE(screen);
        app.tap(screen->personCenterBtn());
        app.settle();
        auto personal = app.topScreen();
        ASSERT_NE(personal, screen);
        app.server().releaseHeld();
        app.waitForNetwork();
        app.settle(1);
        EXPECT_EQ(app.topScreen(), personal) << "the personal page stays where the player is";
        EXPECT_EQ(app.stackDepth(), 2u);
        EXPECT_FALSE(app.rootNav()->viewControllers().front() == screen);
        for (const auto& controller : app.rootNav()->viewControllers()) EXPECT_NE(controller, screen);
    }
}

// ---- taps that arrive together ----

TEST(GameExactTest, TapsArrivingTogetherOpenOneScreen) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::notLaunched(family.device));
        launchWithCoins(app, 40);
        app.waitForNetwork();
        auto home = app.top<HomeScreen>();
        ASSERT_TRUE(home);
        // Three tiles released in one turn of the loop: the grid hands over each selection
        // before anything else runs.
        auto grid = home->myCollectionView();
        for (int item = 0; item < 3; ++item) home->didSelectItemAtIndexPath(*grid, ui::IndexPath::forItem(item));
        app.settle();
        app.waitForNetwork();
        app.settle();
        EXPECT_EQ(app.stackDepth(), 2u);

        // The personal button of the game screen, twice in one turn.
        auto screen = app.top<GamePlayScreen>();
        ASSERT_TRUE(screen);
        screen->goToPersonHome(nullptr);
        screen->goToPersonHome(nullptr);
        app.settle();
        EXPECT_EQ(app.stackDepth(), 3u);

        // Two rows of the personal page in one turn: the first one's push wins.
        auto person = app.top<PersonHomeScreen>();
        ASSERT_TRUE(person);
        auto table = person->myTableView();
        person->didSelectRowAtIndexPath(*table, ui::IndexPath::forRow(PersonHomeScreen::CollectRow));
        person->didSelectRowAtIndexPath(*table, ui::IndexPath::forRow(PersonHomeScreen::AboutRow));
        app.settle();
        EXPECT_EQ(app.stackDepth(), 4u);
        EXPECT_TRUE(app.top<MyCollectScreen>());
    }
}

}  // namespace
