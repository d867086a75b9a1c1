// What MHandle does each time the game enters the background: a background task and the user
// record sent to the puzzle server; the share entry; and the device facts the record carries.
#include "Src/Tool/MHandle.h"
#include "data/UserDataBasic.h"
#include "foundation/Log.h"
#include "foundation/Uuid.h"
#include "network/AFGetData.h"
#include "network/PuzzleServerProtocol.h"
#include "context/AppContext.h"
#include "ui/Application.h"
#include "social/ShareView.h"
#include "ui/Device.h"
#include "ui/GestureRecognizer.h"
#include "ui/Window.h"
#include "ui/NavigationController.h"
#include "views/PopManager.h"
#include "views/PopNewView.h"

namespace {

// Returned as is by getAppVersion, so the user record's appVersion field is this constant whatever
// build is running.
constexpr const char* kAppVersion = "1.0";
// What getPhoneType answers for any screen mode that matches no row of the table below, tablets
// and unknown sizes included.
constexpr const char* kDefaultPhoneType = "iPhone 4s";

// One row of the lookup: a screen mode's size in pixels and the type text reported for it; a row
// matches only when both width and height are exactly equal.
struct PhoneMode {
    double width, height;
    const char* type;
};
// Checked in order by getPhoneType; the sizes are portrait, so a mode reported as 1136 by 640
// matches no row and falls to the default.
constexpr PhoneMode kPhoneModes[] = {
    {640, 1136, "iPhone5"},
    {750, 1334, "iphone6"},
    {1080, 1920, "iphone6p"},
};

}  // namespace

// ---- background ----

void MHandle::doSomethingWhenAppDidEnterBackground() {
    // The previous entry's task is ended first, before its identifier is overwritten below;
    // otherwise the old task would keep running with nothing left that could end it.
    endBackgroundTask();
    auto delegate = appContext();
    // Without an application context no task is begun, but the user record is still sent below.
    if (delegate) {
        // The task runs on after the upload: only its expiry or the next entry here ends it.
        const auto task = ui::Application::shared().beginBackgroundTask([weak = weak_from_this()] {
            // The expiry handler ends whatever task the context holds at that moment: this one,
            // unless a later entry has already replaced it.
            if (auto self = weak.lock()) self->endBackgroundTask();
        });
        delegate->setUserBackgrondTaskIdentifer(task);
    }
    // Sent after the task is begun, so the post can go on while the game is in the background.
    sendUserInfoToServer();
}

void MHandle::endBackgroundTask() {
    auto delegate = appContext();
    if (!delegate) return;
    ui::Application::shared().endBackgroundTask(delegate->userBackgrondTaskIdentifer());
    // The identifier is cleared so that a second call passes the invalid value instead of ending
    // the same task again.
    delegate->setUserBackgrondTaskIdentifer(ui::kInvalidBackgroundTask);
}

// ---- the user record ----

foundation::Value::Dictionary MHandle::userInfoFields() {
    const foundation::Value storedUuid = UserDataBasic::getObjectForKey(UDKey::UUID);
    // A stored value that is not text counts as missing, just as empty text does.
    std::string uuid = storedUuid.isString() ? storedUuid.asString() : std::string();
    if (uuid.empty()) {
        // Made once: the installation keeps this identifier for good.
        uuid = getUUID();
        // Saved at once, so every later record carries the same uuid.
        UserDataBasic::setObject(uuid, UDKey::UUID);
    }
    // The delegate stores the push token as bytes when registration answers; until then it is null
    // and the record sends empty text.
    const foundation::Value token = UserDataBasic::getObjectForKey(UDKey::DeviceToken);
    // Read from the store rather than from the delegate's copy; addCoin writes the store on each
    // change, so the two match.
    const std::int64_t coins = UserDataBasic::getObjectForKey(UDKey::HasHowManyCoins).integerValue();
    const auto passIndex = static_cast<std::int32_t>(UserDataBasic::getIntValueForKey(UDKey::HasPassIndex));

    // Every value is text; type is "1" on a tablet and "0" otherwise.
    return {
        {"uuid", uuid},
        {"token", token.isNull() ? std::string() : token.description()},
        {"app", std::to_string(PuzzleServerProtocol::kAppNumber)},
        {"type", isPad() ? "1" : "0"},
        {"iqValue", std::to_string(coins)},
        {"gamePoint", std::to_string(passIndex)},
        {"appVersion", getAppVersion()},
        {"deviceModel", getPhoneType()},
        {"osversion", getOSVersion()},
    };
}

void MHandle::sendUserInfoToServer() {
    const auto fields = userInfoFields();
    const std::string url = PuzzleServerProtocol::userSaveUrl();

    // Without network nothing is posted and nothing is kept for a retry; the next entry to the
    // background builds and sends a fresh record.
    if (!AFGetData::sharedInstance().theNetworkTypeIsNone()) {
        // Only the outcome is looked at; the server's answer is not used.
        AFGetData::sharedInstance().startPost(url, fields, [](net::MultipartForm&) {},
                                              [](const foundation::Value&, bool success) {
                                                  foundation::log(success ? "send user info to server susscess"
                                                                          : "send user info to server fail");
                                              });
    }

    // The log line is the URL followed by "&name=value" for each field, in the dictionary's order.
    std::string line = "THEURL: \n\n" + url;
    for (const auto& [name, value] : fields) {
        // The push token addresses this device; it stays out of the log.
        const bool hidden = name == "token" && !value.asString().empty();
        line += "&" + name + "=" + (hidden ? std::string("(not logged)") : value.asString());
    }
    foundation::log(line + "\n");
}

// ---- share entry ----

void MHandle::initShareViewWithShareInfoObj(ShareInfoObj shareInfo, std::shared_ptr<ui::ViewController> parentVC,
                                            ShareResultBlock isSuccess) {
    auto context = appContext();
    auto rootNav = context ? context->rootNav() : nullptr;
    // The network check comes first, so a missing parent does not matter when offline.
    if (AFGetData::sharedInstance().theNetworkTypeIsNone()) {
        if (rootNav)
            PopManager::sharedInstance().showMessage("请检查网络设置", PopNewView::kLocationTop, rootNav->view());
        return;
    }
    if (!parentVC) parentVC = rootNav;
    // With no parent and no root navigation controller, the share is dropped without a message and
    // the block never runs.
    if (!parentVC) return;
    // The new sheet replaces the previous one, which this object then no longer holds.
    m_shareView = ShareView::create(ui::Rect());
    m_shareView->setUpWithParentVC(std::move(parentVC), std::move(shareInfo), std::move(isSuccess));
}

// ---- the enlarged picture ----

void MHandle::showBigPicWithImageView(const std::shared_ptr<ui::ImageView>& imageView) {
    auto window = appWindow();
    // Nothing is shown without a key window or an image; an image of zero width is refused as
    // well, which guards the division further down.
    if (!window || !imageView || !imageView->image() || imageView->image()->width() <= 0) return;
    // A picture still on screen is taken off first, so a second call replaces the picture instead
    // of stacking another.
    if (m_bigPicBackdrop) m_bigPicBackdrop->removeFromSuperview();
    const ui::Rect screen = window->bounds();
    // A null target gives window coordinates; hideImage shrinks the picture back to this
    // rectangle.
    m_bigPicOrigin = imageView->convertRectTo(imageView->bounds(), nullptr);

    m_bigPicBackdrop = ui::View::create(screen);
    m_bigPicBackdrop->setBackgroundColor(ui::Color::black());
    m_bigPicBackdrop->setAlpha(0);
    m_bigPic = ui::ImageView::create(m_bigPicOrigin);
    m_bigPic->setImage(imageView->image());
    m_bigPic->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_bigPicBackdrop->addSubview(m_bigPic);
    // Set again in the backdrop's own coordinates once the picture is inside the backdrop.
    m_bigPic->setFrame(m_bigPicBackdrop->convertRectFrom(m_bigPicOrigin, nullptr));
    window->addSubview(m_bigPicBackdrop);
    m_bigPicBackdrop->addGestureRecognizer(
        ui::TapGestureRecognizer::create(ui::bind(shared_from_this(), &MHandle::hideImage, "hideImage")));

    const auto& image = *imageView->image();
    // Keeps the aspect ratio at the screen's width: a 400 by 300 image on a 320-wide screen
    // becomes 240 high, with its top at (screen height − 240) / 2.
    const double height = image.height() * screen.width() / image.width();
    // The animation gets its own copies of the pointers, so it still works on these views if a
    // later call replaces the members.
    auto big = m_bigPic;
    auto backdrop = m_bigPicBackdrop;
    ui::animate(0.3, [big, backdrop, screen, height] {
        big->setFrame({0, (screen.height() - height) / 2, screen.width(), height});
        backdrop->setAlpha(1);
    });
}

void MHandle::hideImage(ui::Object*) {
    auto backdrop = m_bigPicBackdrop;
    auto big = m_bigPic;
    if (!backdrop || !big) return;
    // The members are cleared before the animation, so another tap during the 0.3 seconds finds
    // nothing to hide; the local copies keep the views alive until the completion removes the
    // backdrop.
    m_bigPicBackdrop.reset();
    m_bigPic.reset();
    const ui::Rect origin = backdrop->convertRectFrom(m_bigPicOrigin, nullptr);
    ui::animate(
        0.3,
        [backdrop, big, origin] {
            big->setFrame(origin);
            backdrop->setAlpha(0);
        },
        [backdrop](bool) { backdrop->removeFromSuperview(); });
}

// ---- device facts ----

std::string MHandle::getOSVersion() const { return ui::Device::current().systemVersion(); }

std::string MHandle::getAppVersion() const { return kAppVersion; }

std::string MHandle::getPhoneType() const {
    // The mode's size is in pixels, the same unit as the table.
    const ui::Size mode = ui::Screen::main().currentModeSize();
    for (const auto& phone : kPhoneModes)
        if (mode.width == phone.width && mode.height == phone.height) return phone.type;
    return kDefaultPhoneType;
}

std::string MHandle::getUUID() const { return foundation::makeUuid(); }
