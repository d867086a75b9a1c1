#include "social/SinaManager.h"

#include "data/UserDataBasic.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "social/SocialNotice.h"
#include "social/SocialSettings.h"
#include "ui/ImageEncoder.h"

namespace {

constexpr const char* kAuthorizeFailed = "新浪微博授权失败";
constexpr const char* kProfileFailed = "登录失败";

}  // namespace

std::shared_ptr<SinaManager> SinaManager::initWithPlatFormModel(const PlatformModel& model) {
    auto manager = std::make_shared<SinaManager>(model);
    manager->setUp();
    return manager;
}

SinaManager::SinaManager(PlatformModel model) : m_myModel(std::move(model)) {}

void SinaManager::setUp() {
    services::weibo::enableDebugMode(false);
    services::weibo::registerApp(m_myModel.appId);
    m_loginRequest.redirectURI = m_myModel.redirectUri;
    m_loginRequest.scope = "all";
}

// ---- share ----

void SinaManager::shareImage(const std::shared_ptr<ui::Image>& image, const std::string& title, const std::string&,
                             const std::string&, const std::string&, ShareResultBlock completionBlock) {
    m_shareBlock = std::move(completionBlock);
    if (!services::weibo::isWeiboAppInstalled()) {
        SocialNotice::showToast("你还没安装新浪微博哟！");
        return;
    }
    services::weibo::Message message;
    if (image) {
        if (auto jpeg = ui::jpegRepresentation(*image, 1.0)) message.imageObject = services::weibo::ImageObject{*jpeg};
    }
    message.text = title + "\n";
    services::weibo::SendMessageToWeiboRequest request;
    request.message = std::move(message);
    request.shouldOpenWeiboAppInstallPageIfNotInstalled = false;
    services::weibo::sendRequest(request);
}

bool SinaManager::openURL(const std::string& url, const std::string&, const foundation::Value&) {
    return services::weibo::handleOpenURL(url, *this);
}

void SinaManager::didReceiveWeiboRequest(const services::weibo::BaseRequest&) { foundation::log("received request"); }

void SinaManager::didReceiveWeiboResponse(const services::weibo::BaseResponse& response) {
    if (dynamic_cast<const services::weibo::SendMessageToWeiboResponse*>(&response)) {
        if (auto block = m_shareBlock) block(response.statusCode == services::weibo::StatusCode::Success);
    } else if (auto* authorize = dynamic_cast<const services::weibo::AuthorizeResponse*>(&response)) {
        onAuthorizeResponse(*authorize);
    }
}

// ---- login ----

void SinaManager::loginSuccessBlock(LoginResultBlock block) {
    m_loginBlock = std::move(block);
    services::weibo::sendRequest(m_loginRequest);
}

void SinaManager::reportLogin(bool success, std::shared_ptr<PlatformUserMoidel> user, const std::string& error) {
    if (auto block = m_loginBlock) block(success, std::move(user), error);
}

void SinaManager::onAuthorizeResponse(const services::weibo::AuthorizeResponse& response) {
    if (response.accessToken.empty()) return reportLogin(false, nullptr, kAuthorizeFailed);
    // The token is a secret: it goes to the owner-only defaults file and into the profile
    // request's query (as the open API wants it), never to the log.
    UserDataBasic::setObject(response.userID, UDKey::SinaUid);
    UserDataBasic::setObject(response.accessToken, UDKey::SinaAccessToken);
    auto info = [&](const char* key) {
        auto it = response.userInfo.find(key);
        return it == response.userInfo.end() ? foundation::Value() : it->second;
    };
    UserDataBasic::setObject(info("expires_in"), UDKey::SinaExpiresIn);
    UserDataBasic::setObject(info("remind_in"), UDKey::SinaRemindIn);
    foundation::UserDefaults::standard().synchronize();
    requestProfile(response.userID, response.accessToken);
}

void SinaManager::requestProfile(const std::string& uid, const std::string& accessToken) {
    if (!m_connectionClient) {
        net::HttpClient::Options options;
        options.maxResponseBytes = kMaxProfileBytes;
        m_connectionClient = std::make_unique<net::HttpClient>(options);
    }
    net::HttpRequest request;
    request.method = "GET";
    request.url = SocialSettings::sinaUserShowUrl(uid, accessToken);
    m_receivedData.clear();
    // Any HTTP answer is a received profile, whatever its status; no answer ends nothing.
    m_connectionClient->send(std::move(request), [weak = weak_from_this()](const net::HttpResponse& response) {
        auto self = weak.lock();
        if (!self || response.status == 0) return;
        if (response.error != net::HttpError::None && response.error != net::HttpError::Status) return;
        self->connectionDidReceiveResponse(response);
        self->connectionDidReceiveData(response.body);
        self->connectionDidFinishLoading();
    });
}

void SinaManager::connectionDidReceiveResponse(const net::HttpResponse&) { m_receivedData.clear(); }

void SinaManager::connectionDidReceiveData(const foundation::Bytes& data) {
    m_receivedData.insert(m_receivedData.end(), data.begin(), data.end());
}

void SinaManager::connectionDidFinishLoading() {
    // Not JSON (nesting too deep included): a user that carries only the platform.
    const std::optional<foundation::Value> parsed = foundation::Value::fromJson(m_receivedData);
    if (parsed && !parsed->isDictionary()) return reportLogin(false, nullptr, kProfileFailed);
    const foundation::Value::Dictionary profile = parsed ? parsed->asDictionary() : foundation::Value::Dictionary();

    // Written without a synchronise, as the store's next write will carry it.
    auto screenName = profile.find("screen_name");
    foundation::UserDefaults::standard().set(
        UDKey::SinaScreenName, screenName != profile.end() && screenName->second.isString() ? screenName->second
                                                                                             : foundation::Value());
    auto user = std::make_shared<PlatformUserMoidel>();
    user->platform = "sina";
    user->userId = profileText(profile, "idstr");
    user->nickname = profileText(profile, "name");
    user->avatar = profileText(profile, "profile_image_url");
    user->orginalData = profile;
    const std::string gender = profileText(profile, "gender");
    if (gender == "m") user->gender = "男";
    else if (gender == "w") user->gender = "女";
    reportLogin(true, std::move(user), {});
}
