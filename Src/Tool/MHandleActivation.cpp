// What MHandle does each time the game becomes active: the rating prompt, the daily reward and
// the database folder's backup exclusion; and the store link.
#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "Src/Tool/MHandle.h"
#include "data/UserDataBasic.h"
#include "foundation/Config.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"
#include "network/AFGetData.h"
#include "context/AppContext.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/NavigationController.h"

namespace {

constexpr const char* kHas = "has";

constexpr const char* kRatingTitle = "提示";
constexpr const char* kRatingMessage = "请您大发慈悲给一个好评吧！";
constexpr const char* kRatingRefuse = "狠心拒绝";
constexpr const char* kRatingAccept = "赏赐一个";
constexpr int kRatingAcceptIndex = 1;

constexpr const char* kRewardTitle = "每日奖励";
constexpr const char* kRewardMessage = "每日登录奖励20智力值";
constexpr const char* kRewardButton = "开始答题";

constexpr const char* kCacheDirTagName = "CACHEDIR.TAG";
constexpr const char* kCacheDirTagComment =
    "# Mazzolin's puzzle store: backups skip this folder (see https://bford.info/cachedir/).";

// Writes the whole text to the file; the error of the step that failed otherwise.
std::error_code writeFile(const std::filesystem::path& file, const std::string& text) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return {errno, std::system_category()};
    std::error_code error;
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = {errno, std::system_category()};
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && !error) error = {errno, std::system_category()};
    return error;
}

}  // namespace

// ---- activation ----

void MHandle::doSomethingWhenAppDidBecomeActivde() {
    // The rating rule records its first day only at an activation with a reachable network.
    if (!AFGetData::sharedInstance().theNetworkTypeIsNone() && handleNeedGoToAppStoreToAddScore()) showRatingPrompt();
    if (handleNeedAddCoinsForEverydayFirstLaunch()) showDailyRewardDialog();
    stopSynchronousFiles();
}

void MHandle::showRatingPrompt() {
    // The window keeps a shown alert until it is answered; nothing here needs to.
    auto alert = ui::AlertView::create(kRatingTitle, kRatingMessage,
                                       std::weak_ptr<ui::AlertViewDelegate>(shared_from_this()), kRatingRefuse,
                                       {kRatingAccept});
    alert->show();
}

void MHandle::showDailyRewardDialog() {
    auto delegate = appContext();
    auto nav = delegate ? delegate->rootNav() : nullptr;
    auto top = nav ? nav->topViewController() : nullptr;
    if (!top) return;

    const ui::Rect screen = ui::Screen::main().bounds();
    auto pop = CustomPopView::create({0, 0, screen.size.width, screen.size.height});
    setFirstLaunchPop(pop);
    pop->showPopViewInView(top->view(), kRewardTitle, kRewardMessage, std::nullopt, kRewardButton, std::nullopt,
                           std::nullopt, std::weak_ptr<KpAlertViewDelegate>(shared_from_this()), true);
}

void MHandle::setFirstLaunchPop(std::shared_ptr<CustomPopView> pop) {
    // A closed dialog has let its backdrop go; so has one whose screen went away unanswered.
    std::erase_if(m_openRewardPops, [](const auto& open) { return !open->customView(); });
    if (pop) m_openRewardPops.push_back(pop);
    m_firstLaunchPop = std::move(pop);
}

// ---- the due rules ----
// The keys below go straight to the standard store, which writes them itself a second later
// (kLazyWriteDelay, together with every change made meanwhile), and at once when the game goes
// to the background or ends.

bool MHandle::isDue(const char* firstRunKey, const char* dayKey, const char* flagKey) {
    auto& defaults = foundation::UserDefaults::standard();
    const int today = getTodayDate();
    if (!defaults.contains(firstRunKey)) {
        defaults.set(firstRunKey, today);
        return false;
    }
    if (defaults.integer(dayKey) == 0) return true;
    if (defaults.contains(flagKey)) return false;
    // Plain day numbers: the two days from the first one on are quiet, across no month's end.
    const std::int64_t firstDay = defaults.integer(firstRunKey);
    return firstDay > today || today > firstDay + 1;
}

bool MHandle::handleNeedGoToAppStoreToAddScore() {
    return isDue(UDKey::GoToAppStoreFirstRunDate, UDKey::GoToAppStoreDate, UDKey::GoToAppStore);
}

bool MHandle::handleNeedAddCoinsForEverydayFirstLaunch() {
    return isDue(UDKey::EverydayFirstLaunchFirstRunDate, UDKey::EverydayFirstLaunchDate, UDKey::EverydayFirstLaunch);
}

// ---- answers ----

void MHandle::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) { alertView(alert, buttonIndex); }

void MHandle::alertView(ui::AlertView&, int clickedButtonAtIndex) {
    if (clickedButtonAtIndex == kRatingAcceptIndex) {
        handleHasGoToAppStoreAddScore();
        goToAppStore();
    } else {
        handleRejectGoToAppStoreAddScore();
    }
}

void MHandle::popView(CustomPopView& popView, int) {
    // Two dialogs can be open (one left unanswered, another at the next activation); the
    // reward is paid by the first answer only, as it is offered once per installation.
    const bool alreadyTaken = foundation::UserDefaults::standard().contains(UDKey::EverydayFirstLaunch);
    if (!alreadyTaken) {
        // The "taken" keys first: the balance's write then takes them along in the same file, so
        // no kill can leave the points on disk with the reward still open.
        handleHasGetEverydayFirstLaunchCoins();
        if (auto delegate = appContext()) delegate->addCoin(kDailyRewardCoins);
    }
    // The dialog closes itself and holds itself while it does.
    std::erase_if(m_openRewardPops, [&](const auto& open) { return open.get() == &popView; });
}

void MHandle::handleHasGoToAppStoreAddScore() {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.set(UDKey::GoToAppStore, kHas);
    todayHasGetNewDataForKey(UDKey::GoToAppStoreDate);
}

void MHandle::handleRejectGoToAppStoreAddScore() { todayHasGetNewDataForKey(UDKey::GoToAppStoreDate); }

void MHandle::handleHasGetEverydayFirstLaunchCoins() {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.set(UDKey::EverydayFirstLaunch, kHas);
    todayHasGetNewDataForKey(UDKey::EverydayFirstLaunchDate);
}

void MHandle::todayHasGetNewDataForKey(const std::string& key) {
    foundation::UserDefaults::standard().set(key, getTodayDate());
}

int MHandle::getTodayDate() const { return getDateDetailInfo().day; }

// ---- the database folder ----

void MHandle::stopSynchronousFiles() {
    // On a first run the data folder itself may not exist yet: its parents are made too.
    const std::filesystem::path folder = foundation::paths::dataDir() / "db";
    foundation::paths::ensureDir(folder);
    addSkipBackupAttributeToItemAtPath(folder);
}

bool MHandle::addSkipBackupAttributeToItemAtPath(const std::filesystem::path& path) {
    // A cache-directory tag: tar, borg and restic leave the tagged folder out of a backup.
    const std::string tag = std::string(kCacheDirTagSignature) + "\n" + kCacheDirTagComment + "\n";
    const std::error_code error = writeFile(path / kCacheDirTagName, tag);
    if (error) {
        foundation::log("Error excluding " + path.filename().string() + " from backup " + error.message());
        return false;
    }
    return true;
}

// ---- the store ----

std::string MHandle::getAppStoreURL() const {
    return "itms-apps://itunes.apple.com/app/id" + foundation::Config::shared().get(kAppStoreIdSetting);
}

void MHandle::goToAppStore() {
    const std::string url = getAppStoreURL();
    auto& application = ui::Application::shared();
    // Without a store on this machine the link goes to the log instead.
    if (!application.canOpenURL(url)) foundation::log("App Store link: " + url);
    application.openURL(url);
}
