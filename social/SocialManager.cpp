/*
 * Holds the one facade for the process and the three adapters it creates on the first
 * sharedInstance call. A share is filled with defaults (the server's share base as URL, the
 * product title, a bundled picture), then the switch hands it to the adapter for the target index
 * after setting that adapter's chat/moments or QQ/Qzone flag. Callback URLs are routed by the
 * sending app's bundle identifier. Logins go to the QQ or Weibo adapter, and the text composer is
 * kept in m_smsMessageController while shown, reporting back here.
 */
#include "social/SocialManager.h"

#include "foundation/Text.h"
#include "network/PuzzleServerProtocol.h"
#include "services/QQClient.h"
#include "services/WeChatClient.h"
#include "services/WeiboClient.h"
#include "context/AppContext.h"
#include "social/QQManager.h"
#include "social/SinaManager.h"
#include "social/SocialNotice.h"
#include "social/SocialSettings.h"
#include "social/WeiXinManager.h"
#include "ui/NavigationController.h"

namespace {
constexpr const char* kProductTitle = "Mazzolin";
constexpr const char* kDefaultImage = "logo.png";
}  // namespace

namespace {
std::shared_ptr<SocialManager>& instanceSlot() {
    // A function-local slot, so resetForTesting can empty it and the next sharedInstance builds
    // anew.
    static std::shared_ptr<SocialManager> slot;
    return slot;
}
}  // namespace

SocialManager& SocialManager::sharedInstance() {
    // Made on the first call and kept for the process; registration happens once, here.
    auto& slot = instanceSlot();
    if (!slot) {
        // The constructor is private, so make_shared cannot reach it and new is used directly.
        slot.reset(new SocialManager());
        slot->setUp();
    }
    return *slot;
}

void SocialManager::resetForTesting() {
    // The instance is released first, then each client's registrations and waiting requests.
    instanceSlot().reset();
    services::qq::resetForTesting();
    services::wechat::resetForTesting();
    services::weibo::resetForTesting();
}

SocialManager::SocialManager() = default;

void SocialManager::setUp() {
    // Clearing first makes a fresh registration replace any earlier records.
    m_platFormDictionary.clear();
    registerAllAppKeys();
}

std::shared_ptr<PlatformModel> SocialManager::connectWithPlatForm(const std::string& platForm,
                                                                  const std::string& appId,
                                                                  const std::string& appKey,
                                                                  const std::string& appSecret,
                                                                  const std::string& redirectUri) {
    // PlatformModel takes appId last, after the redirect URI; a second call with the same name
    // replaces the record.
    auto model = std::make_shared<PlatformModel>(PlatformModel{platForm, appKey, appSecret, redirectUri, appId});
    m_platFormDictionary[platForm] = model;
    return model;
}

void SocialManager::registerAllAppKeys() {
    // Settings are registered first so that the app id, key and redirect getters below return
    // their values.
    SocialSettings::registerSocialSettings();
    auto qq = connectWithPlatForm("QQ", SocialSettings::qqAppId(), "", "", "");
    m_qqManager = QQManager::initWithPlatFormModel(*qq);
    auto weixin = connectWithPlatForm("weixin", SocialSettings::weixinAppId(), "", "", "");
    m_weiXinManager = WeiXinManager::initWithPlatFormModel(*weixin);
    // Weibo's app key goes in the appId slot, which SinaManager registers with.
    auto sina = connectWithPlatForm("sina", SocialSettings::sinaAppKey(), "", "", SocialSettings::sinaRedirectUri());
    m_sinaManager = SinaManager::initWithPlatFormModel(*sina);
}

// ---- share ----

void SocialManager::shareToPlayformWithIndex(ShareTargetIndex index, const std::string& url, const std::string& title,
                                             const std::string& message, const std::string& imageUrl,
                                             std::shared_ptr<ui::Image> localImage, ShareResultBlock completion) {
    const std::string base = PuzzleServerProtocol::shareBase();
    const std::string shareUrl = url.empty() ? base : url;
    const std::string shareTitle = title.empty() ? kProductTitle : title;
    // An empty message becomes the product title directly followed by the share base.
    const std::string shareMessage = message.empty() ? kProductTitle + base : message;
    const bool qqFamily = index == ShareTarget::QQ || index == ShareTarget::Qzone;
    // QQ shows a long enough remote picture itself; everything else needs a picture of its own.
    const bool remotePreview = qqFamily && foundation::utf16Length(imageUrl) >= kRemoteImageUrlMinLength;
    // A picture the caller supplied is always kept, whatever the target.
    if (!localImage && !remotePreview) localImage = ui::Image::named(kDefaultImage);

    // The managers call the block only when it is set.
    switch (index) {
    case ShareTarget::Sina:
        m_sinaManager->shareImage(localImage, shareTitle, shareMessage, imageUrl, shareUrl, std::move(completion));
        break;
    case ShareTarget::WeiXinChat:
    case ShareTarget::WeiXinMoments:
        // One adapter serves both WeChat targets, so its flag is set before every share; it stays
        // set until the next.
        m_weiXinManager->setIsFriend(index == ShareTarget::WeiXinMoments);
        m_weiXinManager->shareImage(localImage, shareTitle, shareMessage, imageUrl, shareUrl, std::move(completion));
        break;
    case ShareTarget::QQ:
    case ShareTarget::Qzone:
        // As with WeChat, the QQ adapter's Qzone flag is reset on each share.
        m_qqManager->setIsQzoneShare(index == ShareTarget::Qzone);
        m_qqManager->shareImage(localImage, shareTitle, shareMessage, imageUrl, shareUrl, std::move(completion));
        break;
    default:
        // Any other index does nothing and the completion is dropped uncalled.
        break;
    }
}

bool SocialManager::openURL(const std::string& url, const std::string& sourceApplication,
                            const foundation::Value& annotation) {
    // The phone and tablet Weibo apps share one adapter, as do the two QQ apps.
    if (sourceApplication == "com.sina.weibo" || sourceApplication == "com.sina.weibohd")
        return m_sinaManager->openURL(url, sourceApplication, annotation);
    if (sourceApplication == "com.tencent.mqq" || sourceApplication == "com.tencent.mipadqq")
        return m_qqManager->openURL(url, sourceApplication, annotation);
    if (sourceApplication == "com.tencent.xin") return m_weiXinManager->openURL(url, sourceApplication, annotation);
    return false;
}

// ---- login and text message ----

void SocialManager::loginWithIndex(LoginTargetIndex index, LoginResultBlock successBlock) {
    // The managers call the block only when it is set.
    if (index == LoginTarget::QQ) m_qqManager->loginSuccessBlock(std::move(successBlock));
    else if (index == LoginTarget::Sina) m_sinaManager->loginSuccessBlock(std::move(successBlock));
}

void SocialManager::showMessageView(const std::string& recipient, const std::string&, const std::string& body) {
    // Without text messaging an alert is shown and nothing is composed.
    if (!services::MessageComposeViewController::canSendText()) {
        SocialNotice::showAlert("提示", "该设备不支持短信功能", "确定");
        return;
    }
    auto context = appContext();
    // With no app context or root navigation the composer is still built and kept but never
    // presented.
    auto rootNav = context ? context->rootNav() : nullptr;
    // Each call makes a new composer, replacing and releasing the one kept before.
    m_smsMessageController = std::make_shared<services::MessageComposeViewController>();
    if (!recipient.empty()) m_smsMessageController->setRecipients({recipient});
    m_smsMessageController->setBody(body);
    // The delegate is held weakly; the slot's shared pointer keeps this instance alive for it.
    m_smsMessageController->setMessageComposeDelegate(weak_from_this());
    if (rootNav) rootNav->presentViewController(m_smsMessageController, true);
}

void SocialManager::messageComposeViewController(services::MessageComposeViewController& controller,
                                                 services::MessageComposeResult) {
    // Sent, cancelled or failed: the outcome goes to nobody.
    controller.dismissViewControllerAnimated(true);
}
