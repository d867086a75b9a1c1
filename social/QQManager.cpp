/*
 * Connects the app to the QQ client for sharing and login. setUp runs after construction and
 * restores a saved token, open id and expiry into the authorisation object. A share builds a news
 * object and sends it to QQ or Qzone, keeping the completion under the send's serial, and an alert
 * is shown for a refused code. QQ's callback URL comes back through openURL into onResponse, which
 * calls and drops that serial's block. A login keeps its block by serial; tencentDidLogin saves
 * the token and asks for the user info, and getUserInfoResponse or a failure callback reports to
 * that block once.
 */
#include "social/QQManager.h"

#include "data/UserDataBasic.h"
#include "foundation/UserDefaults.h"
#include "social/SocialNotice.h"
#include "ui/ImageEncoder.h"

namespace {

constexpr const char* kLoginFailed = "登录失败";

// Any value that is not a string, including an absent key, gives an empty string.
std::string textOf(const foundation::Value& value) { return value.isString() ? value.asString() : std::string(); }

}  // namespace

const std::vector<std::string>& QQManager::loginPermissions() {
    static const std::vector<std::string> permissions = {
        "get_user_info",  "get_simple_userinfo", "add_album",         "add_idol",
        "add_one_blog",   "add_pic_t",           "add_share",         "add_topic",
        "check_page_fans", "del_idol",           "del_t",             "get_fanslist",
        "get_idollist",   "get_info",            "get_other_info",    "get_repost_list",
        "list_album",     "upload_pic",          "get_vip_info",      "get_vip_rich_info",
        "get_intimate_friends_weibo", "match_nick_tips_weibo", "upload_pic", "download_pic",
        "get_pic_list",   "delete_pic",          "upload_pic",        "download_pic",
        "get_pic_list",   "delete_pic",          "get_pic_thumb",     "upload_music",
        "download_music", "get_music_list",      "delete_music",      "upload_video",
        "download_video", "get_video_list",      "delete_video",      "upload_photo",
        "download_photo", "get_photo_list",      "delete_photo",      "get_photo_thumb",
        "check_record",   "create_record",       "delete_record",     "get_record",
        "modify_record",  "query_all_record"};
    return permissions;
}

std::shared_ptr<QQManager> QQManager::initWithPlatFormModel(const PlatformModel& model) {
    auto manager = std::make_shared<QQManager>(model);
    // Called after make_shared, because weak_from_this is still empty inside the constructor.
    manager->setUp();
    return manager;
}

QQManager::QQManager(PlatformModel model) : m_myModel(std::move(model)) {}

void QQManager::setUp() {
    m_qqOauthObj = services::qq::Authorization::create(m_myModel.appId, weak_from_this());
    // The redirect URI is overridden only when the model gives one.
    if (!m_myModel.redirectUri.empty()) m_qqOauthObj->setRedirectURI(m_myModel.redirectUri);
    // The saved login survives restarts; the missing parts of it go over as nothing.
    const std::string token = textOf(UserDataBasic::getObjectForKey(UDKey::QQAccessToken));
    // Without a saved token nothing is restored, even if an open id or expiry was saved.
    if (token.empty()) return;
    const foundation::Value expiry = UserDataBasic::getObjectForKey(UDKey::QQExpirationDate);
    m_qqOauthObj->setAccessToken(token);
    // An expiry that is not a date goes over as no expiry.
    m_qqOauthObj->setExpirationDate(expiry.isDate() ? std::optional(expiry.asDate()) : std::nullopt);
    m_qqOauthObj->setOpenId(textOf(UserDataBasic::getObjectForKey(UDKey::QQOpenId)));
}

// ---- share ----

void QQManager::shareImage(const std::shared_ptr<ui::Image>& image, const std::string& title,
                           const std::string& description, const std::string& imageUrl, const std::string& url,
                           ShareResultBlock completionBlock) {
    // A share clears the login flag, so openURL tries the share handler first.
    m_isOauthRequest = false;
    if (!services::qq::isQQInstalled()) {
        SocialNotice::showToast("你还没安装QQ哟！");
        return;
    }
    services::qq::NewsObject news;
    news.url = url;
    news.title = title;
    news.description = description;
    if (image) {
        // An image takes priority over imageUrl: only its JPEG at quality 1.0 is sent. If encoding
        // fails, neither preview is set.
        if (auto jpeg = ui::jpegRepresentation(*image, 1.0)) news.previewImageData = std::move(*jpeg);
    } else {
        news.previewImageURL = imageUrl;
    }
    m_qqApiObj = news;

    services::qq::SendMessageRequest request{news};
    std::string serial;
    const int code =
        m_isQzoneShare ? services::qq::sendToQzone(request, &serial) : services::qq::sendToQQ(request, &serial);
    // The completion is kept only when the send went out and returned a serial. Otherwise it is
    // dropped and never called.
    if (code == services::qq::SendCode::Sent && !serial.empty()) m_shareBlocks[serial] = std::move(completionBlock);
    handleSendResult(code);
}

void QQManager::handleSendResult(int sendResult) {
    using namespace services::qq::SendCode;
    const char* message = nullptr;
    switch (sendResult) {
    case Failed: message = "发送失败"; break;
    case QQNotInstalled: message = "未安装手Q"; break;
    case ApiNotSupported: message = "API接口不支持"; break;
    case MessageTypeInvalid:
    case MessageContentNull:
    case MessageContentInvalid: message = "发送参数错误"; break;
    case AppNotRegistered: message = "App未注册"; break;
    case QzoneNotSupportText: message = "空间分享不支持纯文本分享，请使用图文分享"; break;
    case QzoneNotSupportImage: message = "空间分享不支持纯图片分享，请使用图文分享"; break;
    default: return;
    }
    SocialNotice::showAlert("Error", message, "取消");
}

bool QQManager::openURL(const std::string& url, const std::string&, const foundation::Value&) {
    // A share and a login may both wait: each handler takes only answers of its own form for its
    // own waiting requests, so the pending kind only says which one asks first.
    if (m_isOauthRequest)
        return services::qq::Authorization::handleOpenURL(url) || services::qq::handleOpenURL(url, *this);
    return services::qq::handleOpenURL(url, *this) || services::qq::Authorization::handleOpenURL(url);
}

// Requests from QQ and online-status answers are ignored.
void QQManager::onRequest(const services::qq::BaseRequest&) {}
void QQManager::isOnlineResponse(const foundation::Value::Dictionary&) {}

void QQManager::onResponse(const services::qq::BaseResponse& response) {
    auto* answer = dynamic_cast<const services::qq::SendMessageResponse*>(&response);
    // Only send-message answers are handled, and every other response is dropped.
    if (!answer) return;
    // Only the share that sent this request hears its answer.
    auto it = m_shareBlocks.find(answer->serial);
    if (it == m_shareBlocks.end()) return;
    // The block is moved out and erased before it is called, so each answer fires it at most once,
    // and a block that starts another share cannot disturb the iterator.
    ShareResultBlock block = std::move(it->second);
    m_shareBlocks.erase(it);
    // A result of 0 reports success and any other value reports failure.
    if (block) block(foundation::Value(answer->result).integerValue() == 0);
}

// ---- login ----

void QQManager::loginSuccessBlock(LoginResultBlock block) {
    if (!services::qq::isQQInstalled()) {
        SocialNotice::showToast("你还没安装QQ哟！");
        // On this early return the block is never called and the login flag stays as it was.
        return;
    }
    // Set before authorize, so the answer URL goes to the authorisation handler first.
    m_isOauthRequest = true;
    std::string serial;
    // Each login keeps its own block: a second login never hears the first one's answer.
    if (m_qqOauthObj->authorize(loginPermissions(), false, &serial) && !serial.empty())
        m_loginBlocks[serial] = std::move(block);
}

void QQManager::reportLogin(const std::string& serial, bool success, std::shared_ptr<PlatformUserMoidel> user,
                            const std::string& error) {
    auto it = m_loginBlocks.find(serial);
    if (it == m_loginBlocks.end()) return;
    LoginResultBlock block = std::move(it->second);
    m_loginBlocks.erase(it);
    if (block) block(success, std::move(user), error);
}

void QQManager::tencentDidLogin() {
    // The token is a secret: it goes to the owner-only defaults file and nowhere else.
    UserDataBasic::setObject(m_qqOauthObj->accessToken(), UDKey::QQAccessToken);
    UserDataBasic::setObject(m_qqOauthObj->openId(), UDKey::QQOpenId);
    const auto expiry = m_qqOauthObj->expirationDate();
    // A missing expiry is stored as an empty Value.
    UserDataBasic::setObject(expiry ? foundation::Value(*expiry) : foundation::Value(), UDKey::QQExpirationDate);
    // The defaults are written out before the user-info request, so the login is saved even if
    // that request fails.
    foundation::UserDefaults::standard().synchronize();
    if (!m_qqOauthObj->getUserInfo()) {
        SocialNotice::showAlert("获取QQ个人信息失败", "可能授权已过期，请重新获取", "确定");
        // This login never reports.
        m_loginBlocks.erase(m_qqOauthObj->answeredSerial());
    }
}

// answeredSerial picks out the waiting login. The cancelled flag is ignored, so a cancel and a
// refusal report the same message.
void QQManager::tencentDidNotLogin(bool) { reportLogin(m_qqOauthObj->answeredSerial(), false, nullptr, kLoginFailed); }

void QQManager::tencentDidNotNetWork() { reportLogin(m_qqOauthObj->answeredSerial(), false, nullptr, kLoginFailed); }

void QQManager::getUserInfoResponse(const services::qq::ApiResponse& response) {
    // A nonzero retCode fails this login with the general message.
    if (response.retCode != 0) return reportLogin(response.serial, false, nullptr, kLoginFailed);
    auto user = std::make_shared<PlatformUserMoidel>();
    // The user id is the open id saved just before in tencentDidLogin, not a field of the answer.
    user->userId = textOf(UserDataBasic::getObjectForKey(UDKey::QQOpenId));
    // profileText turns a numeric field into its text and anything else that is not a string into
    // nothing.
    user->avatar = profileText(response.jsonResponse, "figureurl_qq_1");
    user->nickname = profileText(response.jsonResponse, "nickname");
    user->platform = "QQ";
    user->gender = profileText(response.jsonResponse, "gender");
    user->orginalData = response.jsonResponse;
    reportLogin(response.serial, true, std::move(user), {});
}
