#include "social/WeiXinManager.h"

#include "social/SocialNotice.h"

std::shared_ptr<WeiXinManager> WeiXinManager::initWithPlatFormModel(const PlatformModel& model) {
    auto manager = std::make_shared<WeiXinManager>(model);
    manager->setUp();
    return manager;
}

WeiXinManager::WeiXinManager(PlatformModel model) : m_myModel(std::move(model)) {}

void WeiXinManager::setUp() { services::wechat::registerApp(m_myModel.appId); }

void WeiXinManager::shareImage(const std::shared_ptr<ui::Image>& image, const std::string& title,
                               const std::string& description, const std::string& imageUrl, const std::string& url,
                               ShareResultBlock completionBlock) {
    m_shareBlock = std::move(completionBlock);
    if (!services::wechat::isAppInstalled()) {
        SocialNotice::showToast("你还没安装微信哟！");
        return;
    }
    services::wechat::MediaMessage message;
    message.title = title;
    message.description = description;
    if (image) message.thumbImage = image;
    if (!url.empty()) message.mediaObject = services::wechat::WebPageObject{url};

    services::wechat::SendMessageRequest request;
    request.textOnly = false;
    request.message = std::move(message);
    request.scene = static_cast<int>(m_isFriend ? services::wechat::Scene::Timeline : services::wechat::Scene::Session);
    services::wechat::sendRequest(request);
}

bool WeiXinManager::openURL(const std::string& url, const std::string&, const foundation::Value&) {
    return services::wechat::handleOpenURL(url, *this);
}

void WeiXinManager::onRequest(const services::wechat::BaseRequest&) {}

void WeiXinManager::onResponse(const services::wechat::BaseResponse& response) {
    if (!dynamic_cast<const services::wechat::SendMessageResponse*>(&response)) return;
    // A copy: the block may start another share, which replaces the stored one.
    if (auto block = m_shareBlock) block(response.errCode == services::wechat::kSuccess);
}
