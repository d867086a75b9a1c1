// The analysis screen on phone and tablet: the header that grows with the analysis text, the row
// with the puzzle (picture area, difficulty, answers), its height from the template cell, the
// share without points, and going back.
#include <gtest/gtest.h>

#include "Src/Tool/MHandle.h"
#include "data/UserDataBasic.h"
#include "screens/analysis/ShowTipsScreen.h"
#include "screens/analysis/TipsCell.h"
#include "screens/bigpic/ShowBigPicVC.h"
#include "screens/goToVC.h"
#include "social/ShareView.h"
#include "network/AFGetData.h"
#include "support/AppHarness.h"
#include "support/UiTestSupport.h"
#include "ui/Device.h"
#include "views/KpSize.h"

namespace {

using testsupport::AppHarness;

// Each test runs once per family: `device` names the harness device, and `tablet` selects the
// tablet route and screen.
const auto& kFamilies = testsupport::kPhoneAndTablet;

// Builds a puzzle with id "1001", difficulty 3 and `answers` answers, of which only the first is
// correct. An empty imageSrc means no picture, and the share URL below is built from this id.
std::shared_ptr<PuzzleObj> makePuzzle(const std::string& imageSrc, int answers,
                                      std::string analysis = "水越洗越脏：洗东西的是水。") {
    auto p = std::make_shared<PuzzleObj>();
    p->puzzleId = "1001";
    p->categoryId = "1";
    p->categoryName = "脑筋急转弯";
    p->difficult = 3;
    p->title = "什么东西越洗越脏？";
    p->analysis = std::move(analysis);
    p->imageSrc = imageSrc;
    for (int i = 0; i < answers; ++i) {
        auto a = std::make_shared<answerObj>();
        a->answer = "答案 " + std::to_string(i + 1);
        a->isCorrect = i == 0;
        p->answersArray.push_back(a);
    }
    return p;
}

std::shared_ptr<ShowTipsScreen> openAnalysis(AppHarness& app, bool tablet, std::shared_ptr<PuzzleObj> puzzle) {
    // The tablet has its own route, which opens the ShowTipsD subclass; either way the analysis
    // screen is on top after settle.
    if (tablet)
        goToVC::sharedInstance().goToShowTipsDWithPuzzleObj(std::move(puzzle));
    else
        goToVC::sharedInstance().goToShowTipsWithPuzzleObj(std::move(puzzle));
    app.settle();
    return app.top<ShowTipsScreen>();
}

// The table has a single row, at index 0; the result is null if that row is not a TipsCell.
std::shared_ptr<TipsCell> row(AppHarness& app, ShowTipsScreen& screen) {
    return std::dynamic_pointer_cast<TipsCell>(app.rowAt(*screen.myTableView(), 0));
}

// The row height as laid out by the table, not as the cell measures itself.
double rowHeight(ShowTipsScreen& screen) { return screen.myTableView()->rectForRowAtIndexPath({0, 0}).height(); }

TEST(AnalysisTest, HeaderGrowsWithTheTextAndKeepsTheShareButton20PointsAboveItsBottom) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::launchedOn(family.device));
        // The launch's requests finish before any screen is opened.
        app.waitForNetwork();
        auto shortOne = openAnalysis(app, family.tablet, makePuzzle("", 2));
        ASSERT_TRUE(shortOne);
        // Only the tablet route gives a ShowTipsD.
        EXPECT_EQ(family.tablet, std::dynamic_pointer_cast<ShowTipsD>(shortOne) != nullptr);
        EXPECT_EQ(shortOne->tipsLabel()->text(), "水越洗越脏：洗东西的是水。");
        EXPECT_DOUBLE_EQ(shortOne->tipsBgView()->layer().cornerRadius(), 5);
        EXPECT_DOUBLE_EQ(shortOne->shareBtn()->layer().cornerRadius(), 5);
        EXPECT_EQ(shortOne->titleLabel()->font(), ui::Font("迷你简卡通", 19));
        EXPECT_EQ(shortOne->shareBtn()->titleLabel()->font(), ui::Font("迷你简卡通", 15));
        if (family.tablet) {
            EXPECT_EQ(std::static_pointer_cast<ShowTipsD>(shortOne)->backBtn()->titleLabel()->font(),
                      ui::Font("迷你简卡通", 16));
        }
        auto header = shortOne->myTableView()->tableHeaderView();
        ASSERT_EQ(header, shortOne->tableHeaderView());
        // The header ends 20 points below the share button, so its height follows the text through
        // the button's position.
        EXPECT_DOUBLE_EQ(header->frame().height(), KpSize::bottom(*shortOne->shareBtn()) + 20);
        EXPECT_DOUBLE_EQ(header->frame().width(), ui::Screen::main().bounds().width());
        const double shortHeight = header->frame().height();

        std::string longText;
        // Thirty copies of the sentence make a text several lines long, enough to raise the header
        // by more than 40 points.
        for (int i = 0; i < 30; ++i) longText += "这道题的圈套在于字面意思。";
        auto longOne = openAnalysis(app, family.tablet, makePuzzle("", 2, longText));
        auto longHeader = longOne->myTableView()->tableHeaderView();
        EXPECT_GT(longHeader->frame().height(), shortHeight + 40);
        EXPECT_DOUBLE_EQ(longHeader->frame().height(), KpSize::bottom(*longOne->shareBtn()) + 20);
        // The button stays below the text's background, so long text pushes it down instead of
        // overlapping it.
        EXPECT_GE(longOne->shareBtn()->frame().y(), KpSize::bottom(*longOne->tipsBgView()));
        // The row starts below the header.
        EXPECT_DOUBLE_EQ(longOne->myTableView()->rectForRowAtIndexPath({0, 0}).y(), longHeader->frame().height());
    }
}

TEST(AnalysisTest, RowShowsThePuzzleAndItsHeightFollowsPictureAndAnswers) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::launchedOn(family.device));
        app.waitForNetwork();
        // The picture's address comes from the local server fixture.
        const std::string picture = app.serverFixture().url("/images/puzzle/1001.png");

        auto plain = openAnalysis(app, family.tablet, makePuzzle("", 2));
        auto cell = row(app, *plain);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->reuseIdentifier(), "TipsIdentifier");
        EXPECT_EQ(cell->titleLabel()->text(), "脑筋急转弯");
        EXPECT_EQ(cell->difficultLabel()->text(), "难度3");
        EXPECT_EQ(cell->puzzleLabel()->text(), "什么东西越洗越脏？");
        EXPECT_DOUBLE_EQ(cell->bgView()->layer().cornerRadius(), 5);
        // Without a picture, the picture area is hidden and its height constraint is 0, so it
        // takes no room.
        EXPECT_TRUE(cell->puzzleImageBgView()->isHidden());
        EXPECT_DOUBLE_EQ(cell->puzzleImageBgView()->frame().height(), 0);
        EXPECT_DOUBLE_EQ(cell->puzzleImageViewBgViewHeight()->constant(), 0);
        // The answers follow the question directly.
        EXPECT_LE(cell->answerView()->convertPointTo({0, 0}, cell.get()).y - KpSize::bottom(*cell->bgView()), 20);
        const double plainHeight = rowHeight(*plain);
        // The table's row height equals the cell's fitting height at the table's width, that is,
        // the height the template cell measures.
        EXPECT_DOUBLE_EQ(plainHeight, cell->fittingHeight(plain->myTableView()->bounds().width()));

        auto withPicture = openAnalysis(app, family.tablet, makePuzzle(picture, 2));
        auto pictured = row(app, *withPicture);
        EXPECT_FALSE(pictured->puzzleImageBgView()->isHidden());
        EXPECT_DOUBLE_EQ(pictured->puzzleImageBgView()->frame().height(), 100);
        // A picture adds exactly its 100-point area to the row.
        EXPECT_DOUBLE_EQ(rowHeight(*withPicture), plainHeight + 100);
        // The picture arrives from the server after layout, so the test waits for it.
        EXPECT_TRUE(app.pumpUntil([&] { return pictured->puzzleImageView()->image() != nullptr; }));

        auto fourAnswers = openAnalysis(app, family.tablet, makePuzzle("", 4));
        // The answer area is expected to be 0, 30, 70 and 150 points for 0, 1, 2 and 4 answers (40
        // per answer less 10, or 0 for none). Four answers therefore add 80 over two.
        EXPECT_DOUBLE_EQ(rowHeight(*fourAnswers), plainHeight + 80) << "70 for two answers, 150 for four";

        auto noAnswers = openAnalysis(app, family.tablet, makePuzzle("", 0));
        auto empty = row(app, *noAnswers);
        EXPECT_TRUE(empty->answerView()->subviews().empty());
        EXPECT_FLOAT_EQ(empty->answerView()->getHeight(), 0);
        EXPECT_DOUBLE_EQ(empty->multiAnswerViewHeight()->constant(), 0);
        // With no answers, the 70 points of two answers are removed.
        EXPECT_DOUBLE_EQ(rowHeight(*noAnswers), plainHeight - 70);

        // The phone keeps the row's height, the tablet measures on every question.
        EXPECT_EQ(noAnswers->heightCalculator().cachedHeightCount(), family.tablet ? 0u : 1u);
    }
}

// Drawn as a person sees it; the pictures are kept in the build's artifacts.
TEST(AnalysisTest, DrawsTheHeaderTheRowAndTheBanner) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::launchedOn(family.device));
        app.waitForNetwork();
        auto screen = openAnalysis(app, family.tablet,
                                   makePuzzle(app.serverFixture().url("/images/puzzle/1001.png"), 3,
                                              "洗东西要用水，东西洗干净了，水却变脏了。所以越洗越脏的是水。"));
        auto cell = row(app, *screen);
        // The test waits for the picture so that the screenshot and the pixel checks include it.
        ASSERT_TRUE(app.pumpUntil([&] { return cell->puzzleImageView()->image() != nullptr; }));
        app.settle(1);
        // The screenshot is saved once per device; the test only checks that it was written.
        EXPECT_TRUE(app.screenshot(AppHarness::artifactPath("analysis-" + family.device)));
        // Each part shows in the window's picture: leaving it out changes the pixels it covers.
        auto& window = *app.window();
        struct Part {
            const char* name;
            std::shared_ptr<ui::View> view;
        } parts[] = {
            {"the analysis text", screen->tipsLabel()},
            {"the share button", screen->shareBtn()},
            {"the question", cell->puzzleLabel()},
            {"the difficulty", cell->difficultLabel()},
            {"the picture", cell->puzzleImageView()},
            {"the answers", cell->answerView()},
            {"the banner", screen->bannerView()},
        };
        for (const auto& part : parts) {
            ASSERT_TRUE(part.view) << part.name;
            EXPECT_TRUE(app.isOnScreen(*part.view)) << part.name;
            // More than 50 window pixels must depend on each view, so a hidden, empty or fully
            // covered part fails.
            EXPECT_GT(testsupport::pixelsShownBy(window, *part.view), 50u) << part.name;
        }
        EXPECT_EQ(screen->tipsLabel()->text(), "洗东西要用水，东西洗干净了，水却变脏了。所以越洗越脏的是水。");
        EXPECT_EQ(cell->puzzleLabel()->text(), "什么东西越洗越脏？");
        EXPECT_EQ(cell->answerView()->subviews().size(), 3u);
    }
}

TEST(AnalysisTest, AnswerButtonsTouchAndConfiguringTwiceLeavesOnePerAnswer) {
    AppHarness app;
    auto screen = openAnalysis(app, false, makePuzzle("", 3));
    auto cell = row(app, *screen);
    ASSERT_TRUE(cell);
    // The cell is configured with 3 answers and then 4. The buttons must be replaced, not added,
    // so 4 remain rather than 10.
    cell->configCellWithObj(makePuzzle("", 3));
    cell->configCellWithObj(makePuzzle("", 4));
    auto answers = cell->answerView();
    ASSERT_EQ(answers->subviews().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The subviews follow the answer order, and each button's tag is its index.
        auto button = std::dynamic_pointer_cast<ui::Button>(answers->subviews()[std::size_t(i)]);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->tag(), i);
        // Each button is inset 20 points on each side (screen width less 40) and placed 30 points
        // below the previous one.
        EXPECT_EQ(button->frame(), ui::Rect(20, 30.0 * i, ui::Screen::main().bounds().width() - 40, 30));
        EXPECT_EQ(button->currentTitle(), "答案 " + std::to_string(i + 1));
        EXPECT_EQ(button->titleLabel()->font(), ui::Font::system(12));
        EXPECT_EQ(button->contentHorizontalAlignment(), ui::ContentHorizontalAlignment::Left);
        // With no target actions, a tap on an answer does nothing.
        EXPECT_TRUE(button->targetActions().empty()) << "they only show the answers";
    }
    EXPECT_FLOAT_EQ(answers->getHeight(), 150);
    EXPECT_DOUBLE_EQ(cell->multiAnswerViewHeight()->constant(), 150);
    // Going down to one answer removes the extra buttons and shrinks the area to 30.
    cell->configCellWithObj(makePuzzle("", 1));
    EXPECT_EQ(answers->subviews().size(), 1u);
    EXPECT_FLOAT_EQ(answers->getHeight(), 30);
}

TEST(AnalysisTest, ShareCarriesThePuzzlesPageAndGivesNoPoints) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::launchedOn(family.device));
        app.waitForNetwork();
        auto screen = openAnalysis(app, family.tablet, makePuzzle("", 2));
        // The coins before sharing; neither outcome may change them.
        const auto coins = app.app()->hasHowManyCoin();
        ASSERT_TRUE(app.tap(screen->shareBtn()));
        app.settle();
        auto sheet = MHandle::sharedInstance().shareView();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->parentVC(), app.rootNav()) << "over the root navigation";
        const auto& info = sheet->shareInfoObj();
        EXPECT_EQ(info.shareTitle, "Mazzolin");
        EXPECT_EQ(info.shareContent, "什么东西越洗越脏？");
        // The share link is the server's page for puzzle 1001 with app=200.
        EXPECT_EQ(info.shareUrl, app.serverFixture().url("/quorbel/puzzle/show/1001/?app=200"));
        EXPECT_TRUE(info.shareSinaTitle.empty());
        EXPECT_TRUE(info.shareImageUrl.empty());

        // A sent share: "分享成功", and no points.
        ASSERT_TRUE(app.tap(app.cellAt(*sheet->myCollectionView(), 0)));
        ASSERT_TRUE(app.pressButton("发送"));
        // drain runs the queued callbacks, so the result toast is already set.
        app.drain();
        EXPECT_EQ(app.toastMessage(), "分享成功");
        EXPECT_EQ(app.app()->hasHowManyCoin(), coins);
        app.settle();
        // After a sent share, the sheet has removed itself from the view tree.
        EXPECT_FALSE(sheet->superview());

        // A cancelled one: "分享失败".
        ASSERT_TRUE(app.tap(screen->shareBtn()));
        app.settle();
        sheet = MHandle::sharedInstance().shareView();
        // Channel 3 followed by cancel gives a failed share, which also leaves the stored coins
        // unchanged.
        ASSERT_TRUE(app.tap(app.cellAt(*sheet->myCollectionView(), 3)));
        ASSERT_TRUE(app.pressButton("取消"));
        app.drain();
        EXPECT_EQ(app.toastMessage(), "分享失败");
        EXPECT_EQ(app.app()->hasHowManyCoin(), coins);
        EXPECT_EQ(app.defaultsValue(UDKey::HasHowManyCoins).asInt(), coins);
    }
}

TEST(AnalysisTest, BackCancelsRequestsAndPops) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::launchedOn(family.device));
        app.waitForNetwork();
        const auto depth = app.stackDepth();
        auto screen = openAnalysis(app, family.tablet, makePuzzle("", 2));
        ASSERT_EQ(app.stackDepth(), depth + 1);
        // The category list is slowed, so the request below is still outstanding when back is
        // tapped.
        app.server().setFault(puzzleserver::Endpoint::CategoryList, {puzzleserver::FaultKind::Slow, 2});
        std::optional<bool> succeeded;
        AFGetData::sharedInstance().startGet(app.serverFixture().url("/v1/quorbel/category/list"), true,
                                             [&](const foundation::Value&, bool success) { succeeded = success; });
        // The back control is found by its goBack action inside the top bar's content view.
        ASSERT_TRUE(app.tap(app.controlWithAction("goBack", screen->navTopContentView().get())));
        app.settle();
        // The callback must arrive within the time limit and report failure, so going back cancels
        // the request rather than waiting for it.
        EXPECT_TRUE(app.pumpUntil([&] { return succeeded.has_value(); }, 1));
        EXPECT_EQ(succeeded, false) << "the outstanding request was cancelled";
        // The screen is popped back to the starting depth.
        EXPECT_EQ(app.stackDepth(), depth);
    }
}

// The picture viewer opened from the analysis row: modal over the same stack, no top bar or
// banner, closed by a tap before the picture has arrived.
TEST(PictureViewerTest, OpensFromTheAnalysisRowAndClosesOnATapBeforeThePictureArrives) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::launchedOn(family.device));
        app.waitForNetwork();
        // A picture slow to come: the viewer is closed before it arrives.
        app.server().setFault(puzzleserver::Endpoint::Picture, {puzzleserver::FaultKind::Slow, 0.5});
        const std::string picture = app.serverFixture().url("/images/puzzle/1002.jpg");
        auto screen = openAnalysis(app, family.tablet, makePuzzle(picture, 2));
        auto cell = row(app, *screen);
        ASSERT_TRUE(cell);
        const auto depth = app.stackDepth();

        // A tap on the row's picture opens the viewer.
        ASSERT_TRUE(app.tap(cell->puzzleImageView()));
        app.settle();
        auto viewer = std::dynamic_pointer_cast<ShowBigPicVC>(app.visibleController());
        ASSERT_TRUE(viewer);
        EXPECT_EQ(viewer->imageSrc(), picture);
        EXPECT_EQ(app.stackDepth(), depth) << "presented, not pushed";
        EXPECT_EQ(app.topScreen(), screen);
        EXPECT_FALSE(viewer->bannerView()->superview()) << "no banner";
        EXPECT_FALSE(viewer->navTopView()->superview()) << "no top bar";

        // A tap anywhere on the viewer's view closes it.
        ASSERT_TRUE(app.tap(viewer->view()));
        app.settle();
        EXPECT_EQ(app.visibleController(), screen);
        // The viewer has been dismissed, so nothing is presenting it any more.
        EXPECT_FALSE(viewer->presentingViewController());
        // The picture arriving later changes nothing on screen.
        app.pumpUntil([&] { return viewer->bigImageView()->image() != nullptr; }, 2);
        app.settle();
        EXPECT_EQ(app.visibleController(), screen);
        EXPECT_EQ(app.stackDepth(), depth);
    }
}

}  // namespace
