/*
 * Connects the Weibo client to the app's share and login completions. Each request's serial keys
 * its completion in m_shareBlocks or m_loginBlocks; a callback URL goes through openURL to the
 * client with this adapter as delegate, and didReceiveWeiboResponse takes the matching completion
 * out and runs it once. A login runs authorise, then stores the token, then a profile GET over a
 * lazily made HttpClient, whose three connection steps fill m_receivedData and build the user.
 * initWithPlatFormModel runs setUp, which registers the app key, before the adapter is handed out.
 */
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
    // setUp must run before any share or login, since the client needs the registration.
    manager->setUp();
    return manager;
}

SinaManager::SinaManager(PlatformModel model) : m_myModel(std::move(model)) {}

void SinaManager::setUp() {
    services::weibo::enableDebugMode(false);
    // The facade passes Weibo's app key in the model's appId slot, so this registers with the key.
    services::weibo::registerApp(m_myModel.appId);
    m_loginRequest.redirectURI = m_myModel.redirectUri;
    m_loginRequest.scope = "all";
}

// ---- share ----

void SinaManager::shareImage(const std::shared_ptr<ui::Image>& image, const std::string& title, const std::string&,
                             const std::string&, const std::string&, ShareResultBlock completionBlock) {
    // Without the Weibo app only a toast is shown and the completion is never called.
    if (!services::weibo::isWeiboAppInstalled()) {
        SocialNotice::showToast("你还没安装新浪微博哟！");
        return;
    }
    services::weibo::Message message;
    if (image) {
        // The image is encoded at full quality; if encoding fails the share carries text only.
        if (auto jpeg = ui::jpegRepresentation(*image, 1.0)) message.imageObject = services::weibo::ImageObject{*jpeg};
    }
    // The title arrives with the link already joined on by the share sheet.
    message.text = title + "\n";
    services::weibo::SendMessageToWeiboRequest request;
    request.message = std::move(message);
    request.shouldOpenWeiboAppInstallPageIfNotInstalled = false;
    // With no serial the request was not sent and the completion is dropped uncalled; distinct
    // serials let several shares wait at once.
    if (auto serial = services::weibo::sendRequest(request)) m_shareBlocks[*serial] = std::move(completionBlock);
}

bool SinaManager::openURL(const std::string& url, const std::string&, const foundation::Value&) {
    // The client calls this adapter's delegate methods while handling the URL; its own result is
    // returned.
    return services::weibo::handleOpenURL(url, *this);
}

void SinaManager::didReceiveWeiboRequest(const services::weibo::BaseRequest&) { foundation::log("received request"); }

void SinaManager::didReceiveWeiboResponse(const services::weibo::BaseResponse& response) {
    if (dynamic_cast<const services::weibo::SendMessageToWeiboResponse*>(&response)) {
        // Only the share that sent this request hears its answer.
        auto it = m_shareBlocks.find(response.serial);
        // An unknown serial (already answered, or from before a reset) is ignored.
        if (it == m_shareBlocks.end()) return;
        ShareResultBlock block = std::move(it->second);
        // The entry is erased before the call, so a repeated answer finds nothing and the
        // completion runs at most once.
        m_shareBlocks.erase(it);
        // Any status but Success, a cancel included, reports false.
        if (block) block(response.statusCode == services::weibo::StatusCode::Success);
    } else if (auto* authorize = dynamic_cast<const services::weibo::AuthorizeResponse*>(&response)) {
        onAuthorizeResponse(*authorize);
    }
}

// ---- login ----

void SinaManager::loginSuccessBlock(LoginResultBlock block) {
    auto serial = services::weibo::sendRequest(m_loginRequest);
    // A request that cannot be sent reports failure at once, so the caller still hears back.
    if (!serial) return reportLogin(block, false, nullptr, kAuthorizeFailed);
    m_loginBlocks[*serial] = std::move(block);
}

void SinaManager::reportLogin(const LoginResultBlock& login, bool success, std::shared_ptr<PlatformUserMoidel> user,
                              const std::string& error) {
    if (login) login(success, std::move(user), error);
}

void SinaManager::onAuthorizeResponse(const services::weibo::AuthorizeResponse& response) {
    auto it = m_loginBlocks.find(response.serial);
    // Same serial matching as shares: an unknown or repeated authorise answer is dropped.
    if (it == m_loginBlocks.end()) return;
    LoginResultBlock login = std::move(it->second);
    m_loginBlocks.erase(it);
    // A cancelled or failed answer is no login, whatever else it carries.
    if (response.statusCode != services::weibo::StatusCode::Success || response.accessToken.empty())
        return reportLogin(login, false, nullptr, kAuthorizeFailed);
    // The token is a secret: it goes to the owner-only defaults file and into the profile
    // request's query (as the open API wants it), never to the log.
    UserDataBasic::setObject(response.userID, UDKey::SinaUid);
    UserDataBasic::setObject(response.accessToken, UDKey::SinaAccessToken);
    // A key missing from userInfo stores an empty Value under its defaults key.
    auto info = [&](const char* key) {
        auto it = response.userInfo.find(key);
        return it == response.userInfo.end() ? foundation::Value() : it->second;
    };
    UserDataBasic::setObject(info("expires_in"), UDKey::SinaExpiresIn);
    UserDataBasic::setObject(info("remind_in"), UDKey::SinaRemindIn);
    // The stored login is flushed to disk before the profile request goes out.
    foundation::UserDefaults::standard().synchronize();
    requestProfile(response.userID, response.accessToken, std::move(login));
}

void SinaManager::requestProfile(const std::string& uid, const std::string& accessToken, LoginResultBlock login) {
    // The client is made on the first profile request and reused; its cap makes an answer over
    // kMaxProfileBytes (1 MiB) arrive cut off.
    if (!m_connectionClient) {
        net::HttpClient::Options options;
        options.maxResponseBytes = kMaxProfileBytes;
        m_connectionClient = std::make_unique<net::HttpClient>(options);
    }
    net::HttpRequest request;
    request.method = "GET";
    request.url = SocialSettings::sinaUserShowUrl(uid, accessToken);
    m_receivedData.clear();
    // Any whole HTTP answer is a received profile, whatever its status. No answer, or one cut off
    // (over the cap included), is a failed login: the caller hears of it either way.
    m_connectionClient->send(std::move(request), [weak = weak_from_this(), login = std::move(login)](
                                                     const net::HttpResponse& response) {
        // The adapter lives for the process; only a test's reset lets it go, and its caller with it.
        auto self = weak.lock();
        // If the adapter is gone, the login is never reported.
        if (!self) return;
        // Status 0 means no answer at all; HttpError::Status still counts as whole, so an error
        // status with a body goes on to be parsed.
        const bool whole = response.status != 0 &&
                           (response.error == net::HttpError::None || response.error == net::HttpError::Status);
        if (!whole) return reportLogin(login, false, nullptr, kProfileFailed);
        // The order matters: the response step clears the buffer, the data step appends the body,
        // the finish step parses it.
        self->connectionDidReceiveResponse(response);
        self->connectionDidReceiveData(response.body);
        self->connectionDidFinishLoading(login);
    });
}

void SinaManager::connectionDidReceiveResponse(const net::HttpResponse&) { m_receivedData.clear(); }

void SinaManager::connectionDidReceiveData(const foundation::Bytes& data) {
    m_receivedData.insert(m_receivedData.end(), data.begin(), data.end());
}

void SinaManager::connectionDidFinishLoading(const LoginResultBlock& login) {
    // Not JSON (nesting too deep included): a user that carries only the platform.
    const std::optional<foundation::Value> parsed = foundation::Value::fromJson(m_receivedData);
    // JSON that is not an object, such as an array or a number, fails the login; unparsable data
    // goes on as an empty profile and a success.
    if (parsed && !parsed->isDictionary()) return reportLogin(login, false, nullptr, kProfileFailed);
    const foundation::Value::Dictionary profile = parsed ? parsed->asDictionary() : foundation::Value::Dictionary();

    // Written without a synchronise, as the store's next write will carry it.
    auto screenName = profile.find("screen_name");
    // A screen_name that is not a string stores an empty Value, replacing any earlier name.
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
    // Only "m" and "w" set a gender; any other value leaves the field as the model's default.
    if (gender == "m") user->gender = "男";
    else if (gender == "w") user->gender = "女";
    reportLogin(login, true, std::move(user), {});
}
