// The game from launch: the root screen per device, the music, the delayed analytics and push
// start, the push alias after each activation, the device token, callback URLs, the database
// left alone, and the sounds, points and counters the application delegate keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/AppSettings.h"
#include "data/UserDataBasic.h"
#include "foundation/RunLoop.h"
#include "media/AudioPlayer.h"
#include "screens/home/HomeD.h"
#include "screens/home/HomeViewController.h"
#include "services/Analytics.h"
#include "services/Push.h"
#include "social/SocialManager.h"
#include "support/AppHarness.h"
#include "ui/Application.h"
#include "ui/Device.h"

namespace {

using foundation::Value;
using testsupport::AppHarness;

// Counts the sound history's records for one file and event ("play", "resume", "stop"); the music
// tests use it to tell a fresh start from a resume.
std::size_t countEvents(const AppHarness& app, const std::string& file, const std::string& event) {
    std::size_t n = 0;
    for (const auto& record : app.soundHistory())
        if (record.file == file && record.event == event) ++n;
    return n;
}

// ---- the root screen ----

TEST(LaunchTest, RootScreenFollowsTheDevice) {
    // Two phone sizes and two tablet sizes; the family is read from the name's prefix.
    for (const std::string device : {"phone", "phone4s", "tablet", "tablet7"}) {
        SCOPED_TRACE(device);
        AppHarness app(AppHarness::notLaunched(device));
        app.launch();
        auto delegate = app.app();
        ASSERT_TRUE(delegate);
        // The delegate the harness hands over must be the one shared() returns.
        EXPECT_EQ(AppDelegate::shared(), delegate);

        // rfind from position 0 only checks whether the name starts with "tablet".
        const bool tablet = device.rfind("tablet", 0) == 0;
        EXPECT_EQ(delegate->isPad(), tablet);
        auto nav = app.rootNav();
        ASSERT_TRUE(nav);
        ASSERT_EQ(nav->viewControllers().size(), 1u);
        auto root = nav->viewControllers().front();
        if (tablet) {
            EXPECT_TRUE(std::dynamic_pointer_cast<HomeD>(root));
            EXPECT_EQ(delegate->homeVC(), nullptr);
        } else {
            EXPECT_TRUE(std::dynamic_pointer_cast<HomeViewController>(root));
            // Cast to the base controller type so the delegate's home screen and the stack's root
            // compare as the same object.
            EXPECT_EQ(std::static_pointer_cast<ui::ViewController>(delegate->homeVC()), root);
        }
        // One key window of the screen's size, showing the root navigation with its bar hidden;
        // the edge swipe asks the application delegate.
        auto window = app.window();
        ASSERT_TRUE(window);
        const ui::Rect screen = ui::Screen::main().bounds();
        EXPECT_EQ(window->frame(), screen);
        EXPECT_TRUE(window->isKeyWindow());
        EXPECT_EQ(window->rootViewController(), nav);
        EXPECT_TRUE(nav->isNavigationBarHidden());
        EXPECT_EQ(nav->view()->frame(), screen);
        // The edge swipe's delegate must be the application delegate itself, compared as raw
        // pointers to the delegate interface.
        EXPECT_EQ(nav->interactivePopGestureRecognizer()->delegate().get(),
                  static_cast<ui::GestureRecognizerDelegate*>(delegate.get()));
        // Showing the window loaded the root screen's view.
        EXPECT_TRUE(root->isViewLoaded());
    }
}

TEST(LaunchTest, LaunchLeavesTheDatabaseAloneAndAsksForTheCategoriesOnce) {
    AppHarness app;
    ASSERT_TRUE(app.waitForNetwork());
    // 11 goes past both the half-second start and the ten-second alias update.
    app.advance(11);  // the delayed start and the push alias
    // A round trip to the background and back is an activation; it must neither ask for the
    // categories again nor create the database.
    app.moveToBackground();
    app.returnToForeground();
    app.advance(11);
    ASSERT_TRUE(app.waitForNetwork());
    EXPECT_FALSE(app.databaseExists());
    EXPECT_EQ(app.server().requestCount(puzzleserver::Endpoint::CategoryList), 1u);
}

// ---- music ----

TEST(LaunchTest, MusicStartsOnceAtLaunchAndLoopsOn) {
    AppHarness app;
    auto music = app.app()->backgroundMusicPlayer();
    ASSERT_TRUE(music);
    EXPECT_TRUE(music->isPlaying());
    // A negative loop count makes the player loop without end.
    EXPECT_LT(music->numberOfLoops(), 0);
    // The launch's own activation found it playing already.
    EXPECT_EQ(countEvents(app, "background.mp3", "play"), 1u);
    // No resume event at launch, since the music was already playing.
    EXPECT_EQ(countEvents(app, "background.mp3", "resume"), 0u);
    app.advance(25);  // longer than one pass of the loop
    EXPECT_TRUE(music->isPlaying());
}

TEST(LaunchTest, MusicSwitchedOffInAnEarlierRunStaysSilent) {
    AppHarness app(AppHarness::notLaunched());
    // Stored before launch, so the launch's own activation already finds the music switched off.
    app.setDefaultsValue(UDKey::NoBackgroundMusic, true);
    app.launch();
    auto music = app.app()->backgroundMusicPlayer();
    ASSERT_TRUE(music) << "the player is made and prepared all the same";
    EXPECT_TRUE(app.app()->noBackgroundMusic());
    EXPECT_FALSE(music->isPlaying());
    app.moveToBackground();
    app.returnToForeground();
    EXPECT_FALSE(music->isPlaying());
    // Neither play nor resume is recorded, at launch or after coming back.
    EXPECT_EQ(countEvents(app, "background.mp3", "play") + countEvents(app, "background.mp3", "resume"), 0u);
    EXPECT_FALSE(music->isLoaded()) << "music that never plays is never read";
}

TEST(LaunchTest, LeavingPausesMusicAndEffectAndComingBackResumesOnlyTheMusic) {
    AppHarness app;
    auto delegate = app.app();
    // Two into the music, so the music has a position worth keeping.
    app.advance(2);
    delegate->playSound("correct");
    // 0.2 after it started, the effect is still sounding when the game leaves.
    app.advance(0.2);
    auto effect = delegate->soundMusicPlayer();
    ASSERT_TRUE(effect && effect->isPlaying());
    const double musicAt = delegate->backgroundMusicPlayer()->currentTime();

    app.moveToBackground();
    EXPECT_FALSE(delegate->backgroundMusicPlayer()->isPlaying());
    EXPECT_FALSE(effect->isPlaying());
    // 30 in the background must not move the music's position.
    app.advance(30);
    app.returnToForeground();
    EXPECT_TRUE(delegate->backgroundMusicPlayer()->isPlaying());
    EXPECT_NEAR(delegate->backgroundMusicPlayer()->currentTime(), musicAt, 1e-6) << "resumed where it paused";
    EXPECT_FALSE(effect->isPlaying()) << "an activation does not resume the effect";
}

TEST(LaunchTest, MusicSwitchedOffAndOnResumesWhereItPaused) {
    AppHarness app;
    auto delegate = app.app();
    auto music = delegate->backgroundMusicPlayer();
    // 3.25 into the music; the check that the position is past 3.0 shows the clock drives the
    // player.
    app.advance(3.25);
    const double pausedAt = music->currentTime();
    EXPECT_GT(pausedAt, 3.0);

    // Switches music off, pausing it and storing true.
    delegate->handleBackgroundMusic();
    EXPECT_TRUE(delegate->noBackgroundMusic());
    EXPECT_EQ(app.defaultsValue(UDKey::NoBackgroundMusic), Value(true));
    EXPECT_FALSE(music->isPlaying());
    // 4 while switched off must not advance the position.
    app.advance(4);

    delegate->handleBackgroundMusic();
    EXPECT_FALSE(delegate->noBackgroundMusic());
    EXPECT_EQ(app.defaultsValue(UDKey::NoBackgroundMusic), Value(false));
    EXPECT_TRUE(music->isPlaying());
    EXPECT_EQ(delegate->backgroundMusicPlayer(), music) << "never re-created";
    EXPECT_NEAR(music->currentTime(), pausedAt, 1e-6);
    // One play from launch and one resume from switching back on; the player is paused and
    // resumed, never restarted.
    EXPECT_EQ(countEvents(app, "background.mp3", "play"), 1u);
    EXPECT_EQ(countEvents(app, "background.mp3", "resume"), 1u);
}

// ---- effects ----

TEST(LaunchTest, AnEffectCutsThePreviousOne) {
    AppHarness app;
    auto delegate = app.app();
    delegate->playSound("correct");
    auto first = delegate->soundMusicPlayer();
    ASSERT_TRUE(first && first->isPlaying());
    // Zero loops: an effect plays once.
    EXPECT_EQ(first->numberOfLoops(), 0);
    app.advance(0.1);

    delegate->playSound("error");
    auto second = delegate->soundMusicPlayer();
    ASSERT_TRUE(second);
    // Each effect gets a new player.
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->isPlaying());
    EXPECT_TRUE(second->isPlaying());
    // The earlier effect is stopped exactly once when the next one starts.
    EXPECT_EQ(countEvents(app, "correct.wav", "stop"), 1u);
    // Files in the order started, the background music first; effect names gain the .wav
    // extension.
    EXPECT_EQ(app.playedSounds(), (std::vector<std::string>{"background.mp3", "correct.wav", "error.wav"}));

    // A sound that is not in the bundle leaves no player and plays nothing.
    delegate->playSound("nothing-here");
    // An unknown name clears the effect player to null, and the earlier effect stays stopped.
    EXPECT_EQ(delegate->soundMusicPlayer(), nullptr);
    EXPECT_FALSE(second->isPlaying());
}

TEST(LaunchTest, EffectsSwitchedOffStaySilentAndTheLastOneSoundsWhenSwitchedOn) {
    AppHarness app;
    auto delegate = app.app();
    // Switches effects off and stores the switch.
    delegate->handleSoundMusic();
    EXPECT_TRUE(delegate->noSoundMusic());
    EXPECT_EQ(app.defaultsValue(UDKey::NoSoundMusic), Value(true));

    delegate->playSound("enter");
    auto effect = delegate->soundMusicPlayer();
    ASSERT_TRUE(effect) << "made and prepared, but silent";
    EXPECT_FALSE(effect->isPlaying());
    EXPECT_EQ(countEvents(app, "enter.wav", "play"), 0u);

    delegate->handleSoundMusic();
    EXPECT_FALSE(delegate->noSoundMusic());
    // Switching effects back on plays the last effect made.
    EXPECT_TRUE(effect->isPlaying());
    EXPECT_EQ(countEvents(app, "enter.wav", "play"), 1u);
    app.advance(1);
    // One after it started, the effect has ended, since it does not loop.
    EXPECT_FALSE(effect->isPlaying()) << "played once";

    // A finished effect sounds again when effects are switched off and on.
    delegate->handleSoundMusic();
    // Off and on again plays the finished effect once more, making two plays.
    delegate->handleSoundMusic();
    EXPECT_EQ(countEvents(app, "enter.wav", "play"), 2u);
}

TEST(LaunchTest, EffectsSwitchReadFromStoreBeforeEachEffect) {
    AppHarness app;
    auto delegate = app.app();
    // Another part of the game stored the switch directly.
    UserDataBasic::setBoolValue(true, UDKey::NoSoundMusic);
    delegate->playSound("cancel");
    // playSound reads the stored switch first, so the delegate's flag follows the store.
    EXPECT_TRUE(delegate->noSoundMusic());
    EXPECT_EQ(countEvents(app, "cancel.wav", "play"), 0u);
}

// ---- points and counters ----

TEST(LaunchTest, BalanceChangesAreStoredAndNeverBelowZero) {
    // The largest 32-bit balance, for the case that must not wrap.
    const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // Each case: the stored balance, add or subtract, the amount, and the expected balance; 30 -
    // 50 would give -20 and stops at 0, and kMax - 5 + 20 would pass kMax and stops there.
    const struct {
        std::int64_t stored;
        bool add;
        std::int32_t amount;
        std::int32_t expected;
    } cases[] = {
        {30, false, 50, 0},  {70, false, 50, 20}, {0, false, 20, 0},         {0, true, 20, 20},
        {100, true, 10, 110}, {kMax - 5, true, 20, kMax}, {50, false, 50, 0},
    };
    // One harness for all cases: the first case launches it and later ones restart it, so each
    // stored balance is read at startup.
    AppHarness app(AppHarness::notLaunched());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + (c.add ? " + " : " - ") + std::to_string(c.amount));
        app.setDefaultsValue(UDKey::HasHowManyCoins, c.stored);
        app.isLaunched() ? app.restart() : app.launch();
        auto delegate = app.app();
        EXPECT_EQ(delegate->hasHowManyCoin(), c.stored);
        c.add ? delegate->addCoin(c.amount) : delegate->subCoin(c.amount);
        EXPECT_EQ(delegate->hasHowManyCoin(), c.expected);
        // Every change is written back to the store straight away.
        EXPECT_EQ(app.defaultsValue(UDKey::HasHowManyCoins), Value(c.expected));
    }
}

TEST(LaunchTest, CountersAndSwitchesContinueAfterARestart) {
    AppHarness app;
    auto delegate = app.app();
    delegate->addCoin(70);
    delegate->addHasWinNum();
    delegate->addHasWinNum();
    delegate->addHasFailNum();
    delegate->handleSoundMusic();
    delegate->handleBackgroundMusic();
    // Counters are stored as they change, before any restart.
    EXPECT_EQ(app.defaultsValue(UDKey::WinNum), Value(2));
    EXPECT_EQ(app.defaultsValue(UDKey::FailNum), Value(1));

    app.restart();
    // A restart makes a new delegate, so it is fetched again.
    delegate = app.app();
    EXPECT_EQ(delegate->hasHowManyCoin(), 70);
    EXPECT_EQ(delegate->hasWinNum(), 2);
    EXPECT_EQ(delegate->hasFailNum(), 1);
    EXPECT_TRUE(delegate->noSoundMusic()) << "known before any effect plays";
    // No effect player is made until an effect is asked for.
    EXPECT_EQ(delegate->soundMusicPlayer(), nullptr);
    EXPECT_TRUE(delegate->noBackgroundMusic());
    // The music player is made but stays paused, since the switch was stored off.
    EXPECT_FALSE(delegate->backgroundMusicPlayer()->isPlaying());

    delegate->addHasWinNum();
    delegate->subCoin(20);
    app.restart();
    EXPECT_EQ(app.app()->hasWinNum(), 3);
    // 70 - 20 = 50, and the third win adds to the two kept across the earlier restart.
    EXPECT_EQ(app.app()->hasHowManyCoin(), 50);
}

// ---- analytics and push ----

TEST(LaunchTest, AnalyticsAndPushStartHalfASecondAfterLaunch) {
    // These services are shared across harnesses, so the counts are taken as offsets from their
    // values now.
    auto& analytics = services::Analytics::sharedInstance();
    auto& push = services::Push::sharedInstance();
    const int analyticsStarts = analytics.startCount();
    const int pushSetups = push.setupCount();

    AppHarness app(AppHarness::notLaunched());
    // A launch carrying a remote notification; push must receive these options unchanged.
    Value options;
    options.set("remoteNotification", Value::Dictionary{{"aps", Value::Dictionary{{"alert", "hello"}}}});
    app.launch(options);
    // 0.45 is short of the half-second start, so nothing has started; 0.1 more passes it.
    app.advance(0.45);
    EXPECT_EQ(analytics.startCount(), analyticsStarts);
    EXPECT_EQ(push.setupCount(), pushSetups);

    app.advance(0.1);
    EXPECT_EQ(analytics.startCount(), analyticsStarts + 1);
    EXPECT_TRUE(analytics.isStarted());
    EXPECT_EQ(analytics.appKey(), AppSettings::analyticsAppKey());
    // The analytics key must be 24 characters long.
    EXPECT_EQ(analytics.appKey().size(), 24u);
    EXPECT_EQ(analytics.reportPolicy(), 1);
    EXPECT_EQ(analytics.channelId(), "");
    EXPECT_EQ(push.registeredTypes(), 7);
    EXPECT_EQ(push.setupCount(), pushSetups + 1);
    EXPECT_EQ(push.launchOptions(), options);
    EXPECT_TRUE(push.isConfigured()) << "PushConfig was read from the bundle";

    app.advance(5);
    // Five more gives no second setup.
    EXPECT_EQ(push.setupCount(), pushSetups + 1) << "once per launch";
}

TEST(LaunchTest, PushAliasTenSecondsAfterAnActivationIsThatMomentsDate) {
    auto& push = services::Push::sharedInstance();
    AppHarness app(AppHarness::notLaunched());
    // The clock starts eight seconds before midnight, so the update ten seconds after launch runs
    // on the next day and takes that day as its alias.
    app.setWallClock(2024, 3, 31, 23, 59, 52);
    app.launch();
    app.advance(9.9);
    // Whatever an earlier launch left, this one has not set its alias yet.
    const auto before = push.lastAlias();
    // An earlier test may have left an alias; this only requires that it is not yet this launch's.
    EXPECT_NE(before, std::optional<std::string>("20240401"));
    app.advance(0.2);
    EXPECT_EQ(push.lastAlias(), std::optional<std::string>("20240401")) << "the date when the update runs";
    EXPECT_TRUE(push.lastTags().empty());

    // Each activation schedules its own update; nothing cancels one.
    app.setWallClock(2024, 4, 30, 23, 59, 55);
    app.moveToBackground();
    app.returnToForeground();
    app.advance(2);
    app.moveToBackground();
    app.returnToForeground();
    app.advance(8.1);
    EXPECT_EQ(push.lastAlias(), std::optional<std::string>("20240501"));
}

TEST(LaunchTest, ADeviceTokenIsRegisteredAndOverwritesTheStoredOne) {
    AppHarness app(AppHarness::notLaunched());
    // A token stored before launch, which registration must overwrite.
    app.setDefaultsValue(UDKey::DeviceToken, foundation::Bytes{1, 2, 3});
    app.launch();
    app.advance(0.6);  // registration, then the token on the main loop
    // The installation's token, which registration is expected to deliver and store.
    const auto token = services::Push::installationToken();
    EXPECT_EQ(app.defaultsValue(UDKey::DeviceToken), Value(token));
    EXPECT_EQ(services::Push::sharedInstance().registeredToken(), std::optional<foundation::Bytes>(token));

    // A token the system hands over later replaces it.
    const foundation::Bytes later{9, 8, 7, 6};
    // A token delivered later replaces both the stored and the registered one.
    ui::Application::shared().deliverDeviceToken(later);
    EXPECT_EQ(app.defaultsValue(UDKey::DeviceToken), Value(later));
    EXPECT_EQ(services::Push::sharedInstance().registeredToken(), std::optional<foundation::Bytes>(later));
}

TEST(LaunchTest, ReceivedNotificationsGoToThePushClientAndCallbackURLsToTheSocialFacade) {
    AppHarness app;
    const Value notification(Value::Dictionary{{"aps", Value::Dictionary{{"alert", "新题上线"}}}});
    ui::Application::shared().deliverRemoteNotification(notification);
    // The push client keeps received notifications in order; the newest must be the one just
    // delivered.
    ASSERT_FALSE(services::Push::sharedInstance().notifications().empty());
    EXPECT_EQ(services::Push::sharedInstance().notifications().back(), notification);

    // The facade answers: an app outside the social three is refused, and so is a WeChat URL that
    // answers no request (the routed, accepted answers are the share scenarios' subject).
    EXPECT_FALSE(ui::Application::shared().handleOpenURL("myapp://anything", "com.example.other"));
    EXPECT_FALSE(ui::Application::shared().handleOpenURL("wx3f9b02c7e1a84d65://sendresp?serial=1&errCode=0",
                                                         "com.tencent.xin"));
    // After refusing both URLs, the facade still has its WeChat manager.
    ASSERT_NE(SocialManager::sharedInstance().weiXinManager(), nullptr);
}

}  // namespace
