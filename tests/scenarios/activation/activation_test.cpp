// What the game does each time it becomes active: the daily reward dialog, the rating prompt
// and its answers, the store link, and the backup tag of the database folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Src/Tool/MHandle.h"
#include "data/UserDataBasic.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "support/AppHarness.h"
#include "ui/AlertView.h"
#include "ui/Application.h"

namespace {

using foundation::Value;
using testsupport::AppHarness;

// The tests find the dialog, the alert and their buttons by these exact texts, so any change to
// the game's wording must be made here as well.
constexpr const char* kRewardTitle = "每日奖励";
constexpr const char* kRewardMessage = "每日登录奖励20智力值";
constexpr const char* kRewardButton = "开始答题";
constexpr const char* kPromptTitle = "提示";
constexpr const char* kPromptMessage = "请您大发慈悲给一个好评吧！";
constexpr const char* kRefuse = "狠心拒绝";
constexpr const char* kRate = "赏赐一个";
// The link that the rating answer must open; it is checked both in the list of opened URLs and in
// the log.
constexpr const char* kStoreUrl = "itms-apps://itunes.apple.com/app/id4960217385";

// A calendar day for the harness's wall clock. Stored dates are compared only with `day`, the day
// of the month, so 2015-5-10 is expected to be stored as 10.
struct Day {
    int year, month, day;
};

// Launches on the day (the launch is the first activation).
void launchOn(AppHarness& app, Day day) {
    // The clock is set before the launch, so the first activation reads this day.
    app.setWallClock(day.year, day.month, day.day, 9);
    app.launch();
    app.settle();
}

// Home and back on the day: one more activation, with the dialog's zoom-in done.
void reactivateOn(AppHarness& app, Day day) {
    // The clock moves while the game is in the background, so the activation that
    // returnToForeground triggers sees the new day.
    app.moveToBackground();
    app.setWallClock(day.year, day.month, day.day, 9);
    app.returnToForeground();
    app.settle();
}

// Searches every visible alert, not just the top one, and matches on the title only; callers check
// the message and the buttons where they matter.
bool promptShows() {
    for (const auto& alert : ui::AlertView::visibleAlerts())
        if (alert->title() == kPromptTitle) return true;
    return false;
}

// The reward dialog is a custom view, not an alert, so it is found by its title text on screen.
bool rewardShows(const AppHarness& app) { return app.showsText(kRewardTitle); }

// Reads the persisted coin count, which is compared with the in-memory count from hasHowManyCoin.
std::int64_t storedCoins(const AppHarness& app) { return app.defaultsValue(UDKey::HasHowManyCoins).asInt(); }

// Binary mode keeps newlines byte for byte; a missing file reads as an empty string, which then
// fails the length check in expectTagged.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder that the game tags; it lies under the data directory, which some tests delete.
std::filesystem::path dbFolder() { return foundation::paths::dataDir() / "db"; }

// ---- the daily reward ----

TEST(ActivationTest, FirstActivationRecordsTheFirstDaysAndShowsNothing) {
    // `network` left empty means the harness has not yet reported reachability; only a reachable
    // network makes the first activation write the rating day.
    struct Case {
        const char* name;
        std::optional<bool> network;
        bool ratingDayRecorded;
    } cases[] = {
        {"reachable", true, true},
        {"unreachable", false, false},
        {"not reported yet", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness app(AppHarness::notLaunched("phone", c.network));
        launchOn(app, {2015, 5, 10});
        EXPECT_FALSE(rewardShows(app));
        EXPECT_FALSE(promptShows());
        // The first activation stores only its day, 10, under the first-run key; the reward date
        // stays unset until the reward is taken.
        EXPECT_EQ(app.defaultsValue(UDKey::EverydayFirstLaunchFirstRunDate), Value(10));
        EXPECT_FALSE(app.hasDefaultsValue(UDKey::EverydayFirstLaunchDate));
        EXPECT_EQ(app.hasDefaultsValue(UDKey::GoToAppStoreFirstRunDate), c.ratingDayRecorded);
        if (c.ratingDayRecorded) {
            EXPECT_EQ(app.defaultsValue(UDKey::GoToAppStoreFirstRunDate), Value(10));
        }
    }
}

// A fresh phone install with no network, so the rating prompt cannot come between the reward
// dialog and the checks.
TEST(ActivationTest, RewardAtTheNextActivationSameDayAndNeverAgainAfterItsButton) {
    AppHarness app(AppHarness::notLaunched("phone", false));
    launchOn(app, {2015, 5, 10});
    ASSERT_FALSE(rewardShows(app));

    // The second activation of the same day is the first one that shows the reward.
    reactivateOn(app, {2015, 5, 10});
    ASSERT_TRUE(rewardShows(app));
    EXPECT_TRUE(app.showsText(kRewardMessage));
    // The dialog is reached through the shared MHandle, which holds the most recent one shown.
    auto pop = MHandle::sharedInstance().firstLaunchPop();
    ASSERT_TRUE(pop);
    EXPECT_TRUE(app.isOnScreen(*pop->middleBtn()));
    EXPECT_EQ(pop->middleBtn()->currentTitle(), kRewardButton);
    // Only the middle button is used; the side buttons are hidden and the tips line is empty.
    EXPECT_TRUE(pop->leftBtn()->isHidden());
    EXPECT_TRUE(pop->rightBtn()->isHidden());
    EXPECT_EQ(pop->tipsLabel()->text(), "");
    EXPECT_EQ(pop->customView()->superview(), app.topScreen()->view()) << "shown on the top screen";

    // The coin count is taken before the tap, so the +20 check holds whatever the starting
    // balance.
    const std::int32_t before = app.app()->hasHowManyCoin();
    ASSERT_TRUE(app.pressButton(kRewardButton));
    app.settle();
    EXPECT_FALSE(rewardShows(app)) << "the button closes the dialog";
    EXPECT_EQ(app.app()->hasHowManyCoin(), before + 20);
    EXPECT_EQ(storedCoins(app), before + 20);
    // Taking the reward persists the "has" flag and the day it was taken.
    EXPECT_EQ(app.defaultsValue(UDKey::EverydayFirstLaunch), Value("has"));
    EXPECT_EQ(app.defaultsValue(UDKey::EverydayFirstLaunchDate), Value(10));

    // Never again: not the same day, not the next days, not in a new process.
    for (Day day : {Day{2015, 5, 10}, Day{2015, 5, 11}, Day{2015, 5, 12}, Day{2015, 6, 10}}) {
        reactivateOn(app, day);
        EXPECT_FALSE(rewardShows(app)) << day.month << "-" << day.day;
    }
    // restart begins a new process on the same stored defaults, so the rule against a second
    // reward has to come from what is on disk.
    app.restart();
    app.settle();
    EXPECT_FALSE(rewardShows(app));
    EXPECT_EQ(app.app()->hasHowManyCoin(), before + 20);
}

TEST(ActivationTest, AnUnansweredDialogComesBackAndTheReplacedOneStillCloses) {
    AppHarness app(AppHarness::notLaunched("phone", false));
    launchOn(app, {2015, 5, 10});
    reactivateOn(app, {2015, 5, 10});
    // The first reward dialog is left unanswered.
    auto first = MHandle::sharedInstance().firstLaunchPop();
    ASSERT_TRUE(first && first->customView());

    reactivateOn(app, {2015, 5, 11});
    const auto second = MHandle::sharedInstance().firstLaunchPop();
    // The next activation shows a new dialog object on top, not the old one shown again.
    ASSERT_TRUE(second && second != first);
    // The test drops its own strong reference, so the weak pointer shows whether the game itself
    // still holds the first dialog.
    std::weak_ptr<CustomPopView> weakFirst = first;
    const auto firstButton = first->middleBtn();
    first.reset();  // the test keeps no hold on it

    // pressButton hits the topmost button with this title.
    ASSERT_TRUE(app.pressButton(kRewardButton));  // the top one: the second
    app.settle();
    EXPECT_FALSE(second->customView()) << "the second dialog closed";
    // A fresh install starts at 0 coins, so one payment gives exactly 20.
    EXPECT_EQ(app.app()->hasHowManyCoin(), 20);

    ASSERT_TRUE(weakFirst.lock()) << "a dialog still on screen is kept for its button";
    ASSERT_TRUE(app.isOnScreen(*firstButton));
    ASSERT_TRUE(app.tap(firstButton));
    app.settle();
    EXPECT_FALSE(rewardShows(app)) << "the replaced dialog closed on its own button";
    EXPECT_FALSE(weakFirst.lock()) << "and was let go";
    // The first dialog's button, pressed after the second already paid, closes it without a second
    // payment.
    EXPECT_EQ(app.app()->hasHowManyCoin(), 20) << "the reward is paid once, by the first answer";
    // The stored reward day is 11, the day of the answer that paid.
    EXPECT_EQ(app.defaultsValue(UDKey::EverydayFirstLaunchDate), Value(11));
}

// ---- the rating prompt ----

TEST(ActivationTest, PromptOnlyWithAReachableNetwork) {
    AppHarness app(AppHarness::notLaunched("phone", false));
    // The reward was taken in an earlier run, so no dialog comes in between.
    app.setDefaultsValue(UDKey::EverydayFirstLaunchFirstRunDate, 1);
    app.setDefaultsValue(UDKey::EverydayFirstLaunchDate, 2);
    app.setDefaultsValue(UDKey::EverydayFirstLaunch, "has");
    launchOn(app, {2015, 5, 10});

    // No network: the rule for the prompt is skipped and no first-run day is written.
    reactivateOn(app, {2015, 5, 12});
    EXPECT_FALSE(promptShows());
    EXPECT_FALSE(app.hasDefaultsValue(UDKey::GoToAppStoreFirstRunDate)) << "the rule is not even asked";

    app.setNetworkReachable(true);
    // Day 13 is the first activation with a network, so the value written is 13.
    reactivateOn(app, {2015, 5, 13});
    EXPECT_FALSE(promptShows()) << "the first activation with network only records its day";
    EXPECT_EQ(app.defaultsValue(UDKey::GoToAppStoreFirstRunDate), Value(13));

    app.setNetworkReachable(false);
    reactivateOn(app, {2015, 5, 14});
    EXPECT_FALSE(promptShows());

    app.setNetworkReachable(true);
    // The clock goes back to day 13, the recorded day itself; the prompt must still show here.
    reactivateOn(app, {2015, 5, 13});
    ASSERT_TRUE(promptShows()) << "due from the next activation with network, the same day too";
    // The newest visible alert is the prompt; index 0 is its cancel button, the refusal.
    const auto alert = ui::AlertView::visibleAlerts().back();
    EXPECT_EQ(alert->message(), kPromptMessage);
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), kRefuse);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), kRate);
}

TEST(ActivationTest, RatingStoresHasOpensTheStoreAndNeverAsksAgain) {
    // The default notLaunched state has a reachable network, since the prompt shows at the second
    // activation.
    AppHarness app(AppHarness::notLaunched());
    launchOn(app, {2015, 5, 10});
    reactivateOn(app, {2015, 5, 10});
    ASSERT_TRUE(promptShows());

    // Capturing starts before the tap, so the log line with the link is caught.
    foundation::LogCapture log;
    ASSERT_TRUE(app.pressAlertButton(kRate));
    EXPECT_FALSE(promptShows());
    EXPECT_EQ(app.defaultsValue(UDKey::GoToAppStore), Value("has"));
    EXPECT_EQ(app.defaultsValue(UDKey::GoToAppStoreDate), Value(10));
    // openedURLs records each open request, so a single entry means the store was opened once.
    EXPECT_EQ(ui::Application::shared().openedURLs(), std::vector<std::string>{kStoreUrl});
    EXPECT_TRUE(log.contains(kStoreUrl)) << "no store here: the link goes to the log";
    // Rating writes nothing under the reward's keys.
    EXPECT_FALSE(app.hasDefaultsValue(UDKey::EverydayFirstLaunch)) << "the reward is untouched";

    // The same day, later days and later months; once the "has" answer is stored, no prompt
    // appears again.
    for (Day day : {Day{2015, 5, 10}, Day{2015, 5, 13}, Day{2015, 6, 1}, Day{2015, 7, 31}}) {
        reactivateOn(app, day);
        EXPECT_FALSE(promptShows()) << day.month << "-" << day.day;
    }
    // Still one opened URL, so no later activation opened the store again.
    EXPECT_EQ(ui::Application::shared().openedURLs().size(), 1u);
}

TEST(ActivationTest, StoreLinkGoesToTheStoreAppWhereOneIsThere) {
    AppHarness app;
    std::vector<std::string> received;
    // A handler registered for the store's scheme receives the link, and it no longer goes to the
    // log.
    ui::Application::shared().registerURLHandler("itms-apps", [&](const std::string& url) {
        received.push_back(url);
        return true;
    });
    foundation::LogCapture log;
    // Called directly, without the prompt.
    MHandle::sharedInstance().goToAppStore();
    EXPECT_EQ(received, std::vector<std::string>{kStoreUrl});
    EXPECT_FALSE(log.contains(kStoreUrl));
}

// After a refusal the prompt stays away on the first day and the day after, by plain day
// numbers, and comes back on every other day.
TEST(ActivationTest, AfterARefusalThePromptSkipsTheFirstDayAndTheNext) {
    // `firstDay` is the day of the refusal; each pair in `later` is an activation day and whether
    // the prompt must show, run in order.
    struct Case {
        Day firstDay;
        std::vector<std::pair<Day, bool>> later;  // day, prompt shown
    } cases[] = {
        {{2015, 5, 10},
         {{{2015, 5, 10}, false},
          {{2015, 5, 11}, false},
          {{2015, 5, 12}, true},
          {{2015, 5, 31}, true},
          {{2015, 6, 1}, true},
          {{2015, 6, 9}, true},
          {{2015, 6, 10}, false},
          {{2015, 6, 11}, false},
          {{2015, 6, 12}, true}}},
        {{2015, 5, 31}, {{{2015, 5, 31}, false}, {{2015, 6, 1}, true}, {{2015, 6, 30}, true}, {{2015, 7, 31}, false}}},
        {{2015, 4, 30}, {{{2015, 4, 30}, false}, {{2015, 5, 1}, true}, {{2015, 5, 30}, false}, {{2015, 5, 31}, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstDay.day);
        AppHarness app(AppHarness::notLaunched());
        launchOn(app, c.firstDay);
        // The launch on this day records the first-run day; the reactivation on the same day shows
        // the prompt.
        reactivateOn(app, c.firstDay);
        ASSERT_TRUE(promptShows());
        ASSERT_TRUE(app.pressAlertButton(kRefuse));
        EXPECT_EQ(app.defaultsValue(UDKey::GoToAppStoreDate), Value(c.firstDay.day));
        EXPECT_FALSE(app.hasDefaultsValue(UDKey::GoToAppStore));
        EXPECT_TRUE(ui::Application::shared().openedURLs().empty());

        for (const auto& [day, shown] : c.later) {
            reactivateOn(app, day);
            EXPECT_EQ(promptShows(), shown) << day.month << "-" << day.day;
            // Each prompt that shows is refused again, so it does not stay up into the next
            // activation.
            if (promptShows()) app.pressAlertButton(kRefuse);
        }
        EXPECT_EQ(app.defaultsValue(UDKey::GoToAppStoreFirstRunDate), Value(c.firstDay.day)) << "written once";
    }
}

TEST(ActivationTest, PromptAndRewardAtOneActivationAreAnsweredApart) {
    AppHarness app(AppHarness::notLaunched());
    launchOn(app, {2015, 5, 10});
    reactivateOn(app, {2015, 5, 11});
    ASSERT_TRUE(promptShows());
    ASSERT_TRUE(rewardShows(app));
    // The result is left unchecked: the point is that the press pays nothing while the alert is
    // up.
    app.pressButton(kRewardButton);
    EXPECT_TRUE(rewardShows(app)) << "the alert lies above the dialog and takes the tap";
    EXPECT_EQ(app.app()->hasHowManyCoin(), 0);

    // Refusing the prompt leaves the reward dialog and its keys as they were.
    ASSERT_TRUE(app.pressAlertButton(kRefuse));
    EXPECT_TRUE(rewardShows(app));
    EXPECT_FALSE(app.hasDefaultsValue(UDKey::EverydayFirstLaunch));

    ASSERT_TRUE(app.pressButton(kRewardButton));
    app.settle();
    EXPECT_FALSE(rewardShows(app));
    EXPECT_EQ(app.app()->hasHowManyCoin(), 20);
    // The refusal's day, 11, is stored as the prompt date, and no rating answer is stored.
    EXPECT_EQ(app.defaultsValue(UDKey::GoToAppStoreDate), Value(11));
    EXPECT_FALSE(app.hasDefaultsValue(UDKey::GoToAppStore));
}

// ---- the database folder ----

void expectTagged(const std::filesystem::path& folder) {
    // The tag must be a 43-character signature line, a newline, and then a comment line starting
    // with '#'. A size of at least 45 lets the checks read indexes 43 and 44, and the file must
    // end with a newline.
    const std::string tag = readFile(folder / "CACHEDIR.TAG");
    ASSERT_GE(tag.size(), 45u);
    EXPECT_EQ(tag.substr(0, 43), "Signature: 8a477f597d28d172789f06886806bc55");
    EXPECT_EQ(tag[43], '\n');
    EXPECT_EQ(tag[44], '#') << "then a comment line";
    EXPECT_EQ(tag.back(), '\n');
}

TEST(ActivationTest, EveryActivationTagsTheDbFolderWhetherItExistedOrNot) {
    AppHarness app(AppHarness::notLaunched("phone", false));
    // The data directory does not exist yet, so the launch has to create the db folder itself.
    ASSERT_FALSE(std::filesystem::exists(foundation::paths::dataDir()));
    launchOn(app, {2015, 5, 10});
    expectTagged(dbFolder());
    // The folder is created and tagged without the database being created.
    EXPECT_FALSE(app.databaseExists()) << "the folder is made without opening the store";

    // Only the tag is removed; the next activation must write it again into the existing folder.
    std::filesystem::remove(dbFolder() / "CACHEDIR.TAG");
    reactivateOn(app, {2015, 5, 10});
    expectTagged(dbFolder());

    // With the whole data directory gone, the activation recreates both the folder and the tag.
    std::filesystem::remove_all(foundation::paths::dataDir());
    reactivateOn(app, {2015, 5, 10});
    expectTagged(dbFolder());
}

TEST(ActivationTest, ATagThatCannotBeWrittenIsLoggedAndTheGameGoesOn) {
    AppHarness app(AppHarness::notLaunched("phone", false));
    std::filesystem::create_directories(foundation::paths::dataDir());
    // A regular file sits where the db folder should be, so tagging it fails.
    std::ofstream(dbFolder()) << "not a folder";
    foundation::LogCapture log;
    launchOn(app, {2015, 5, 10});
    // On failure, the captured lines are printed to show what was logged instead.
    EXPECT_TRUE(log.contains("Error excluding db from backup ")) << testing::PrintToString(log.lines());
    EXPECT_TRUE(std::filesystem::is_regular_file(dbFolder())) << "nothing is put in its place";

    // Called directly: a missing path returns false, and the log names the path's last component.
    EXPECT_FALSE(MHandle::sharedInstance().addSkipBackupAttributeToItemAtPath(app.home() / "missing"));
    EXPECT_TRUE(log.contains("Error excluding missing from backup "));
    // An existing folder returns true and gets the same tag file.
    EXPECT_TRUE(MHandle::sharedInstance().addSkipBackupAttributeToItemAtPath(app.home()));
    expectTagged(app.home());
}

}  // namespace
