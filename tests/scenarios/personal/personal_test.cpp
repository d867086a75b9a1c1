// The personal page and the About page on phone and tablet: the balance and counts read once,
// the rows, the switches acting on music and effects (each on its own row only, also after a
// reload), the favourites and About rows, the cache clearing with its notices, and going back
// from the About page.
#include <gtest/gtest.h>

#include "data/UserDataBasic.h"
#include "foundation/DispatchQueue.h"
#include "media/AudioPlayer.h"
#include "net/ImageLoader.h"
#include "network/AFGetData.h"
#include "screens/about/AboutUsScreen.h"
#include "screens/favourites/MyCollectScreen.h"
#include "screens/home/HomeScreen.h"
#include "screens/personal/PersonHomeScreen.h"
#include "support/AppHarness.h"
#include "ui/Device.h"
#include "ui/Switch.h"

namespace {

using foundation::Value;
using testsupport::AppHarness;

const auto& kFamilies = testsupport::kPhoneAndTablet;

// The personal page through the home screen's person button.
std::shared_ptr<PersonHomeScreen> openPersonal(AppHarness& app) {
    app.waitForNetwork();
    auto home = app.top<HomeScreen>();
    const char* action = app.app()->isPad() ? "goPersonHome" : "goToPersonCenter";
    EXPECT_TRUE(app.tap(app.controlWithAction(action, home->navTopContentView().get())));
    app.settle();
    return app.top<PersonHomeScreen>();
}

// Runs `body` in each family on the personal page of a game launched fresh. A fatal failure ends
// the whole test, as it would in a plain loop over the families.
template <class Body>
void onPersonalPage(Body body) {
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.device);
        AppHarness app(AppHarness::launchedOn(family.device));
        auto page = openPersonal(app);
        ASSERT_TRUE(page);
        body(family, app, page);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

std::shared_ptr<ui::TableViewCell> rowCell(AppHarness& app, PersonHomeScreen& page, int row) {
    return app.rowAt(*page.myTableView(), row);
}

std::shared_ptr<ui::Switch> switchOf(AppHarness& app, PersonHomeScreen& page, int row) {
    return std::dynamic_pointer_cast<ui::Switch>(rowCell(app, page, row)->viewWithTag(PersonHomeScreen::kSwitchTag));
}

// Taps the row near its left end, on its text and beside any switch (a notice may cover the
// middle of the tablet's rows).
void tapRow(AppHarness& app, PersonHomeScreen& page, int row) {
    auto cell = rowCell(app, page, row);
    app.tapAt(cell->convertPointTo({30, cell->bounds().height() / 2}, nullptr));
    app.settle();
}

// Flips a switch with a tap and lets its movement finish.
void flip(AppHarness& app, const std::shared_ptr<ui::Switch>& toggle) {
    ASSERT_TRUE(app.tap(toggle));
    app.settle();
}

// The cache request runs on a global queue and comes back on the main queue.
void finishClearing(AppHarness& app) {
    foundation::DispatchQueue::global().waitIdle();
    app.drain();
}

// Taps the clearing row and lets its notice come, with no time passing in between: the notice's
// 1 s countdown then starts at the tap however fast the global queue answers.
void clearCache(AppHarness& app, PersonHomeScreen& page) {
    auto cell = rowCell(app, page, PersonHomeScreen::ClearCacheRow);
    app.tapAt(cell->convertPointTo({30, cell->bounds().height() / 2}, nullptr));
    finishClearing(app);
}

std::vector<std::shared_ptr<PopView>> notices(AppHarness& app) { return app.viewsOfType<PopView>(); }

TEST(PersonalTest, FreshInstallShowsZerosAndTheFiveRows) {
    onPersonalPage([&](const auto& family, AppHarness& app, const std::shared_ptr<PersonHomeScreen>& page) {
        EXPECT_EQ(family.tablet, std::dynamic_pointer_cast<PersonHomeD>(page) != nullptr);
        EXPECT_EQ(page->coinLabel()->text(), "智力值： 0");
        EXPECT_EQ(page->winOrFailNumLabel()->text(), "答对: 0 答错： 0");
        EXPECT_EQ(page->myTableView()->tableHeaderView(), page->headerView());
        EXPECT_EQ(page->titleLabel()->font(), ui::Font("迷你简卡通", 19));
        EXPECT_EQ(page->backBtn()->titleLabel()->font(), ui::Font("迷你简卡通", 15));

        const std::vector<std::string> texts{"关闭背景音乐", "关闭音效", "我的收藏", "联系我们", "点击清除缓存"};
        ASSERT_EQ(page->myTableView()->numberOfRowsInSection(0), 5);
        for (int i = 0; i < 5; ++i) {
            auto label = std::dynamic_pointer_cast<ui::Label>(rowCell(app, *page, i)->viewWithTag(PersonHomeScreen::kTextTag));
            EXPECT_EQ(label->text(), texts[std::size_t(i)]);
            EXPECT_EQ(!switchOf(app, *page, i)->isHidden(), i < 2) << "row " << i;
        }
        EXPECT_TRUE(switchOf(app, *page, 0)->isOn());
        EXPECT_TRUE(switchOf(app, *page, 1)->isOn());
        EXPECT_TRUE(app.screenshot(AppHarness::artifactPath("personal-" + family.device)));
    });
}

// Every phone shows the five rows whole within the list, above the banner: the 3.5-inch one too.
TEST(PersonalTest, TheLastRowShowsWholeOnEveryPhone) {
    for (const char* device : {"phone4s", "phone5", "phone", "phone6p"}) {
        SCOPED_TRACE(device);
        AppHarness app(AppHarness::launchedOn(device));
        auto page = openPersonal(app);
        ASSERT_TRUE(page);
        auto table = page->myTableView();
        const auto last = ui::IndexPath::forRow(PersonHomeScreen::ClearCacheRow);
        EXPECT_LE(table->rectForRowAtIndexPath(last).maxY(), table->bounds().height());
    }
}

TEST(PersonalTest, LinesAreReadOnceWhenThePageLoads) {
    AppHarness app(AppHarness::notLaunched("phone"));
    app.setDefaultsValue(UDKey::HasHowManyCoins, Value(140));
    app.setDefaultsValue(UDKey::WinNum, Value(7));
    app.setDefaultsValue(UDKey::FailNum, Value(3));
    app.launch();
    auto page = openPersonal(app);
    EXPECT_EQ(page->coinLabel()->text(), "智力值： 140");
    EXPECT_EQ(page->winOrFailNumLabel()->text(), "答对: 7 答错： 3");
    app.app()->addCoin(20);
    app.app()->addHasWinNum();
    tapRow(app, *page, PersonHomeScreen::AboutRow);
    app.rootNav()->popViewControllerAnimated(true);
    app.settle();
    EXPECT_EQ(page->coinLabel()->text(), "智力值： 140");
    EXPECT_EQ(page->winOrFailNumLabel()->text(), "答对: 7 答错： 3");
}

TEST(PersonalTest, SwitchesStopAndResumeMusicAndEffectsAndStoreTheSetting) {
    AppHarness app(AppHarness::notLaunched("phone"));
    app.setDefaultsValue(UDKey::NoBackgroundMusic, Value(true));
    app.launch();
    auto page = openPersonal(app);
    auto music = app.app()->backgroundMusicPlayer();
    ASSERT_TRUE(music);
    EXPECT_FALSE(music->isPlaying());
    auto musicSwitch = switchOf(app, *page, PersonHomeScreen::MusicRow);
    EXPECT_FALSE(musicSwitch->isOn()) << "off while the music is off";

    flip(app, musicSwitch);
    EXPECT_TRUE(musicSwitch->isOn());
    EXPECT_TRUE(music->isPlaying());
    EXPECT_EQ(app.defaultsValue(UDKey::NoBackgroundMusic), Value(false));
    EXPECT_FALSE(app.app()->noSoundMusic()) << "the other setting is untouched";

    flip(app, musicSwitch);
    EXPECT_FALSE(music->isPlaying());
    EXPECT_EQ(app.defaultsValue(UDKey::NoBackgroundMusic), Value(true));

    auto effects = switchOf(app, *page, PersonHomeScreen::SoundRow);
    flip(app, effects);
    EXPECT_FALSE(effects->isOn());
    EXPECT_TRUE(app.app()->noSoundMusic());
    EXPECT_EQ(app.defaultsValue(UDKey::NoSoundMusic), Value(true));
    EXPECT_TRUE(app.app()->noBackgroundMusic());
    app.clearSounds();
    app.app()->playSound("correct");
    EXPECT_TRUE(app.playedSounds().empty()) << "effects are off";

    // A tap beside a switch does nothing.
    const auto depth = app.stackDepth();
    tapRow(app, *page, PersonHomeScreen::MusicRow);
    tapRow(app, *page, PersonHomeScreen::SoundRow);
    EXPECT_EQ(app.stackDepth(), depth);
    EXPECT_TRUE(app.app()->noBackgroundMusic());
    EXPECT_TRUE(app.app()->noSoundMusic());
    // ... and leaves no row marked behind.
    EXPECT_FALSE(page->myTableView()->indexPathForSelectedRow());
    EXPECT_EQ(rowCell(app, *page, PersonHomeScreen::SoundRow)->selectionStyle(), ui::TableViewCellSelectionStyle::None);
}

TEST(PersonalTest, ClearingTwiceShowsTwoNoticesAndTheSwitchesKeepToTheirRows) {
    onPersonalPage([&](const auto& family, AppHarness& app, const std::shared_ptr<PersonHomeScreen>& page) {
        // A picture in the disk cache.
        const std::string picture = app.serverFixture().url("/images/puzzle/1001.png");
        bool loaded = false;
        net::ImageLoader::shared().load(picture, [&](auto&&...) { loaded = true; });
        ASSERT_TRUE(app.pumpUntil([&] { return loaded; }));
        net::ImageLoader::shared().waitForQueues();
        ASSERT_TRUE(std::filesystem::exists(net::ImageLoader::shared().diskPathFor(picture)));

        clearCache(app, *page);
        auto first = page->popView();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->superview(), page->view());
        EXPECT_EQ(first->tipLabel()->text(), "已清除");
        const ui::Rect screen = ui::Screen::main().bounds();
        EXPECT_EQ(first->frame(), ui::Rect((screen.width() - 100) / 2, (screen.height() - 100) / 2, 100, 100));
        EXPECT_TRUE(app.screenshot(AppHarness::artifactPath("personal-cleared-" + family.device)));

        clearCache(app, *page);
        EXPECT_NE(page->popView(), first);
        EXPECT_EQ(notices(app).size(), 2u);
        net::ImageLoader::shared().waitForQueues();
        EXPECT_FALSE(std::filesystem::exists(net::ImageLoader::shared().diskPathFor(picture)));
        app.advance(2);
        EXPECT_TRUE(notices(app).empty()) << "the notices go by themselves";

        // After the reloads each switch acts on its own setting only, once.
        const bool music = app.app()->noBackgroundMusic(), effects = app.app()->noSoundMusic();
        flip(app, switchOf(app, *page, PersonHomeScreen::MusicRow));
        EXPECT_EQ(app.app()->noBackgroundMusic(), !music);
        EXPECT_EQ(app.app()->noSoundMusic(), effects);
        flip(app, switchOf(app, *page, PersonHomeScreen::SoundRow));
        EXPECT_EQ(app.app()->noBackgroundMusic(), !music);
        EXPECT_EQ(app.app()->noSoundMusic(), !effects);
        for (int row = 2; row < 5; ++row)
            EXPECT_TRUE(switchOf(app, *page, row)->targetActions().empty()) << "row " << row;
    });
}

TEST(PersonalTest, RowsOpenTheFavouritesAndTheAboutPageOfTheFamily) {
    onPersonalPage([&](const auto& family, AppHarness& app, const std::shared_ptr<PersonHomeScreen>& page) {
        tapRow(app, *page, PersonHomeScreen::CollectRow);
        auto list = app.top<MyCollectScreen>();
        ASSERT_TRUE(list);
        EXPECT_EQ(family.tablet, std::dynamic_pointer_cast<MyCollectD>(list) != nullptr);
        EXPECT_TRUE(app.screenshot(AppHarness::artifactPath("favourites-empty-" + family.device)));
        app.tap(list->backBtn());
        app.settle();
        EXPECT_EQ(app.topScreen(), page);

        tapRow(app, *page, PersonHomeScreen::AboutRow);
        auto about = app.top<AboutUsScreen>();
        ASSERT_TRUE(about);
        EXPECT_EQ(family.tablet, std::dynamic_pointer_cast<AboutUsD>(about) != nullptr);
        EXPECT_TRUE(app.screenshot(AppHarness::artifactPath("about-" + family.device)));

        // Going back from the tablet's About page cancels the outstanding requests; the phone's not.
        app.server().setFault(puzzleserver::Endpoint::CategoryList, {puzzleserver::FaultKind::Slow, 0.3});
        std::optional<bool> succeeded;
        AFGetData::sharedInstance().startGet(app.serverFixture().url("/v1/quorbel/category/list"), true,
                                             [&](const Value&, bool success) { succeeded = success; });
        ASSERT_TRUE(app.tap(app.controlWithAction("goBack", about->navTopContentView().get())));
        app.settle();
        EXPECT_EQ(app.topScreen(), page);
        EXPECT_TRUE(app.pumpUntil([&] { return succeeded.has_value(); }, 3));
        EXPECT_EQ(succeeded, !family.tablet);

        // The personal page's own back pops it, and leaves requests alone.
        ASSERT_TRUE(app.tap(page->backBtn()));
        app.settle();
        EXPECT_TRUE(app.top<HomeScreen>());
    });
}

TEST(PersonalTest, PhoneAboutPageSetsItsFonts) {
    AppHarness app;
    auto page = openPersonal(app);
    tapRow(app, *page, PersonHomeScreen::AboutRow);
    auto about = app.top<AboutUsVC>();
    ASSERT_TRUE(about);
    EXPECT_EQ(about->backBtn()->titleLabel()->font(), ui::Font("迷你简卡通", 15));
    EXPECT_EQ(about->titleLabel()->font(), ui::Font("迷你简卡通", 19));
    EXPECT_TRUE(app.isOnScreen(*about->bannerView()));
}

}  // namespace
