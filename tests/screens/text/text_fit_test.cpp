// Every text of every screen, dialog, toast and notice shows whole on every device profile: no
// label cuts through its glyphs (at its own edges or at a clipping view around it) nor leaves
// lines out. Checked on the layout files as they stand and on the game as it is played with the
// sample puzzles made as long as they come (the longest question, answers and analysis of each
// category on its first puzzle). A screen with a cut label is kept as a picture in the artefacts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/AppSettings.h"
#include "data/HistoryObjManager.h"
#include "data/UserDataBasic.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Resources.h"
#include "foundation/UserDefaults.h"
#include "render/Renderer.h"
#include "screens/analysis/ShowTipsScreen.h"
#include "screens/bigpic/ShowBigPicVC.h"
#include "screens/favourites/MyCollectCell.h"
#include "screens/favourites/MyCollectScreen.h"
#include "screens/game/GamePlayScreen.h"
#include "screens/goToVC.h"
#include "screens/home/HomeScreen.h"
#include "screens/personal/PersonHomeScreen.h"
#include "support/AppHarness.h"
#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "ui/Device.h"
#include "ui/ScrollView.h"
#include "ui/Ui.h"

namespace {

using testsupport::AppHarness;

const char* const kDevices[] = {"phone", "phone5", "phone6p", "phone4s", "tablet", "tablet7"};

// Ink that strays less than this past an edge is antialiasing, not a cut glyph.
constexpr double kSlack = 0.25;

bool inside(const ui::Rect& ink, const ui::Rect& area) {
    return ink.minX() >= area.minX() - kSlack && ink.maxX() <= area.maxX() + kSlack &&
           ink.minY() >= area.minY() - kSlack && ink.maxY() <= area.maxY() + kSlack;
}

// What is wrong with how the label shows its text; empty when it shows whole.
std::string textFault(const ui::Label& label) {
    const ui::Rect bounds = label.bounds();
    std::ostringstream out;
    const ui::Rect ink = render::textInk(label);
    if (!inside(ink, bounds))
        out << "its glyphs reach " << ink.minY() << ".." << ink.maxY() << " (x " << ink.minX() << ".." << ink.maxX()
            << ") of its " << bounds.width() << " x " << bounds.height() << " points; ";
    // A label of several lines has room for all it may show: none is left out.
    if (label.numberOfLines() != 1) {
        const double needed = ui::textSize(label.text(), label.font(), {bounds.width(), ui::kUnbounded},
                                           label.numberOfLines(), label.lineBreakMode())
                                  .height;
        if (needed > bounds.height() + kSlack) out << "its lines need " << needed << " points of height; ";
    }
    // Views around it that clip, up to the scrolling list it may lie in.
    for (auto* around = label.superview().get(); around && !dynamic_cast<ui::ScrollView*>(around);
         around = around->superview().get()) {
        if ((around->clipsToBounds() || around->layer().masksToBounds()) &&
            !inside(label.convertRectTo(ink, around), around->bounds()))
            out << "a clipping view around it cuts its glyphs; ";
    }
    return out.str();
}

// Every label with text in the tree and what is wrong with it. Given the window, only the labels
// it shows now; else hidden ones too (each shows in some state of its screen).
void collectFaults(const ui::View& view, const ui::Window* window, std::vector<std::string>& faults) {
    if (window && (view.isHidden() || view.alpha() < 0.01)) return;
    if (auto label = dynamic_cast<const ui::Label*>(&view); label && !label->text().empty()) {
        const bool onScreen = !window || label->convertRectTo(label->bounds(), nullptr).intersects(window->bounds());
        if (std::string fault = textFault(*label); onScreen && !fault.empty()) {
            std::string text = label->text();
            std::replace(text.begin(), text.end(), '\n', '/');
            faults.push_back("\"" + text + "\": " + fault);
        }
    }
    for (const auto& subview : view.subviews()) collectFaults(*subview, window, faults);
}

// ---- the layout files --------------------------------------------------------------------

class LayoutTextTest : public testsupport::EnvironmentTest {
protected:
    testsupport::UiSession session;
};

// Whether a device of the family shows the layout: the tablet's files end in "D" (MyCollectD),
// the phone's are those with such a twin (MyCollectVC, HomeViewController, AnswerCell), and the
// rest (dialogs, the share sheet, the picture viewer) show on both.
bool shownOn(bool tablet, const std::string& name, const std::set<std::string>& names) {
    if (name.ends_with("D")) return tablet;
    std::string stem = name;
    for (const std::string suffix : {"ViewController", "VC"})
        if (stem.ends_with(suffix)) stem.resize(stem.size() - suffix.size());
    return !tablet || !names.count(stem + "D");
}

// The layouts' own texts in their frames, on each device of their family: top-level views as
// large as the screen they were drawn for take the device's screen, as a screen or a dialog does.
TEST_F(LayoutTextTest, EveryLayoutsTextsFitTheirLabelsOnEveryDevice) {
    AppSettings::registerAppSettings();
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(foundation::resources::root() / "layouts"))
        if (entry.path().extension() == ".json") names.insert(entry.path().stem().string());
    ASSERT_FALSE(names.empty());
    for (const char* device : kDevices) {
        ASSERT_TRUE(ui::Device::current().selectProfile(device));
        const bool tablet = ui::Device::current().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
        const ui::Size screen = ui::Screen::main().bounds().size;
        for (const auto& name : names) {
            // A file without a registered owner is the layout test's to name.
            if (!shownOn(tablet, name, names) || !ui::NibRegistry::hasOwner(name)) continue;
            auto owner = ui::NibRegistry::makeOwner(name);
            const auto contents = ui::Nib::load(name, owner.get());
            for (const auto& top : contents.topLevelViews) {
                ui::Rect frame = top->frame();
                if (frame.width() == 375 || frame.width() == 768) frame.size.width = screen.width;
                if (frame.height() == 667 || frame.height() == 1024) frame.size.height = screen.height;
                top->setFrame(frame);
                top->layoutIfNeeded();
                std::vector<std::string> faults;
                collectFaults(*top, nullptr, faults);
                for (const auto& fault : faults) ADD_FAILURE() << device << ", " << name << ".json: " << fault;
            }
        }
    }
}

// ---- the game as played ------------------------------------------------------------------

// The sample puzzles, the first of each category carrying the longest question, the most answers
// and the longest analysis found in it.
puzzleserver::PuzzleData demandingSampleData() {
    auto data = testsupport::samplePuzzleData();
    if (!data) return {};
    auto longer = [](const nlohmann::json& a, const nlohmann::json& b) {
        return a.is_string() && (!b.is_string() || a.get<std::string>().size() > b.get<std::string>().size());
    };
    for (auto& [category, puzzles] : data->puzzles) {
        if (puzzles.empty()) continue;
        nlohmann::json& first = puzzles[0];
        for (const auto& puzzle : puzzles) {
            if (longer(puzzle["title"], first["title"])) first["title"] = puzzle["title"];
            if (longer(puzzle["analysis"], first["analysis"])) first["analysis"] = puzzle["analysis"];
            if (puzzle["answers"].size() > first["answers"].size()) first["answers"] = puzzle["answers"];
        }
    }
    return *data;
}

class ScreenTextTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        auto options = AppHarness::notLaunched(GetParam());
        options.data = demandingSampleData();
        ASSERT_FALSE(options.data->categories.empty()) << "resources/sample-data does not load";
        app = std::make_unique<AppHarness>(std::move(options));
        app->setDefaultsValue(UDKey::FirstLaunchInitCoin, foundation::Value(std::int64_t(1)));
        app->setDefaultsValue(UDKey::HasHowManyCoins, foundation::Value(std::int64_t(500)));
        app->setWallClock(2026, 3, 1, 9);
        app->launch();
        app->settle();
        ASSERT_TRUE(app->waitForNetwork());
    }

    bool tablet() const { return app->app()->isPad(); }

    // Every label the window shows now holds its text whole.
    void expectTextsWhole(const std::string& what) {
        app->window()->layoutIfNeeded();
        std::vector<std::string> faults;
        collectFaults(*app->window(), app->window().get(), faults);
        if (faults.empty()) return;
        const auto picture = AppHarness::artifactPath(std::string("text-cut-") + GetParam() + "-" + what);
        app->screenshot(picture);
        for (const auto& fault : faults) ADD_FAILURE() << what << ": " << fault << "(" << picture << ")";
    }

    std::shared_ptr<GamePlayScreen> openCategory(int item) {
        auto home = app->top<HomeScreen>();
        if (!home) return nullptr;
        app->tap(app->cellAt(*home->myCollectionView(), item));
        app->settle();
        app->waitForNetwork();
        app->drain();
        auto screen = app->top<GamePlayScreen>();
        if (screen && !screen->puzzleObj()->imageSrc.empty())
            app->pumpUntil([&] { return screen->puzzleImageView()->image() != nullptr; });
        app->settle(1);
        return screen;
    }

    void leave(const std::shared_ptr<ui::Button>& back) {
        app->tap(back);
        app->settle();
    }

    // Taps the answer row that is right (or a wrong one), scrolled into view first.
    bool chooseAnswer(GamePlayScreen& screen, bool right) {
        const auto& answers = screen.puzzleObj()->answersArray;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            if (answers[i]->isCorrect != right) continue;
            const auto row = ui::IndexPath::forRow(static_cast<int>(i));
            screen.myTableView()->scrollToRowAtIndexPath(row, ui::TableViewScrollPosition::Bottom, false);
            app->settle();
            return app->tap(app->rowAt(*screen.myTableView(), row.row));
        }
        return false;
    }

    void openFavourites() {
        if (tablet()) goToVC::sharedInstance().goToMyCollectD();
        else goToVC::sharedInstance().goToMyCollect();
        app->settle();
    }

    std::unique_ptr<AppHarness> app;
};

TEST_P(ScreenTextTest, NoLabelCutsThroughItsGlyphsOnAnyScreen) {
    expectTextsWhole("home");

    // The longest question (with a picture, with six answers), its answers, the analysis offer
    // and the analysis; each is kept as a favourite.
    for (int item : {5, 4, 1}) {
        const std::string category = "category " + std::to_string(item + 1);
        auto screen = openCategory(item);
        ASSERT_TRUE(screen) << category;
        expectTextsWhole(category);
        auto table = screen->myTableView();
        table->setContentOffset({0, std::max(0.0, table->contentSize().height - table->bounds().height())});
        app->settle();
        expectTextsWhole(category + ", its last answers");
        ASSERT_TRUE(app->tap(screen->tipsBtn()));
        app->settle();
        expectTextsWhole(category + ", the analysis offer");
        ASSERT_TRUE(app->pressButton("确认查看"));
        app->settle();
        auto analysis = app->top<ShowTipsScreen>();
        ASSERT_TRUE(analysis) << category;
        expectTextsWhole(category + ", the analysis");
        app->rootNav()->popViewControllerAnimated(false);
        app->settle();
        ASSERT_TRUE(app->tap(screen->collectBtn()));
        app->advance(0.3);
        expectTextsWhole(category + ", the favourite notice");
        app->settle(2);
        leave(screen->backBtn());
    }

    // The dialogs of a game: each submission's (none chosen, a right and a wrong answer),
    // looked at and closed with the button named.
    auto screen = openCategory(0);
    ASSERT_TRUE(screen);
    const struct {
        std::optional<bool> right;
        const char* dialog;
        const char* button;
    } submissions[] = {{std::nullopt, "the no-answer dialog", "我知道了"},
                       {true, "the right-answer dialog", "下一题"},
                       {false, "the wrong-answer dialog", "取消"}};
    for (const auto& s : submissions) {
        if (s.right) {
            ASSERT_TRUE(chooseAnswer(*screen, *s.right)) << s.dialog;
        }
        ASSERT_TRUE(app->tap(screen->answerBtn()));
        app->settle();
        expectTextsWhole(s.dialog);
        ASSERT_TRUE(app->pressButton(s.button)) << s.dialog;
        app->settle();
    }
    ASSERT_TRUE(app->tap(screen->nextBtn()));  // past the answered puzzle
    app->settle();
    ASSERT_TRUE(app->tap(screen->nextBtn()));
    app->settle();
    expectTextsWhole("the skip dialog");
    ASSERT_TRUE(app->pressButton("仍跳过"));
    app->settle(1);
    // The third puzzle brings the interstitial.
    auto ad = screen->adScreen();
    ASSERT_TRUE(ad && ad->presentedScreen());
    expectTextsWhole("the interstitial");
    ad->dismiss(false);
    app->settle(1);

    ASSERT_TRUE(app->tap(screen->helpBtn()));
    app->settle();
    expectTextsWhole("the share sheet");
    app->tapAt({20, 30});  // on the mask: the sheet closes
    app->settle();

    const std::int32_t coins = app->app()->hasHowManyCoin();
    app->app()->setHasHowManyCoin(0);
    ASSERT_TRUE(app->tap(screen->tipsBtn()));
    app->settle();
    expectTextsWhole("the no-points dialog");
    ASSERT_TRUE(app->pressButton("我知道啦"));
    app->settle();
    app->app()->setHasHowManyCoin(coins);

    // A settings write that fails: a folder where its temporary file goes.
    auto blocker = foundation::UserDefaults::standard().path();
    blocker += ".tmp-" + std::to_string(::getpid());
    std::filesystem::create_directories(blocker);
    ASSERT_TRUE(chooseAnswer(*screen, true));
    ASSERT_TRUE(app->tap(screen->answerBtn()));
    app->settle();
    ASSERT_TRUE(app->showsText("无法保存进度"));
    expectTextsWhole("the progress-not-saved dialog");
    std::filesystem::remove(blocker);
    ASSERT_TRUE(app->pressButton("我知道了"));
    app->settle();
    ASSERT_TRUE(app->pressButton("下一题"));
    app->settle();
    leave(screen->backBtn());

    // A toast: a category whose page does not come.
    app->server().setFault(puzzleserver::Endpoint::PuzzlePage, {puzzleserver::FaultKind::ServerError});
    auto home = app->top<HomeScreen>();
    ASSERT_TRUE(home);
    app->tap(app->cellAt(*home->myCollectionView(), 2));
    app->settle();
    app->waitForNetwork();
    app->advance(0.3);
    ASSERT_TRUE(app->showsText("请检查网络连接"));
    expectTextsWhole("the toast");
    app->server().clearFaults();
    app->settle(5);
    ASSERT_EQ(app->topScreen(), home);

    // The next day's reward, with the rating prompt over it.
    app->moveToBackground();
    app->setWallClock(2026, 3, 2, 9);
    app->returnToForeground();
    app->settle();
    ASSERT_TRUE(app->showsText("每日奖励"));
    expectTextsWhole("the daily reward");
    app->pressAlertButton("狠心拒绝");
    app->settle();
    ASSERT_TRUE(app->pressButton("开始答题"));
    app->settle();

    // The personal page and its notice, the favourites and a picture, the About page.
    ASSERT_TRUE(app->tap(app->controlWithAction(tablet() ? "goPersonHome" : "goToPersonCenter",
                                                home->navTopContentView().get())));
    app->settle();
    auto page = app->top<PersonHomeScreen>();
    ASSERT_TRUE(page);
    expectTextsWhole("the personal page");
    auto clear = app->rowAt(*page->myTableView(), PersonHomeScreen::ClearCacheRow);
    app->tapAt(clear->convertPointTo({30, clear->bounds().height() / 2}, nullptr));
    foundation::DispatchQueue::global().waitIdle();
    app->drain();
    app->advance(0.3);
    expectTextsWhole("the cache notice");
    app->settle(2);

    openFavourites();
    auto list = app->top<MyCollectScreen>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->myTableView()->numberOfRowsInSection(0), 3);
    std::shared_ptr<MyCollectCellBase> pictured;
    for (int row = 0; row < 3 && !pictured; ++row) {
        auto cell = std::dynamic_pointer_cast<MyCollectCellBase>(app->rowAt(*list->myTableView(), row));
        if (cell && !cell->puzzleObj()->imageSrc.empty()) pictured = cell;
    }
    ASSERT_TRUE(pictured) << "the picture puzzle's row";
    app->pumpUntil([&] { return pictured->gameImageView()->image() != nullptr; });
    app->settle(1);
    expectTextsWhole("the favourites");
    ASSERT_TRUE(app->tap(pictured->gameImageView()));
    app->settle();
    ASSERT_TRUE(std::dynamic_pointer_cast<ShowBigPicVC>(app->visibleController()));
    expectTextsWhole("the picture viewer");
    app->tap(app->visibleController()->view());
    app->settle();
    leave(list->backBtn());

    if (tablet()) goToVC::sharedInstance().goToAboutUsD();
    else goToVC::sharedInstance().goToAboutUs();
    app->settle();
    expectTextsWhole("the About page");
    app->rootNav()->popViewControllerAnimated(false);
    app->settle();

    for (const char* category : {"2", "5", "6"})
        for (const auto& row : app->historyRows(category))
            HistoryObjManager::sharedInstance().setCollect(row["only_id"].description(), false, "");
    openFavourites();
    list = app->top<MyCollectScreen>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->emptyLabel() && !list->emptyLabel()->isHidden());
    expectTextsWhole("the empty favourites");
}

INSTANTIATE_TEST_SUITE_P(EveryDevice, ScreenTextTest, ::testing::ValuesIn(kDevices),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
