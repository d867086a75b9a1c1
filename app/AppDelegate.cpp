/*
 * Runs the game's launch and life cycle: it builds the window and root navigation controller
 * (HomeD on a tablet, HomeViewController otherwise), starts the background music, and half a
 * second later starts analytics and push registration. It keeps in-memory copies of the points
 * balance, the win and fail counters and the two sound switches, loaded from UserDataBasic at
 * launch. Every change goes through a method here that updates the copy and writes the store; a
 * change to the balance also refreshes a PointsScreen if one is on top. A failed settings write
 * leads to at most one notice per run.
 */
#include "app/AppDelegate.h"

#include <algorithm>
#include <limits>

#include "Src/Tool/MHandle.h"
#include "app/AppSettings.h"
#include "context/PointsScreen.h"
#include "social/SocialManager.h"
#include "data/UserDataBasic.h"
#include "foundation/Calendar.h"
#include "foundation/Resources.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "media/AudioPlayer.h"
#include "screens/home/HomeD.h"
#include "screens/home/HomeViewController.h"
#include "services/Analytics.h"
#include "services/Push.h"
#include "ui/Device.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"
#include "views/CustomPopView.h"

namespace {

// Seconds from launch until analytics and push start.
constexpr double kServicesStartDelay = 0.5;
// Seconds after each activation before the date alias goes to push; each activation posts its own
// call, so quick switches can send it more than once.
constexpr double kPushTagDelay = 10.0;

// The balance and the counters are 32-bit: a sum past either end stops there instead of wrapping
// into a wrong sign.
std::int32_t clampToInt32(std::int64_t value) {
    // For example, a balance of 2147483640 plus 20 gives 2147483647 instead of a negative number.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Effects are decoded whole so they start at once; the music streams, read only when it plays.
std::shared_ptr<media::AudioPlayer> makePlayer(const std::string& name, const std::string& type, bool streaming) {
    const auto path = foundation::resources::pathFor(name, type);
    // A missing resource gives a null player, which both play methods treat as silence.
    if (!path) return nullptr;
    return streaming ? media::AudioPlayer::createStreaming(*path) : media::AudioPlayer::create(*path);
}

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::shared() { return ui::Application::shared().delegateAs<AppDelegate>(); }

// ---- launch and life cycle ----

bool AppDelegate::didFinishLaunching(const foundation::Value& launchOptions) {
    // Read once here; the root screen chosen below depends on it.
    m_isPad = MHandle::sharedInstance().isPad();
    // The copies are loaded before the window is made, so they are in place before anything can
    // change them.
    loadStoredScores();
    // A failed write comes in the middle of whatever changed a value: the notice waits its turn.
    foundation::UserDefaults::standard().setSaveFailureHandler([weak = weak_from_this()] {
        foundation::RunLoop::main().post(weak, [](AppDelegate& self) { self.tellProgressCannotBeSaved(); });
    });

    const ui::Rect screenBounds = ui::Screen::main().bounds();
    m_window = ui::Window::create(screenBounds);

    std::shared_ptr<ui::ViewController> root;
    if (m_isPad) {
        root = std::make_shared<HomeD>("HomeD");
    } else {
        // Only on a phone is the home screen also kept in m_homeVC; on a tablet that member stays
        // empty.
        m_homeVC = std::make_shared<HomeViewController>("HomeViewController");
        root = m_homeVC;
    }
    m_rootNav = ui::NavigationController::create(root);

    // Started before the window is shown; with the music switch off, the player is prepared but
    // stays silent.
    playBackgroundSound("background");

    m_rootNav->view()->setFrame({0, 0, screenBounds.size.width, screenBounds.size.height});
    m_rootNav->interactivePopGestureRecognizer()->setDelegate(
        std::weak_ptr<ui::GestureRecognizerDelegate>(std::static_pointer_cast<ui::GestureRecognizerDelegate>(shared_from_this())));
    m_rootNav->setNavigationBarHidden(true, false);

    m_window->setRootViewController(m_rootNav);
    m_window->makeKeyAndVisible();

    // launchOptions is copied into the closure, so the delayed call does not depend on the
    // caller's value.
    foundation::RunLoop::main().after(kServicesStartDelay, weak_from_this(), [launchOptions](AppDelegate& self) {
        self.initStatisticsAndJpush(launchOptions);
    });
    return true;
}

void AppDelegate::loadStoredScores() {
    m_hasHowManyCoin = static_cast<std::int32_t>(UserDataBasic::getIntValueForKey(UDKey::HasHowManyCoins));
    m_hasWinNum = static_cast<std::int32_t>(UserDataBasic::getIntValueForKey(UDKey::WinNum));
    m_hasFailNum = static_cast<std::int32_t>(UserDataBasic::getIntValueForKey(UDKey::FailNum));
    m_noSoundMusic = UserDataBasic::getBoolValueForKey(UDKey::NoSoundMusic);
}

void AppDelegate::tellProgressCannotBeSaved() {
    // Shown only once there is a root navigation controller with a screen on top; a failure that
    // comes earlier leaves the flag unset, so a later failure can still show the notice.
    if (m_toldCannotSave || !m_rootNav) return;
    auto top = m_rootNav->topViewController();
    if (!top) return;
    m_toldCannotSave = true;
    const ui::Rect screen = ui::Screen::main().bounds();
    // Kept in a member, so the dialog stays alive while it is on screen.
    m_cannotSavePopView = CustomPopView::create({0, 0, screen.size.width, screen.size.height});
    // A settings file that could not be read at launch is kept untouched, and nothing is retried:
    // the words say so, rather than promising a retry that never comes.
    const bool kept = foundation::UserDefaults::standard().keepsUnreadFile();
    // Which message set is shown depends on whether the store kept an unreadable file or simply
    // failed to write.
    m_cannotSavePopView->showPopViewInView(
        top->view(), "无法保存进度",
        kept ? "启动时读不出已保存的设置，\n原文件原样保留，没有被改写" : "存储空间不足或无法写入，\n智力值和答题进度暂时保存不了",
        std::string(kept ? "本次的智力值和答题进度不会保存" : "腾出空间后会自动重试保存"), "我知道了", std::nullopt, std::nullopt, {},
        true);
}

void AppDelegate::willResignActive() {
    handleBackgroundMusicPause();
    // Both players pause when the game leaves the foreground, but on activation only the music
    // resumes; an effect that was cut off stays paused.
    handleSoundMusicPause();
}

void AppDelegate::didEnterBackground() {}

void AppDelegate::willEnterForeground() {}

void AppDelegate::didBecomeActive() {
    handleBackgroundMusicPlay();
    // The application argument is passed but not used by the handler.
    handleThePushRelatedAfterApplicationDidBecomeActive(&ui::Application::shared());
}

void AppDelegate::willTerminate() {}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const foundation::Bytes& deviceToken) {
    services::Push::sharedInstance().registerDeviceToken(deviceToken);
    // Stored so that the next user record MHandle sends carries the token.
    UserDataBasic::setObject(foundation::Value(deviceToken), UDKey::DeviceToken);
}

void AppDelegate::didReceiveRemoteNotification(const foundation::Value& userInfo) {
    services::Push::sharedInstance().handleRemoteNotification(userInfo);
}

bool AppDelegate::openURL(const std::string& url, const std::string& sourceApplication,
                          const foundation::Value& annotation) {
    return SocialManager::sharedInstance().openURL(url, sourceApplication, annotation);
}

// ---- analytics and push ----

void AppDelegate::initStatisticsAndJpush(const foundation::Value& launchOptions) {
    services::Analytics::sharedInstance().start(AppSettings::analyticsAppKey(), 1);
    initJPushWithOptions(launchOptions);
}

void AppDelegate::initJPushWithOptions(const foundation::Value& launchOptions) {
    auto& push = services::Push::sharedInstance();
    // The registration's answer goes to whichever delegate the application has then.
    push.onDeviceToken = [](const foundation::Bytes& token) { ui::Application::shared().deliverDeviceToken(token); };
    push.registerForRemoteNotificationTypes(services::Push::Badge | services::Push::Sound | services::Push::Alert);
    push.setup(launchOptions);
}

void AppDelegate::handleThePushRelatedAfterApplicationDidBecomeActive(ui::Application*) {
    foundation::RunLoop::main().after(kPushTagDelay, weak_from_this(),
                                      [](AppDelegate& self) { self.handleThePushTagDelay(); });
}

void AppDelegate::handleThePushTagDelay() {
    // The alias is the date in the yyyyMMdd pattern, so it changes each calendar day.
    const std::string alias = foundation::calendar::format(foundation::calendar::now(), "yyyyMMdd");
    services::Push::sharedInstance().setTags(
        {}, alias, [weak = weak_from_this()](int code, const std::set<std::string>& tags, const std::string& alias) {
            if (auto self = weak.lock()) self->tagsAliasCallback(code, tags, alias);
        });
}

// The push service's result is ignored.
void AppDelegate::tagsAliasCallback(int, const std::set<std::string>&, const std::string&) {}

// ---- sounds ----

void AppDelegate::playSound(const std::string& name, const std::optional<std::string>& type) {
    // The effects switch is read again from the store before each effect.
    m_noSoundMusic = UserDataBasic::getBoolValueForKey(UDKey::NoSoundMusic);
    // The previous effect is stopped first, so only one effect plays at a time.
    if (m_soundMusicPlayer) m_soundMusicPlayer->stop();
    m_soundMusicPlayer = makePlayer(name, type.value_or("wav"), false);
    if (!m_soundMusicPlayer) return;
    m_soundMusicPlayer->setNumberOfLoops(0);
    m_soundMusicPlayer->prepareToPlay();
    if (!m_noSoundMusic) m_soundMusicPlayer->play();
}

void AppDelegate::playBackgroundSound(const std::string& name, const std::optional<std::string>& type) {
    m_noBackgroundMusic = UserDataBasic::getBoolValueForKey(UDKey::NoBackgroundMusic);
    m_backgroundMusicPlayer = makePlayer(name, type.value_or("mp3"), true);
    if (!m_backgroundMusicPlayer) return;
    m_backgroundMusicPlayer->setNumberOfLoops(-1);
    m_backgroundMusicPlayer->prepareToPlay();
    if (!m_noBackgroundMusic) m_backgroundMusicPlayer->play();
}

void AppDelegate::handleBackgroundMusicPause() {
    if (m_backgroundMusicPlayer && m_backgroundMusicPlayer->isPlaying()) m_backgroundMusicPlayer->pause();
}

void AppDelegate::handleBackgroundMusicPlay() {
    // Does not resume while the music switch is off.
    if (m_backgroundMusicPlayer && !m_backgroundMusicPlayer->isPlaying() && !m_noBackgroundMusic)
        m_backgroundMusicPlayer->play();
}

void AppDelegate::handleSoundMusicPause() {
    if (m_soundMusicPlayer && m_soundMusicPlayer->isPlaying()) m_soundMusicPlayer->pause();
}

void AppDelegate::handleSoundMusicPlay() {
    if (m_soundMusicPlayer && !m_soundMusicPlayer->isPlaying() && !m_noSoundMusic) m_soundMusicPlayer->play();
}

void AppDelegate::handleBackgroundMusic() {
    // The flag is flipped, the player follows it, and the new value is written so the next launch
    // reads it.
    m_noBackgroundMusic = !m_noBackgroundMusic;
    if (m_noBackgroundMusic)
        handleBackgroundMusicPause();
    else
        handleBackgroundMusicPlay();
    UserDataBasic::setBoolValue(m_noBackgroundMusic, UDKey::NoBackgroundMusic);
}

void AppDelegate::handleSoundMusic() {
    m_noSoundMusic = !m_noSoundMusic;
    if (m_noSoundMusic)
        handleSoundMusicPause();
    else
        handleSoundMusicPlay();
    UserDataBasic::setBoolValue(m_noSoundMusic, UDKey::NoSoundMusic);
}

// ---- points and counters ----

void AppDelegate::addCoin(std::int32_t coin) {
    // Summed in 64 bits; a negative argument lowers the balance, and this path has no floor at
    // zero.
    m_hasHowManyCoin = clampToInt32(std::int64_t(m_hasHowManyCoin) + coin);
    UserDataBasic::setIntValue(m_hasHowManyCoin, UDKey::HasHowManyCoins);
    updateCoin();
}

void AppDelegate::setHasHowManyCoin(std::int32_t coins) {
    // A negative value becomes 0.
    m_hasHowManyCoin = std::max(0, coins);
    UserDataBasic::setIntValue(m_hasHowManyCoin, UDKey::HasHowManyCoins);
}

void AppDelegate::subCoin(std::int32_t coin) {
    // Floors at 0: with 15 points, subCoin(20) leaves 0, not -5.
    m_hasHowManyCoin = clampToInt32(std::max<std::int64_t>(0, std::int64_t(m_hasHowManyCoin) - coin));
    UserDataBasic::setIntValue(m_hasHowManyCoin, UDKey::HasHowManyCoins);
    updateCoin();
}

void AppDelegate::updateCoin() {
    if (!m_rootNav) return;
    // Only a PointsScreen on top is told to refresh; any other top screen is left as it is.
    if (auto screen = std::dynamic_pointer_cast<PointsScreen>(m_rootNav->topViewController())) screen->updateCoins();
}

void AppDelegate::addHasWinNum() {
    // Stops at the 32-bit maximum instead of wrapping.
    m_hasWinNum = clampToInt32(std::int64_t(m_hasWinNum) + 1);
    UserDataBasic::setIntValue(m_hasWinNum, UDKey::WinNum);
}

void AppDelegate::addHasFailNum() {
    m_hasFailNum = clampToInt32(std::int64_t(m_hasFailNum) + 1);
    UserDataBasic::setIntValue(m_hasFailNum, UDKey::FailNum);
}
