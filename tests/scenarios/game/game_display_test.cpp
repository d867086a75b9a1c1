// The game screen, part one: opening a category (the first page fetched, stored and read back, or
// the stored rows resumed), leaving on an empty or failed first page, the puzzle header, the
// answer list and its highlight, the two modes, on phone and tablet.
#include <algorithm>

#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "network/AFGetData.h"
#include "network/PuzzleServerProtocol.h"
#include "puzzleserver/PuzzleServer.h"
#include "render/Renderer.h"
#include "screens/goToVC.h"
#include "support/UiTestSupport.h"
#include "tests/scenarios/game/GameTestSupport.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/Device.h"
#include "views/KpSize.h"

namespace {

using namespace gametest;
using foundation::Value;
using puzzleserver::Endpoint;
using puzzleserver::FaultKind;

// Keeps the last logged request whose target contains puzzle/list, so a later page request
// replaces an earlier one; empty if there was none.
std::string lastPageTarget(AppHarness& app) {
    std::string target;
    for (const auto& request : app.server().requests())
        if (request.target.find("puzzle/list") != std::string::npos) target = request.target;
    return target;
}

TEST(GameDisplayTest, FirstOpeningFetchesPageZeroStoresItAndShowsTheFirstRow) {
    // 40 coins stored; item 0 is category 1 with 130 puzzles, so page 0 brings its first 100.
    onGameScreen(40, 0, [&](const Family& family, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        EXPECT_EQ(family.device == "tablet", std::dynamic_pointer_cast<GamePlayD>(screen) != nullptr);

        // One page request for the first opening: page 0, limit 100.
        EXPECT_EQ(pageRequests(app), 1u);
        EXPECT_EQ(lastPageTarget(app), "/v1/quorbel/puzzle/list/?categoryid=1&page=0&limit=100");
        EXPECT_FALSE(app.isWaitSpinnerShown());
        // The page is stored before the screen reads it; a row's only_id is the category id
        // followed by the puzzle id, so category 1 and puzzle 1001 give 11001.
        const auto rows = app.historyRows("1");
        ASSERT_EQ(rows.size(), 100u);
        EXPECT_EQ(rows[0]["only_id"].description(), "11001");
        EXPECT_EQ(rows[0]["actual_category_id"].description(), "1");

        // A first opening starts at the first row of page 0.
        EXPECT_EQ(screen->index(), 0);
        EXPECT_EQ(screen->page(), 0);
        ASSERT_EQ(screen->puzzlesArray().size(), 100u);
        ASSERT_TRUE(screen->puzzleObj());
        EXPECT_EQ(screen->puzzleObj()->puzzleId, "1001");
        EXPECT_EQ(screen->titleLabel()->text(), "Tollivar");
        EXPECT_EQ(screen->categoryLabel()->text(), "脑筋急转弯");
        EXPECT_EQ(screen->difficultLabel()->text(), "难度：2");
        EXPECT_EQ(screen->puzzleLabel()->text(), "第1题：什么东西越洗越脏？");
        // The info text carries the 40 coins stored at launch.
        EXPECT_EQ(screen->infoLabel()->text(), "当前智力值：40  此题答对 +20  答错 -20  分享 +10");

        // The first puzzle: no previous one; its picture in its frame.
        EXPECT_TRUE(screen->lastBtn()->isHidden());
        EXPECT_FALSE(screen->nextBtn()->isHidden());
        EXPECT_FALSE(screen->puzzleImageFrame()->isHidden());
        // 100 is the picture frame's height while a picture is shown.
        EXPECT_EQ(screen->puzzleImageViewHeight()->constant(), 100);
        EXPECT_TRUE(app.pumpUntil([&] { return screen->puzzleImageView()->image() != nullptr; }));
        EXPECT_EQ(screen->answerBtn()->titleForState(ui::ControlState::Normal), "提交答案");
        EXPECT_EQ(screen->nextBtn()->titleForState(ui::ControlState::Normal), "跳过");
        // Unanswered, so the answer button still takes touches.
        EXPECT_TRUE(screen->answerBtn()->isUserInteractionEnabled());

        // The answer list: one row per answer, of the family's cell and height.
        auto table = screen->myTableView();
        ASSERT_EQ(table->numberOfRowsInSection(0), static_cast<int>(screen->puzzleObj()->answersArray.size()));
        // 40 on the phone, 80 on the tablet, from the family table.
        EXPECT_EQ(table->rowHeight(), family.rowHeight);
        auto cell = answerCell(app, *screen, 0);
        ASSERT_TRUE(cell);
        EXPECT_EQ(family.device == "tablet", std::dynamic_pointer_cast<AnswerCellD>(cell) != nullptr);
        EXPECT_EQ(cell->reuseIdentifier(), family.reuseIdentifier);
        EXPECT_EQ(cell->answerLabel()->text(), screen->puzzleObj()->answersArray[0]->answer);
        EXPECT_EQ(cell->bgView()->layer().cornerRadius(), 5);
        EXPECT_EQ(cell->bgView()->backgroundColor(), ui::Color::white());
        // The six buttons all round their corners by 3, the answer cells' background by 5.
        for (const auto& button : {screen->lastBtn(), screen->nextBtn(), screen->answerBtn(), screen->tipsBtn(),
                                   screen->helpBtn(), screen->collectBtn()})
            EXPECT_EQ(button->layer().cornerRadius(), 3);
        // The title's font is the same on both families; the others grow on the tablet.
        const bool tablet = family.device == "tablet";
        EXPECT_EQ(screen->titleLabel()->font(), ui::Font("迷你简卡通", 19));
        EXPECT_EQ(screen->categoryLabel()->font(), ui::Font("迷你简卡通", tablet ? 22 : 17));
        EXPECT_EQ(screen->answerBtn()->titleLabel()->font(), ui::Font("迷你简卡通", tablet ? 30 : 17));
        EXPECT_EQ(screen->tipsBtn()->titleLabel()->font(), ui::Font("迷你简卡通", tablet ? 25 : 15));
        EXPECT_EQ(screen->nextBtn()->titleLabel()->font(), ui::Font("迷你简卡通", tablet ? 23 : 13));
        EXPECT_EQ(screen->infoLabel()->font(), ui::Font("迷你简卡通", tablet ? 17 : 12));
        // The top bar's shadow line on the phone only.
        EXPECT_EQ(screen->navTopView()->subviews().size(), tablet ? 1u : 2u);
        // Two swipe recognisers on the header only, left then right.
        const auto& swipes = screen->tableHeaderView()->gestureRecognizers();
        ASSERT_EQ(swipes.size(), 2u);
        // The recognisers' order is fixed: left first, then right.
        EXPECT_EQ(std::dynamic_pointer_cast<ui::SwipeGestureRecognizer>(swipes[0])->direction(), ui::SwipeDirection::Left);
        EXPECT_EQ(std::dynamic_pointer_cast<ui::SwipeGestureRecognizer>(swipes[1])->direction(), ui::SwipeDirection::Right);
    });
}

TEST(GameDisplayTest, AnEmptyOrFailedFirstPageShowsItsToastAndLeavesWithoutStoring) {
    struct Case {
        const char* name;
        int item;
        FaultKind fault;
        const char* toast;
    };
    // Four unusable pages (category 3 with no records, a bare number, an empty 200 body, a bare
    // array) give the same toast; only a server error gives the other.
    const Case cases[] = {
        {"no records", 2, FaultKind::None, "当前分类并没题目"},
        {"a bare number", 0, FaultKind::BareNumber, "当前分类并没题目"},
        {"an empty body", 0, FaultKind::Empty200, "当前分类并没题目"},
        {"an array", 0, FaultKind::BareArray, "当前分类并没题目"},
        {"a server error", 0, FaultKind::ServerError, "请检查网络连接"},
    };
    // A fresh app per case, so no stored row or fault carries over to the next.
    for (const auto& family : kFamilies) {
        for (const auto& c : cases) {
            SCOPED_TRACE(family.device + ": " + c.name);
            AppHarness app(AppHarness::notLaunched(family.device));
            launchWithCoins(app, 40);
            // Set before the home tile is tapped so the first page request meets it; None leaves
            // category 3 answering with no records.
            app.server().setFault(Endpoint::PuzzlePage, {c.fault});
            app.waitForNetwork();
            app.tap(app.cellAt(*app.top<HomeScreen>()->myCollectionView(), c.item));
            app.waitForNetwork();
            // The answer waits for the slide-in's end, so the 0.3 s are measured from there.
            app.settle(ui::NavigationController::kTransitionDuration + 0.01);
            ASSERT_TRUE(app.top<GamePlayScreen>());
            EXPECT_EQ(app.toastMessage(), c.toast);
            EXPECT_EQ(app.stackDepth(), 2u) << "the toast shows for 0.3 s first";
            // 0.31 s crosses the toast's 0.3 s, after which the screen pops back to home.
            app.advance(0.31);
            app.settle();
            EXPECT_EQ(app.stackDepth(), 1u);
            // Item 2 is category 3, the others category 1; neither keeps a row.
            EXPECT_TRUE(app.historyRows(c.item == 2 ? "3" : "1").empty());

            // The next opening asks for page 0 again.
            app.server().clearFaults();
            const auto before = pageRequests(app);
            openCategory(app, c.item);
            EXPECT_EQ(pageRequests(app), before + 1);
            EXPECT_NE(lastPageTarget(app).find("page=0&limit=100"), std::string::npos);
        }
    }
}

// Category 2's five records get a string at the front, a record without id after the first record,
// and an array at the end; only the five are stored.
TEST(GameDisplayTest, PageRecordsThatAreNotObjectsOrHaveNoIdAreSkippedAndTheRestStored) {
    auto data = testsupport::smallPuzzleData();
    auto& list = data.puzzles[2];
    list.insert(list.begin(), nlohmann::json("not a record"));
    list.insert(list.begin() + 2, nlohmann::json{{"title", "无编号"}});
    list.push_back(nlohmann::json::array({1, 2}));
    AppHarness app(withData("phone", data));
    launchWithCoins(app, 40);
    auto screen = openCategory(app, 1);
    ASSERT_TRUE(screen);
    EXPECT_EQ(app.historyRows("2").size(), 5u);
    ASSERT_TRUE(screen->puzzleObj());
    // The first row is still 2001, so the skipped entries move nothing.
    EXPECT_EQ(screen->puzzleObj()->puzzleId, "2001");
}

TEST(GameDisplayTest, APageLargerThanAskedIsStoredUpToThePageSize) {
    AppHarness app(AppHarness::notLaunched("phone"));
    // All 130 come back though 100 were asked for; only ids 1001 to 1100 are stored and loaded.
    app.server().setFault(Endpoint::PuzzlePage, {FaultKind::WholeCategory});  // 130 puzzles at once
    launchWithCoins(app, 40);
    auto screen = openCategory(app, 0);
    ASSERT_TRUE(screen);
    const auto rows = app.historyRows("1");
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows.front()["id"].description(), "1001");
    EXPECT_EQ(rows.back()["id"].description(), "1100");
    EXPECT_EQ(screen->puzzlesArray().size(), 100u);
}

// Category 3 is given category 2's puzzles; each category gets its own row for 2001 (only_id 22001
// and 32001), so a favourite in one leaves the other unset.
TEST(GameDisplayTest, TheSamePuzzleInTwoCategoriesHasTwoRowsWithTheirOwnState) {
    auto data = testsupport::smallPuzzleData();
    data.puzzles[3] = data.puzzles[2];  // the empty category now holds category 2's puzzles
    AppHarness app(withData("tablet", data));
    launchWithCoins(app, 40);
    auto screen = openCategory(app, 1);
    ASSERT_TRUE(screen);
    app.tap(screen->collectBtn());
    app.tap(screen->backBtn());
    app.settle();
    // Item 2 now opens category 3 with the same puzzles.
    screen = openCategory(app, 2);
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->puzzleObj()->isCollect);
    const auto second = storedRow(app, "2", "2001");
    const auto third = storedRow(app, "3", "2001");
    EXPECT_EQ(second["only_id"].description(), "22001");
    EXPECT_EQ(third["only_id"].description(), "32001");
    EXPECT_EQ(second["isCollect"].description(), "1");
    EXPECT_NE(third["isCollect"].description(), "1");
}

TEST(GameDisplayTest, ResumingShowsTheFirstUnplayedRowWithoutARequest) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::notLaunched(family.device));
        launchWithCoins(app, 40);
        app.waitForNetwork();
        // 250 stored rows (ids 1001-1130 and 4001-4120 as one category) of which 137 are played.
        auto& history = HistoryObjManager::sharedInstance();
        history.savePageRecords(serverRecords(1, 0, 130), "9");
        auto more = serverRecords(1, 0, 120);
        Value::Array renumbered;
        for (auto record : more.asArray()) {
            // 1001 to 1120 become 4001 to 4120, so no id repeats between the two saves.
            record.set("id", record["id"].asInt() + 3000);
            renumbered.push_back(record);
        }
        history.savePageRecords(Value(renumbered), "9");
        markFirstPlayed("9", 137);

        const auto before = pageRequests(app);
        // Opened by id, not through home; the rows are already stored, so no page is requested.
        goToVC::sharedInstance().goToGamePlayVCWithCategoryId("9", nullptr);
        app.settle();
        auto screen = app.top<GamePlayScreen>();
        ASSERT_TRUE(screen);
        EXPECT_EQ(pageRequests(app), before);
        EXPECT_EQ(screen->puzzlesArray().size(), 250u);
        // The 137 played rows are 1001 to 1130 (130) and 4001 to 4007 (7), so index 137 is 4008.
        EXPECT_EQ(screen->index(), 137);
        EXPECT_EQ(screen->page(), 0);
        EXPECT_EQ(screen->puzzleObj()->puzzleId, "4008");  // the 138th in ascending id
        // Not the first puzzle, so the previous button shows.
        EXPECT_FALSE(screen->lastBtn()->isHidden());
    }
}

TEST(GameDisplayTest, TheBackButtonDuringTheFirstPageCancelsItAndTheLateCompletionPopsNothing) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::notLaunched(family.device));
        launchWithCoins(app, 40);
        // Held weakly so the test keeps no reference; its expiry later shows the screen was freed.
        std::weak_ptr<GamePlayScreen> screen = openWithFirstPageHeld(app);
        ASSERT_FALSE(screen.expired());
        EXPECT_TRUE(app.isWaitSpinnerShown());
        // Tapped while the spinner waits on the held first page.
        app.tap(screen.lock()->backBtn());
        // The home screen asks the server for something while the cancelled page's answer is
        // on its way back and the popped screen slides out: neither may cancel it.
        app.server().setFault(Endpoint::CategoryList, {FaultKind::Slow, 0.5});
        std::optional<bool> homeAnswer;
        AFGetData::sharedInstance().startGet(PuzzleServerProtocol::categoryListUrl(), true,
                                             [&homeAnswer](const foundation::Value&, bool ok) { homeAnswer = ok; });
        app.drain();
        EXPECT_EQ(app.toastMessage(), "") << "the departing screen shows no toast";
        // Settle, network wait, settle again: time for the slide-out and the 0.5 s slow answer.
        app.settle(1);
        app.waitForNetwork();
        app.settle(1);
        // The home request completes successfully though a page request was cancelled meanwhile.
        EXPECT_EQ(homeAnswer, std::optional<bool>(true));
        EXPECT_EQ(app.stackDepth(), 1u);
        EXPECT_TRUE(screen.expired()) << "nothing keeps the screen once its request has ended";
        EXPECT_FALSE(app.isWaitSpinnerShown());
        EXPECT_TRUE(app.historyRows("1").empty());
        // The held page is released only after the screen is gone, and faults cleared so the next
        // opening works.
        app.server().releaseHeld();
        app.server().clearFaults();
        // Depth 2 after opening category 2: the late completion of the cancelled page popped
        // nothing.
        openCategory(app, 1);
        EXPECT_EQ(app.stackDepth(), 2u);
    }
}

TEST(GameDisplayTest, APuzzleWithoutPictureHidesItsFrameAndTheHeaderEndsBelowTheChoiceLabel) {
    onGameScreen(40, 0, [&](const Family&, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        // Header height with puzzle 1001's picture, compared below with 1003's.
        const double withPicture = screen->tableHeaderView()->frame().height();
        // Choosing an answer lets the next button move on without the skip offer.
        chooseAnswer(app, *screen, true);
        app.tap(screen->nextBtn());
        app.settle();
        EXPECT_EQ(screen->index(), 1);
        EXPECT_FALSE(screen->lastBtn()->isHidden());
        EXPECT_FALSE(screen->nextBtn()->isHidden());
        chooseAnswer(app, *screen, true);
        app.tap(screen->nextBtn());
        app.settle();
        // Two moves reach 1003, which has no picture.
        ASSERT_EQ(screen->puzzleObj()->puzzleId, "1003");
        EXPECT_TRUE(screen->puzzleImageFrame()->isHidden());
        EXPECT_EQ(screen->puzzleImageViewHeight()->constant(), 0);
        auto header = screen->tableHeaderView();
        auto choose = screen->chooseLabel();
        // The header ends 20 below the choice label and is exactly 100 shorter than with the
        // picture, the frame's height.
        EXPECT_DOUBLE_EQ(header->frame().height(), KpSize::bottom(*choose) + 20);
        EXPECT_DOUBLE_EQ(withPicture - header->frame().height(), 100);
        EXPECT_EQ(screen->myTableView()->tableHeaderView(), header);
        EXPECT_GE(choose->frame().y(), KpSize::bottom(*screen->puzzleLabel()));
    });
}

TEST(GameDisplayTest, ViewModeShowsTheOnePuzzleWithoutMovingOrSwipes) {
    onGameScreen(40, 1, [&](const Family& family, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        // The third puzzle of category 2, marked favourite only in memory, then passed straight to
        // the family's route with no category id.
        auto favourite = screen->puzzlesArray()[2];
        favourite->isCollect = true;
        app.tap(screen->backBtn());
        app.settle();
        const auto before = pageRequests(app);
        if (family.device == "tablet")
            goToVC::sharedInstance().goToGampPlayDWithCategoryId("", favourite);
        else
            goToVC::sharedInstance().goToGamePlayVCWithCategoryId("", favourite);
        app.settle();
        screen = app.top<GamePlayScreen>();
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->isViewMode());
        EXPECT_EQ(screen->puzzleObj(), favourite);
        EXPECT_EQ(screen->titleLabel()->text(), "查看题目");
        EXPECT_TRUE(screen->personCenterBtn()->isHidden());
        EXPECT_TRUE(screen->lastBtn()->isHidden());
        EXPECT_TRUE(screen->nextBtn()->isHidden());
        // No swipes, since there is no other puzzle to move to.
        EXPECT_TRUE(screen->tableHeaderView()->gestureRecognizers().empty());
        EXPECT_TRUE(screen->collectBtn()->isSelected());
        // View mode loads no page: an empty array and no request.
        EXPECT_TRUE(screen->puzzlesArray().empty());
        EXPECT_EQ(pageRequests(app), before);
    });
}

// The button shows the bundle's icon: its pixels, drawn `factor` times its phone size.
void expectIcon(const std::shared_ptr<ui::Image>& shown, const std::string& name, double factor) {
    auto icon = ui::Image::named(name);
    // Same bytes as the bundle image while the width is factor times its width, so only the drawn
    // size differs; a failed ASSERT returns from this helper only.
    ASSERT_TRUE(shown && icon) << name;
    ASSERT_EQ(shown->byteSize(), icon->byteSize()) << name;
    EXPECT_DOUBLE_EQ(shown->width(), icon->width() * factor) << name;
    EXPECT_TRUE(std::equal(icon->data(), icon->data() + icon->byteSize(), shown->data())) << name;
}

TEST(GameDisplayTest, AStoredRightAnswerShowsItsResultAndTakesNoTouches) {
    onGameScreen(40, 1, [&](const Family& family, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        app.tap(screen->backBtn());
        app.settle();
        // Type 1 (right) recorded for 22001, category 2's puzzle 2001, while the screen is closed,
        // so reopening reads it back.
        HistoryObjManager::sharedInstance().recordSubmission("22001", 1);
        screen = openCategory(app, 1);
        ASSERT_TRUE(screen);
        auto answer = screen->answerBtn();
        EXPECT_EQ(answer->titleForState(ui::ControlState::Normal), "答对了");
        // The tablet's icons grow with its buttons and titles.
        const double iconFactor = family.device == "tablet" ? 1.5 : 1;
        expectIcon(answer->imageForState(ui::ControlState::Normal), "happy.png", iconFactor);
        expectIcon(screen->tipsBtn()->imageForState(ui::ControlState::Normal), "game_tips.png", iconFactor);
        EXPECT_FALSE(answer->isUserInteractionEnabled());
        EXPECT_EQ(screen->nextBtn()->titleForState(ui::ControlState::Normal), "下一题");
        // A stored answer leaves no selection and every cell white.
        EXPECT_FALSE(screen->selectedIndexPath());
        for (int row = 0; row < screen->myTableView()->numberOfRowsInSection(0); ++row)
            EXPECT_EQ(answerCell(app, *screen, row)->bgView()->backgroundColor(), ui::Color::white());
    });
}

TEST(GameDisplayTest, RowTapsMoveTheGreyHighlightAndSetTheChoiceInMemoryOnly) {
    onGameScreen(40, 1, [&](const Family&, AppHarness& app, std::shared_ptr<GamePlayScreen> screen) {
        auto puzzle = screen->puzzleObj();
        ASSERT_GE(puzzle->answersArray.size(), 2u);
        const auto grey = GamePlayScreen::highlightColor();
        // Cleared so only this test's taps can add sounds.
        app.clearSounds();

        ASSERT_TRUE(app.tap(answerCell(app, *screen, 0)));
        EXPECT_EQ(answerCell(app, *screen, 0)->bgView()->backgroundColor(), grey);
        // The tap alone sets the in-memory type: 1 if the tapped answer is correct, 2 if not.
        EXPECT_EQ(puzzle->type, puzzle->answersArray[0]->isCorrect ? 1 : 2);
        ASSERT_TRUE(app.tap(answerCell(app, *screen, 1)));
        EXPECT_EQ(answerCell(app, *screen, 0)->bgView()->backgroundColor(), ui::Color::white());
        EXPECT_EQ(answerCell(app, *screen, 1)->bgView()->backgroundColor(), grey);
        EXPECT_EQ(puzzle->type, puzzle->answersArray[1]->isCorrect ? 1 : 2);
        // Section 0, row 1.
        EXPECT_EQ(screen->selectedIndexPath(), ui::IndexPath(0, 1));

        // Nothing stored, no sound, the answer button unchanged.
        EXPECT_EQ(storedRow(app, "2", puzzle->puzzleId)["type"].description(), "");
        EXPECT_EQ(app.playedSounds(), std::vector<std::string>{});
        EXPECT_EQ(screen->answerBtn()->titleForState(ui::ControlState::Normal), "提交答案");
        // A recycled cell is coloured from the selection.
        screen->myTableView()->reloadData();
        EXPECT_EQ(answerCell(app, *screen, 1)->bgView()->backgroundColor(), grey);
    });
}

// Drawn as a player sees it: with a picture, and a long question with six answers; the pictures
// are kept in the build's artifacts.
// On the 3.5-inch phone the header leaves room for the answers: under a picture the first row
// shows whole within the list, under a two-line question the third does.
TEST(GameDisplayTest, AShortPhoneShowsAnswerRowsWithoutScrolling) {
    auto data = testsupport::smallPuzzleData();
    // Category 2's first question, long enough to take two lines on this phone.
    data.puzzles[2][0]["title"] = "蜗牛从北京爬到上海要整整一年。要是它坐上了高铁，大约要多久？";
    AppHarness app(withData("phone4s", data));
    launchWithCoins(app, 40);
    struct Case {
        int item;
        int row;
    } cases[] = {{0, 0}, {1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        auto screen = openCategory(app, c.item);
        ASSERT_TRUE(screen);
        app.settle(1);
        auto table = screen->myTableView();
        ASSERT_GT(table->numberOfRowsInSection(0), c.row);
        EXPECT_EQ(screen->puzzleObj()->imageSrc.empty(), c.item != 0);
        // 40 for the two-line question; 0 sets no bound for item 0.
        EXPECT_GE(screen->puzzleLabel()->frame().height(), c.item == 1 ? 40 : 0) << "the question takes two lines";
        // The row's bottom inside the table's height means it shows without scrolling.
        EXPECT_LE(table->rectForRowAtIndexPath(ui::IndexPath::forRow(c.row)).maxY(), table->bounds().height());
        // Back to home so the next case opens from there.
        app.tap(screen->backBtn());
        app.settle();
    }
}

TEST(GameDisplayTest, DrawsTheHeaderTheAnswersAndTheButtons) {
    auto data = testsupport::smallPuzzleData();
    auto& first = data.puzzles[2][0];
    first["title"] = "一个人从二十层楼的窗户跳了出去，却一点伤也没有，既没有降落伞也没有安全网，楼下也没有水池和草地。这是为什么？";
    nlohmann::json six = nlohmann::json::array();
    const char* answers[] = {"他跳进了屋里", "他会飞", "他运气好", "楼下有床垫", "他是超人", "这是梦"};
    for (int i = 0; i < 6; ++i)
        six.push_back({{"id", 20010 + i}, {"puzzle_id", 2001}, {"answer", answers[i]}, {"correct", i == 0 ? 1 : 0}});
    first["answers"] = six;
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(withData(family.device, data));
        launchWithCoins(app, 40);
        auto screen = openCategory(app, 0);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(app.pumpUntil([&] { return screen->puzzleImageView()->image() != nullptr; }));
        app.settle(1);
        EXPECT_TRUE(app.screenshot(AppHarness::artifactPath("game-" + family.device + "-picture")));
        // Leaving out what is covered changes no pixel, with a dialog over the screen neither.
        EXPECT_EQ(testsupport::differenceWhenSkippingCovered(*app.window(), "skip-game-" + family.device), "");
        // With no answer chosen, the answer button brings up a dialog, dismissed by its button
        // before leaving.
        ASSERT_TRUE(app.tap(screen->answerBtn()));
        app.settle();
        EXPECT_EQ(testsupport::differenceWhenSkippingCovered(*app.window(), "skip-game-dialog-" + family.device), "");
        ASSERT_TRUE(app.pressButton("我知道了"));
        app.settle();
        app.tap(screen->backBtn());
        app.settle();
        screen = openCategory(app, 1);
        ASSERT_TRUE(screen);
        ASSERT_EQ(screen->myTableView()->numberOfRowsInSection(0), 6);
        // Row 1 selected so the picture shows the grey highlight.
        app.tap(answerCell(app, *screen, 1));
        EXPECT_TRUE(app.screenshot(AppHarness::artifactPath("game-" + family.device + "-six-answers")));

        // Nothing of the header runs into the buttons, and the question's label holds its text.
        auto question = screen->puzzleLabel();
        // The label must be within half a point of the height its text needs at its width, so no
        // line is cut.
        EXPECT_GE(question->frame().height(), question->sizeThatFits({question->frame().width(), 1e9}).height - 0.5);
        // Converted to window coordinates by passing nullptr, like the buttons and the info label.
        const ui::Rect table = screen->myTableView()->convertRectTo(screen->myTableView()->bounds(), nullptr);
        for (const auto& button : {screen->lastBtn(), screen->answerBtn(), screen->nextBtn(), screen->tipsBtn()}) {
            const ui::Rect r = button->convertRectTo(button->bounds(), nullptr);
            EXPECT_GE(r.minY(), table.maxY());
        }
        const ui::Rect info = screen->infoLabel()->convertRectTo(screen->infoLabel()->bounds(), nullptr);
        // The info label ends above the banner and is wide enough for its text on one line.
        EXPECT_LE(info.maxY(), screen->bannerView()->frame().minY());
        EXPECT_LE(screen->infoLabel()->sizeThatFits({1e9, 1e9}).width, info.width());
    }
}


// On the narrowest phone and the largest screens alike, the six buttons sit side by side without
// covering one another, and each holds its icon and title.
TEST(GameDisplayTest, TheButtonsFitSideBySideOnEveryDevice) {
    // From the narrowest phone to the largest tablet.
    for (const std::string device : {"phone4s", "phone", "phone6p", "tablet", "tablet7"}) {
        SCOPED_TRACE(device);
        AppHarness app(AppHarness::notLaunched(device));
        launchWithCoins(app, 40);
        auto screen = openCategory(app, 1);
        ASSERT_TRUE(screen);
        const std::vector<std::vector<std::shared_ptr<ui::Button>>> rows = {
            {screen->lastBtn(), screen->answerBtn(), screen->nextBtn()},
            {screen->tipsBtn(), screen->helpBtn(), screen->collectBtn()}};
        const double screenWidth = ui::Screen::main().bounds().width();
        for (const auto& row : rows) {
            // The previous button's right edge; each button must start at or after it, so any
            // overlap fails.
            double right = 0;
            for (const auto& button : row) {
                const ui::Rect r = button->convertRectTo(button->bounds(), nullptr);
                EXPECT_GE(r.minX(), right) << button->currentTitle() << " covers the button before it";
                EXPECT_LE(r.maxX(), screenWidth);
                right = r.maxX();
                const auto image = button->currentImage();
                // A 40-point title and a 20-point icon need a button at least 60 wide; a button
                // without image counts its title only.
                const double content = ui::textSize(button->currentTitle(), button->titleLabel()->font()).width +
                                       (image ? image->width() : 0);
                EXPECT_LE(content, r.width()) << button->currentTitle() << " does not fit its button";
            }
        }
    }
}

}  // namespace
