/*
 * Adapts the app's share requests to the WeChat client. Building through initWithPlatFormModel
 * registers the model's app id before any share. shareImage sends a media message and stores the
 * completion under the request's serial. WeChat's answer returns through openURL, which hands this
 * object to the client as delegate, so onResponse can match the serial and run that completion
 * once.
 */
#include "social/WeiXinManager.h"

#include "social/SocialNotice.h"

std::shared_ptr<WeiXinManager> WeiXinManager::initWithPlatFormModel(const PlatformModel& model) {
    auto manager = std::make_shared<WeiXinManager>(model);
    // setUp runs only here, so constructing the manager directly skips the app id registration.
    manager->setUp();
    return manager;
}

WeiXinManager::WeiXinManager(PlatformModel model) : m_myModel(std::move(model)) {}

void WeiXinManager::setUp() { services::wechat::registerApp(m_myModel.appId); }

void WeiXinManager::shareImage(const std::shared_ptr<ui::Image>& image, const std::string& title,
                               const std::string& description, const std::string& imageUrl, const std::string& url,
                               ShareResultBlock completionBlock) {
    // Without the WeChat client the share ends with a toast, and the completion block is never
    // called.
    if (!services::wechat::isAppInstalled()) {
        SocialNotice::showToast("你还没安装微信哟！");
        return;
    }
    services::wechat::MediaMessage message;
    message.title = title;
    message.description = description;
    if (image) message.thumbImage = image;
    // With no URL the message carries no media object, only its title, description and thumbnail.
    if (!url.empty()) message.mediaObject = services::wechat::WebPageObject{url};

    services::wechat::SendMessageRequest request;
    request.textOnly = false;
    request.message = std::move(message);
    request.scene = static_cast<int>(m_isFriend ? services::wechat::Scene::Timeline : services::wechat::Scene::Session);
    // If sendRequest yields no serial, the completion is dropped and never runs; a repeated serial
    // would replace the earlier block.
    if (auto serial = services::wechat::sendRequest(request)) m_shareBlocks[*serial] = std::move(completionBlock);
}

bool WeiXinManager::openURL(const std::string& url, const std::string&, const foundation::Value&) {
    // Passing itself as the delegate means a handled callback URL ends in onRequest or onResponse.
    return services::wechat::handleOpenURL(url, *this);
}

void WeiXinManager::onRequest(const services::wechat::BaseRequest&) {}

void WeiXinManager::onResponse(const services::wechat::BaseResponse& response) {
    // Answers to anything other than a sent message are ignored.
    if (!dynamic_cast<const services::wechat::SendMessageResponse*>(&response)) return;
    // Only the share that sent this request hears its answer; taken out first, as the block may
    // start another share.
    auto it = m_shareBlocks.find(response.serial);
    if (it == m_shareBlocks.end()) return;
    ShareResultBlock block = std::move(it->second);
    m_shareBlocks.erase(it);
    // Only kSuccess counts as success; any other error code reaches the block as false.
    if (block) block(response.errCode == services::wechat::kSuccess);
}
