// The home screen on phone and tablet: the grid of the server's categories in the server's
// order, the copy kept in user defaults and the fallback to it, the tiles, the top bar and the
// banner, and the tablet's back button.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/UserDataBasic.h"
#include "foundation/Log.h"
#include "render/Renderer.h"
#include "screens/BaseViewController.h"
#include "screens/home/CategoryCell.h"
#include "screens/home/CategoryCellD.h"
#include "screens/home/HomeD.h"
#include "screens/home/HomeScreen.h"
#include "screens/home/HomeViewController.h"
#include "support/AppHarness.h"
#include "support/UiTestSupport.h"
#include "views/CustomPopView.h"
#include "views/PopManager.h"

namespace {

using foundation::Value;
using puzzleserver::Endpoint;
using puzzleserver::FaultKind;
using testsupport::AppHarness;

// The toast text shown when the category request fails; the failure tests compare the toast with
// it and look up its label by this exact text.
constexpr const char* kNetworkToast = "请检查网络设置";

// One device family's expectations for the home tiles: the device name handed to the harness, the
// reuse identifier its cells must carry, and the point size of the name font.
struct Family {
    std::string device;
    std::string reuseIdentifier;
    double nameFontSize;
};

// Phone tiles must not be CategoryCellD and tablet tiles must be; the tablet's name font is twice
// the phone's size.
const Family kFamilies[] = {{"phone", "CategoryIdentifier", 14}, {"tablet", "CategoryDIdentifier", 28}};

// The small fixture's categories in an order that no sort gives: 3, 1, 2.
puzzleserver::PuzzleData shuffledData() {
    auto data = testsupport::smallPuzzleData();
    auto& list = data.categories;
    // The three records are copied into a new array before the assignment, so the list is never
    // read while it is being replaced; the result sends the fixture's third category first.
    nlohmann::json reordered = nlohmann::json::array({list[2], list[0], list[1]});
    list = reordered;
    return data;
}

// By default the app gets the shuffled fixture and launches at construction; a test that must set
// a server fault before the first request passes launch = false and calls launch() itself.
AppHarness::Options options(const std::string& device, puzzleserver::PuzzleData data = shuffledData(),
                            bool launch = true) {
    AppHarness::Options o;
    o.device = device;
    o.data = std::move(data);
    o.launch = launch;
    return o;
}

// Pumps until the first `count` tiles of the grid show their logos.
bool logosArrive(AppHarness& app, ui::CollectionView& grid, int count) {
    // The predicate fails while any of the first count cells is missing or has no image yet, so
    // one slow logo holds up the whole wait.
    return app.pumpUntil([&] {
        for (int i = 0; i < count; ++i) {
            // A cell that is missing or not a CategoryCell casts to null, which counts as a logo
            // not yet arrived.
            auto cell = std::dynamic_pointer_cast<CategoryCell>(app.cellAt(grid, i));
            if (!cell || !cell->logoImageView()->image()) return false;
        }
        return true;
    });
}

// The home screen once its categories are in and its first `count` logos have faded in; null
// when either does not come.
std::shared_ptr<HomeScreen> homeWithLogos(AppHarness& app, int count) {
    // The category request must end first, so the grid has items before logos are looked for.
    if (!app.waitForNetwork()) return nullptr;
    auto home = app.top<HomeScreen>();
    if (!home || !logosArrive(app, *home->myCollectionView(), count)) return nullptr;
    app.settle(1);  // the logos' fade-in
    return home;
}

std::vector<std::string> names(const HomeScreen& home) {
    std::vector<std::string> out;
    // Reads the screen's parsed model rather than the cells, so a test can tell what was parsed
    // apart from what was drawn.
    for (const auto& category : home.categoryArray()) out.push_back(category->name);
    return out;
}

// The names the grid's cells show, item by item.
std::vector<std::string> gridNames(AppHarness& app, HomeScreen& home) {
    std::vector<std::string> out;
    auto grid = home.myCollectionView();
    // Every item of section 0 gets an entry, and a missing cell records "<no cell>", so the
    // comparison fails at the right position instead of coming up short.
    for (int i = 0; i < grid->numberOfItemsInSection(0); ++i) {
        auto cell = std::dynamic_pointer_cast<CategoryCell>(app.cellAt(*grid, i));
        out.push_back(cell ? cell->nameLabel()->text() : "<no cell>");
    }
    return out;
}

// The fixture's names in the order shuffledData() sends them; the screen must keep this order, so
// sorting by id or by name would fail the tests.
const std::vector<std::string> kServerOrder{"空的分类", "脑筋急转弯", "谜语"};

TEST(HomeTest, GridShowsTheServersCategoriesInItsOrderAndKeepsTheAnswer) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        // Not launched yet, so the slow fault is in place before the first category request goes
        // out.
        AppHarness app(options(family.device, shuffledData(), false));
        // Delays the category answer by 0.2, long enough to see the grid empty right after launch.
        app.server().setFault(Endpoint::CategoryList, {FaultKind::Slow, 0.2});
        app.launch();
        auto home = app.top<HomeScreen>();
        ASSERT_TRUE(home);
        EXPECT_EQ(home->myCollectionView()->numberOfItemsInSection(0), 0) << "empty until the answer";
        ASSERT_TRUE(app.waitForNetwork());

        EXPECT_EQ(names(*home), kServerOrder);
        EXPECT_EQ(gridNames(app, *home), kServerOrder);
        EXPECT_EQ(app.toastMessage(), "");

        // The answer as the server gave it is kept for the next launch without network.
        const auto answer = Value::fromJson(nlohmann::json{{"records", shuffledData().categories}}.dump());
        EXPECT_EQ(app.defaultsValue(UDKey::CategoryData), *answer);

        // Tiles of the family: their cell class, reuse identifier, a round background, the name
        // in the cartoon font.
        auto grid = home->myCollectionView();
        for (int i = 0; i < 3; ++i) {
            auto cell = std::dynamic_pointer_cast<CategoryCell>(app.cellAt(*grid, i));
            ASSERT_TRUE(cell);
            // The check runs both ways: a phone cell that was a CategoryCellD fails as well.
            EXPECT_EQ(family.device == "tablet", std::dynamic_pointer_cast<CategoryCellD>(cell) != nullptr);
            EXPECT_EQ(cell->reuseIdentifier(), family.reuseIdentifier);
            EXPECT_EQ(cell->nameLabel()->font(), ui::Font("迷你简卡通", family.nameFontSize));
            auto background = cell->cellBgView();
            // A corner radius of half the width makes a square background a circle, and
            // masksToBounds clips the logo to it.
            EXPECT_DOUBLE_EQ(background->layer().cornerRadius(), background->frame().width() / 2);
            EXPECT_TRUE(background->layer().masksToBounds());
        }
        // Each logo arrives from the picture host.
        EXPECT_TRUE(logosArrive(app, *grid, 3));
        // Exactly one picture request per tile: a logo fetched twice, or a tile never fetched,
        // changes the count.
        EXPECT_EQ(app.server().requestCount(Endpoint::Picture), 3u);
    }
}

// Drawn as a person sees it, with the logos in; the pictures are kept in the build's artifacts.
TEST(HomeTest, DrawsTheTopBarTheTilesAndTheBanner) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(options(family.device));
        auto home = homeWithLogos(app, 3);
        ASSERT_NE(home, nullptr);
        auto grid = home->myCollectionView();
        EXPECT_TRUE(app.screenshot(AppHarness::artifactPath("home-" + family.device)));

        render::Renderer renderer;
        auto surface = renderer.render(*app.window());
        // A layout point times the scale gives the surface pixel; at scale 2 the point (55, 50) is
        // read at pixel (110, 100).
        const double scale = renderer.scale();
        auto at = [&](ui::Point p) { return surface->pixel(int(p.x * scale), int(p.y * scale)); };
        // Turns a colour with channels from 0 to 1 into opaque 0xAARRGGBB, rounding to nearest: a
        // channel of 0.5 becomes 128, since 0.5 * 255 + 0.5 is 128.0 and truncates to 128.
        const auto argb = [](ui::Color c) {
            return 0xFF000000u | std::uint32_t(c.r * 255 + 0.5) << 16 | std::uint32_t(c.g * 255 + 0.5) << 8 |
                   std::uint32_t(c.b * 255 + 0.5);
        };
        // The left edge at y 100 lies below the top bar and beside the tiles, so it is taken as
        // the screen's background for the later probes.
        const std::uint32_t background = at({5, 100});
        EXPECT_EQ(at({55, 50}), argb(BaseViewController::topBarColor())) << "the top bar";
        const double height = app.window()->bounds().height();
        // 25 points above the bottom lies inside the banner, which must differ from the
        // background.
        EXPECT_NE(at({5, height - 25}), background) << "the banner";
        // The first tile's round background is white where the logo leaves it.
        auto first = std::dynamic_pointer_cast<CategoryCell>(app.cellAt(*grid, 0));
        // Converting to nil gives the circle's frame in window points, the space the renderer's
        // probe reads.
        const ui::Rect circle = first->cellBgView()->convertRectTo(first->cellBgView()->bounds(), nullptr);
        // Five points below the top centre is inside the circle but above the logo.
        EXPECT_EQ(at({circle.midX(), circle.minY() + 5}), 0xFFFFFFFFu);
        EXPECT_NE(at(circle.center()), 0xFFFFFFFFu) << "the logo";
        // One point in from the bounding square's corner is outside the circle, so the rounded
        // mask must let the background show there.
        EXPECT_EQ(at({circle.minX() + 1, circle.minY() + 1}), background) << "the corner outside the circle";
    }
}

// Three tiles share the first row on every phone, the narrowest included, each inside the screen.
TEST(HomeTest, ThreeTilesARowOnEveryPhone) {
    // The narrowest phone is where three tiles fit least easily.
    for (const std::string device : {"phone4s", "phone", "phone6p"}) {
        SCOPED_TRACE(device);
        AppHarness app(options(device));
        ASSERT_TRUE(app.waitForNetwork());
        auto grid = app.top<HomeScreen>()->myCollectionView();
        ASSERT_EQ(grid->numberOfItemsInSection(0), 3);
        double right = 0;
        for (int i = 0; i < 3; ++i) {
            auto cell = app.cellAt(*grid, i);
            const ui::Rect r = cell->convertRectTo(cell->bounds(), nullptr);
            // Each tile's top edge must equal the first tile's, so all three sit on one row.
            EXPECT_DOUBLE_EQ(r.minY(), app.cellAt(*grid, 0)->convertRectTo(cell->bounds(), nullptr).minY());
            // Each tile must start at or after the previous tile's right edge, so none overlap;
            // since right starts at 0, the first tile must start on the screen.
            EXPECT_GE(r.minX(), right);
            right = r.maxX();
        }
        // The third tile's right edge must not pass the window's width.
        EXPECT_LE(right, app.window()->bounds().width());
    }
}

// Leaving out what is covered changes no pixel of the home screen with its tiles, nor of a
// dialog over it; on the tablet it leaves out the clear and most of the backgrounds.
TEST(HomeTest, FramesLeavingOutWhatIsCoveredAreTheSameToTheBit) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(options(family.device));
        auto home = homeWithLogos(app, 1);
        ASSERT_NE(home, nullptr);
        // An empty string is the expected answer, meaning no pixel differed between the full frame
        // and the one that skipped covered views.
        EXPECT_EQ(testsupport::differenceWhenSkippingCovered(*app.window(), "skip-home-" + family.device), "");
        render::Renderer renderer;
        renderer.render(*app.window());
        // Asserted for both families: a fresh render of the home screen must have skipped the
        // clear.
        EXPECT_TRUE(renderer.lastFrame().skippedClear);

        // A dialog the size of the screen, shown over the home view, covers most of it; the second
        // comparison checks that skipping stays exact with it on top.
        auto dialog = CustomPopView::create(ui::Screen::main().bounds());
        dialog->showPopViewInView(home->view(), "跳过", "确定要跳过这道题吗？", std::nullopt, "求助+10", "放弃",
                                  "下一题", {}, true);
        // Lets the dialog finish appearing before the frames are compared.
        app.settle();
        EXPECT_EQ(testsupport::differenceWhenSkippingCovered(*app.window(), "skip-home-dialog-" + family.device), "");
    }
}

TEST(HomeTest, ScreenHasItsTopBarTitleAndBanner) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(options(family.device));
        auto home = app.top<HomeScreen>();
        ASSERT_TRUE(home);
        // Outlets found through the layout file are the screen's own.
        EXPECT_EQ(app.outlet<ui::CollectionView>(*home, "myCollectionView"), home->myCollectionView());
        EXPECT_EQ(app.outlet<ui::Label>(*home, "titleLabel"), home->titleLabel());
        EXPECT_EQ(app.outlet<ui::View>(*home, "navTopContentView"), home->navTopContentView());

        auto title = home->titleLabel();
        EXPECT_EQ(title->font(), ui::Font("迷你简卡通", 19));
        EXPECT_TRUE(app.isOnScreen(*title));
        // The content sits in the top bar under the status bar; the banner along the bottom.
        EXPECT_EQ(home->navTopContentView()->superview(), home->navTopView());
        // The top bar's content starts 20 points down, leaving room for the status bar; the grid
        // must then start at 64 or lower.
        EXPECT_EQ(home->navTopContentView()->frame().y(), 20);
        EXPECT_EQ(home->navTopView()->superview(), home->view());
        auto banner = home->bannerView();
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->superview(), home->view());
        // The banner's bottom edge must meet the bottom of the screen's view.
        EXPECT_EQ(banner->frame().maxY(), home->view()->bounds().height());
        // The grid lies between them and shows the screen's background.
        const auto grid = home->myCollectionView()->frame();
        EXPECT_GE(grid.y(), 64);
        EXPECT_LE(grid.maxY(), banner->frame().y());
        EXPECT_EQ(home->myCollectionView()->backgroundColor(), ui::Color::clear());

        const bool tablet = family.device == "tablet";
        // Only the tablet has a control wired to goBack, and the personal button's action name
        // differs by family.
        EXPECT_EQ(app.controlWithAction("goBack") != nullptr, tablet);
        EXPECT_TRUE(app.controlWithAction(tablet ? "goPersonHome" : "goToPersonCenter"));
    }
}

TEST(HomeTest, AFailedRequestShowsTheToastAndTheStoredGrid) {
    // Each case names a fault the server plays on the category list; size is set only for the two
    // large answers (40 MiB and 100 MiB) and is 0 otherwise.
    const struct {
        const char* name;
        FaultKind fault;
        std::size_t size = 0;
    } cases[] = {
        {"500", FaultKind::ServerError}, {"html", FaultKind::HtmlBody}, {"empty 200", FaultKind::Empty200},
        {"204", FaultKind::NoContent204}, {"bare number", FaultKind::BareNumber}, {"array", FaultKind::BareArray},
        // Past the answer cap: nothing that large is kept.
        {"huge", FaultKind::HugeAnswer, 40u << 20}, {"gzip bomb", FaultKind::GzipBomb, 100u << 20},
        {"cut short", FaultKind::TruncatedBody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh app for each case; its first launch succeeds, so a stored copy exists before the
        // fault is set.
        AppHarness app(options("phone"));
        ASSERT_TRUE(app.waitForNetwork());
        const Value stored = app.defaultsValue(UDKey::CategoryData);
        ASSERT_TRUE(stored.isDictionary());

        // The fault is set only after the good answer is stored; the restart then meets it on its
        // own request.
        app.server().setFault(Endpoint::CategoryList, {c.fault, 0, c.size});
        app.restart();
        ASSERT_TRUE(app.waitForNetwork());
        auto home = app.top<HomeScreen>();
        EXPECT_EQ(app.toastMessage(), kNetworkToast);
        EXPECT_TRUE(app.isOnScreen(*app.labelWithText(kNetworkToast)));
        // The grid still shows the server's order, now read from the stored copy.
        EXPECT_EQ(gridNames(app, *home), kServerOrder);
        EXPECT_EQ(app.defaultsValue(UDKey::CategoryData), stored) << "the stored copy is left as it was";
        // One request per launch: the failed answer is not asked for again.
        EXPECT_EQ(app.server().requestCount(Endpoint::CategoryList), 2u);
    }
}

TEST(HomeTest, RecordsThatAreNotCategoriesAreSkippedAndTheRestShown) {
    AppHarness app(options("tablet", shuffledData(), false));
    // The server sends records with wrongly typed fields; the three fixture categories must still
    // appear, in order, with no toast.
    app.server().setFault(Endpoint::CategoryList, {FaultKind::WrongTypes});
    app.launch();
    ASSERT_TRUE(app.waitForNetwork());
    auto home = app.top<HomeScreen>();
    EXPECT_EQ(names(*home), kServerOrder);
    // No category kept may carry the id text "(null)".
    for (const auto& category : home->categoryArray()) EXPECT_NE(category->categoryId, "(null)");
    EXPECT_EQ(app.toastMessage(), "");
}

TEST(HomeTest, NoServerAndNothingStoredLeavesAnEmptyGridUnderTheToast) {
    AppHarness app(options("tablet", shuffledData(), false));
    // Before the first launch, so nothing is stored and the fallback finds no copy.
    app.pointGameAtNoServer();
    app.launch();
    ASSERT_TRUE(app.waitForNetwork());
    auto home = app.top<HomeScreen>();
    EXPECT_EQ(app.toastMessage(), kNetworkToast);
    EXPECT_TRUE(home->categoryArray().empty());
    EXPECT_EQ(home->myCollectionView()->numberOfItemsInSection(0), 0);
    // A failed first launch writes no key at all, not even an empty one.
    EXPECT_FALSE(app.hasDefaultsValue(UDKey::CategoryData));
}

TEST(HomeTest, AnEmptyAnswerIsStoredAndShowsAnEmptyGrid) {
    AppHarness app(options("phone"));
    ASSERT_TRUE(app.waitForNetwork());
    // The first launch stored three records, so storing the empty list later is a visible change.
    ASSERT_EQ(app.defaultsValue(UDKey::CategoryData)["records"].size(), 3u);

    auto empty = shuffledData();
    empty.categories = nlohmann::json::array();
    // The server now answers with an empty list; the restart asks for it.
    app.server().replaceData(std::move(empty));
    app.restart();
    ASSERT_TRUE(app.waitForNetwork());
    auto home = app.top<HomeScreen>();
    EXPECT_EQ(home->myCollectionView()->numberOfItemsInSection(0), 0);
    EXPECT_EQ(app.toastMessage(), "");
    // An empty list counts as an answer: it replaces the stored copy with an empty records array
    // and shows no toast.
    EXPECT_EQ(app.defaultsValue(UDKey::CategoryData), Value(Value::Dictionary{{"records", Value::Array{}}}));
}

TEST(HomeTest, AnAnswerWithNullsIsStoredWithoutThemAndFillsTheGridAllTheSame) {
    auto data = shuffledData();
    // JSON nulls: the second record loses its image, and a new fourth record with id 9 carries a
    // null note.
    data.categories[1]["image"] = nullptr;
    data.categories.push_back({{"id", 9}, {"name", "新分类"}, {"image", "/images/category/9.png"}, {"note", nullptr}});
    AppHarness app(options("phone", std::move(data)));
    ASSERT_TRUE(app.waitForNetwork());
    auto home = app.top<HomeScreen>();
    EXPECT_EQ(names(*home), (std::vector<std::string>{"空的分类", "脑筋急转弯", "谜语", "新分类"}));

    const Value stored = app.defaultsValue(UDKey::CategoryData);
    ASSERT_EQ(stored["records"].size(), 4u);
    // A key whose value was null is dropped from the stored record while the record's other keys
    // stay.
    EXPECT_FALSE(stored["records"][1].contains("image"));
    EXPECT_EQ(stored["records"][1]["name"], Value("脑筋急转弯"));
    EXPECT_FALSE(stored["records"][3].contains("note"));

    // The copy serves the next launch without network.
    app.pointGameAtNoServer();
    app.restart();
    ASSERT_TRUE(app.waitForNetwork());
    EXPECT_EQ(names(*app.top<HomeScreen>()), (std::vector<std::string>{"空的分类", "脑筋急转弯", "谜语", "新分类"}));
}

// The router has put the screen on top, and no stand-in said it was missing.
bool routedTo(AppHarness& app, const foundation::LogCapture& log, const std::string& screen) {
    // Needs both the top screen's class name and a log free of "is not part of the game" during
    // the tap.
    return app.topScreen()->className() == screen && !log.contains("is not part of the game");
}

TEST(HomeTest, TilesAndThePersonalButtonGoThroughTheRouterToTheFamilysScreens) {
    // Per family: the device, the class names expected for the game and personal screens, and the
    // personal button's action.
    const struct {
        const char* device;
        const char* game;
        const char* personal;
        const char* personalAction;
    } cases[] = {{"phone", "GamePlayVC", "PersonHomeVC", "goToPersonCenter"},
                 {"tablet", "GamePlayD", "PersonHomeD", "goPersonHome"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        AppHarness app(options(c.device));
        ASSERT_TRUE(app.waitForNetwork());
        auto home = app.top<HomeScreen>();
        {
            // The capture lives only in this block, so the tile tap's messages are not counted
            // against the personal button.
            foundation::LogCapture log;
            ASSERT_TRUE(app.tap(app.cellAt(*home->myCollectionView(), 1)));
            app.settle();
            EXPECT_TRUE(routedTo(app, log, c.game));
        }
        // Pops back to the root without animation, so the personal button is tapped from the home
        // screen.
        while (app.stackDepth() > 1) {
            app.rootNav()->popViewControllerAnimated(false);
            app.settle();
        }
        {
            foundation::LogCapture log;
            ASSERT_TRUE(app.tap(app.controlWithAction(c.personalAction)));
            app.settle();
            EXPECT_TRUE(routedTo(app, log, c.personal));
        }
    }
}

TEST(HomeTest, TabletBackAtTheRootCancelsTheRequestAndHidesTheSpinner) {
    AppHarness app(options("tablet", shuffledData(), false));
    // NoAnswer holds the request open, so it is still running when back is tapped.
    app.server().setFault(Endpoint::CategoryList, {FaultKind::NoAnswer});
    app.launch();
    ASSERT_TRUE(app.server().waitForRequest(Endpoint::CategoryList, 1, 5));
    // The test shows the spinner itself, without a mask view, so that back can be seen hiding it.
    PopManager::sharedInstance().showWaitViewNeedMaskView(false);
    app.settle();
    EXPECT_TRUE(app.isWaitSpinnerShown());

    ASSERT_TRUE(app.tap(app.controlWithAction("goBack")));
    // Back must end the held request; waitForNetwork returns once it has ended.
    ASSERT_TRUE(app.waitForNetwork());
    app.settle();
    EXPECT_FALSE(app.isWaitSpinnerShown());
    EXPECT_EQ(app.stackDepth(), 1u) << "nothing to pop below the root";
    EXPECT_TRUE(app.top<HomeD>());
    // The cancelled request ends through its failure path.
    EXPECT_EQ(app.toastMessage(), kNetworkToast);
    // Lets the server drop the held request so it does not outlive the test.
    app.server().releaseHeld();
}

}  // namespace
