/*
 * Stands in for the QQ SDK. A share or login request is checked, handed to the companion through
 * the Handover and opened. The game later gets the answer back as a URL on its "tencent" + appId
 * scheme. companionOpened runs when the companion reads the handover: it shows the user a
 * CompanionRequest and gives Companions a builder that turns the user's answer code into that URL.
 * Every path reads one process-wide State, whose appId only Authorization::create sets, so sends
 * and answers are refused until create has run. Each opened serial is remembered until an accepted
 * answer for it is handled, then forgotten.
 */
#include "services/QQClient.h"

#include <map>
#include <utility>

#include "foundation/Calendar.h"
#include "foundation/RunLoop.h"
#include "services/Companions.h"
#include "ui/Device.h"
#include "ui/ImageDecoder.h"

namespace services::qq {

namespace {

// The companion's scheme, given to the Handover; answers come back instead on gameScheme() under
// one of the two paths below.
constexpr const char* kCompanionScheme = "mqqapi";
constexpr const char* kSharePath = "response_from_qq";
constexpr const char* kLoginPath = "qzapp/mqzone/0";

// One type carries both kinds of request: login selects the login screen and uses permissions,
// otherwise qzone and request describe the share.
struct Outgoing {
    bool login = false;
    bool qzone = false;
    SendMessageRequest request;
    std::vector<std::string> permissions;
};

// All state of this client, shared by the share and login paths and replaced wholesale by
// resetForTesting.
struct State {
    std::string appId;  // of the authorisation made last
    Handover<Outgoing> handover{kCompanionScheme};
    // Serials of shares opened and not yet answered, each mapped to whether it went to Qzone; an
    // accepted answer erases its entry.
    std::map<std::string, bool> waitingShares;
    // Held weakly so that a pending login does not keep its Authorization alive.
    std::map<std::string, std::weak_ptr<Authorization>> waitingLogins;
    // Test override: any value but Sent is returned by send before every check.
    std::optional<int> forcedSendCode;
    // send and authorize store these before any check, so tests see refused requests too.
    std::optional<SendMessageRequest> last;
    bool lastQzone = false;
    std::vector<std::string> lastPermissions;
};

// A function-local static built on first call; every function in this file works on this one
// instance.
State& state() {
    static State s;
    return s;
}

// Built from the current appId, e.g. appId "1234" gives "tencent1234", so it follows the latest
// Authorization::create.
std::string gameScheme() { return "tencent" + state().appId; }

// The heading depends on qzone; the preview bytes are decoded only when present, while the preview
// URL is passed on as given.
CompanionRequest shownShare(const Outgoing& out) {
    CompanionRequest shown;
    shown.app = kQQApp;
    shown.heading = out.qzone ? "分享到QQ空间" : "发送给好友";
    shown.title = out.request.content.title;
    shown.text = out.request.content.description;
    shown.link = out.request.content.url;
    shown.pictureUrl = out.request.content.previewImageURL;
    if (!out.request.content.previewImageData.empty())
        shown.picture = ui::decodeImage(out.request.content.previewImageData);
    return shown;
}

// QQ, as installed on the device, reads what was handed to it.
bool companionOpened(const std::string& url) {
    // Nothing is held for this URL, so it is reported as not handled.
    auto taken = state().handover.take(url);
    if (!taken) return false;
    const auto& [serial, out] = *taken;
    // Captured by value now, so the answer goes to the scheme in force when the companion opened,
    // even if appId changes before the user answers.
    const std::string scheme = gameScheme();

    if (out.login) {
        CompanionRequest shown;
        shown.app = kQQApp;
        shown.heading = "授权登录";
        shown.isLogin = true;
        shown.title = "QQ帐号登录";
        shown.text = "该应用将获得你的昵称、头像、性别等公开信息";
        // The token fields are added only on Success with a token on the companion's QQ account; a
        // Success without one reaches onLoginAnswer with an empty token and counts as a failed
        // login.
        Companions::shared().receive(shown, LoginCode::Success, LoginCode::Cancelled, [scheme, serial = serial](int code) {
            std::vector<std::pair<std::string, std::string>> query{{"serial", serial}, {"ret", std::to_string(code)}};
            const CompanionAccount& account = Companions::shared().account(kQQApp);
            if (code == LoginCode::Success && !account.accessToken.empty()) {
                query.emplace_back("access_token", account.accessToken);
                query.emplace_back("openid", account.userId);
                query.emplace_back("expires_in", std::to_string(static_cast<long long>(account.expiresIn)));
            }
            return callback::build(scheme, kLoginPath, query);
        });
        return true;
    }
    // A share answer carries only the serial and the code under "result", the two keys
    // handleOpenURL reads back.
    Companions::shared().receive(shownShare(out), 0, -4, [scheme, serial = serial](int code) {
        return callback::build(scheme, kSharePath, {{"serial", serial}, {"result", std::to_string(code)}});
    });
    return true;
}

// Hands the outgoing request to QQ and opens it; the serial, or nothing when QQ did not open.
std::optional<std::string> openCompanion(Outgoing out) {
    // The path names the kind of request; the returned serial is what the answer must quote.
    const std::string path = out.login ? "login" : "share";
    return state().handover.open(path, std::move(out), companionOpened);
}

// Checks run in a fixed order and the first that fails gives the code, e.g. QQ missing wins over
// an empty appId; the companion opens only after all pass.
int send(const SendMessageRequest& request, bool qzone, std::string* sentSerial) {
    auto& s = state();
    s.last = request;
    s.lastQzone = qzone;
    // A forced Sent does not short-circuit: the real checks still run.
    if (s.forcedSendCode && *s.forcedSendCode != SendCode::Sent) return *s.forcedSendCode;
    if (!isQQInstalled()) return SendCode::QQNotInstalled;
    if (s.appId.empty()) return SendCode::AppNotRegistered;
    const NewsObject& news = request.content;
    // At least one of url, title and description must be present.
    if (news.url.empty() && news.title.empty() && news.description.empty()) return SendCode::MessageContentNull;
    const bool hasPicture = !news.previewImageData.empty() || !news.previewImageURL.empty();
    // Qzone needs a link: with no url, a request with a picture gets QzoneNotSupportImage, and one
    // with only a title gets QzoneNotSupportText.
    if (qzone && news.url.empty()) return hasPicture ? SendCode::QzoneNotSupportImage : SendCode::QzoneNotSupportText;
    auto serial = openCompanion({false, qzone, request, {}});
    if (!serial) return SendCode::Failed;
    // Registered only after a successful open; handleOpenURL erases it, so one answer per serial
    // is accepted.
    s.waitingShares[*serial] = qzone;
    if (sentSerial) *sentSerial = *serial;
    return SendCode::Sent;
}

}  // namespace

bool isQQInstalled() { return ui::Device::current().isAppInstalled(kQQApp); }

int sendToQQ(const SendMessageRequest& request, std::string* serial) { return send(request, false, serial); }
int sendToQzone(const SendMessageRequest& request, std::string* serial) { return send(request, true, serial); }

// Accepts only a share answer on the game scheme with an integer result and a waiting serial;
// otherwise returns false and the delegate hears nothing.
bool handleOpenURL(const std::string& url, MessageDelegate& delegate) {
    auto& s = state();
    if (s.appId.empty()) return false;
    auto parsed = callback::parse(url, gameScheme(), {"serial", "result"}, {"serial", "result"});
    if (!parsed || parsed->path != kSharePath) return false;
    // A non-integer result is refused before the serial is touched, so the request keeps waiting.
    if (!callback::integer(parsed->query.at("result"))) return false;
    // One answer per request: an unknown or used serial is refused.
    if (s.waitingShares.erase(parsed->query.at("serial")) == 0) return false;
    // The result is passed on as the text from the URL, not as the parsed number.
    SendMessageResponse response;
    response.result = parsed->query.at("result");
    response.serial = parsed->query.at("serial");
    delegate.onResponse(response);
    return true;
}

// ---- authorisation ----

std::shared_ptr<Authorization> Authorization::create(const std::string& appId,
                                                     std::weak_ptr<AuthorizationDelegate> delegate) {
    // Each create overwrites the shared appId, which the scheme and the send checks then use.
    state().appId = appId;
    return std::make_shared<Authorization>(appId, std::move(delegate));
}

Authorization::Authorization(std::string appId, std::weak_ptr<AuthorizationDelegate> delegate)
    : m_appId(std::move(appId)), m_delegate(std::move(delegate)) {}

bool Authorization::authorize(const std::vector<std::string>& permissions, bool inSafari, std::string* sentSerial) {
    auto& s = state();
    s.lastPermissions = permissions;
    // Checks this instance's own appId, not the shared one.
    if (m_appId.empty() || !isQQInstalled()) return false;
    // A live delegate can veto the login by answering false; with no delegate, or one already
    // gone, the login goes ahead.
    if (auto d = m_delegate.lock(); d && !d->tencentNeedPerformIncrAuth(permissions)) return false;
    Outgoing out;
    out.login = true;
    out.permissions = permissions;
    auto serial = openCompanion(std::move(out));
    if (!serial) return false;
    // Needs the instance to be owned by a shared_ptr, as create makes it.
    s.waitingLogins[*serial] = weak_from_this();
    if (sentSerial) *sentSerial = *serial;
    return true;
}

// The waiting login is found by serial, so the answer reaches whichever Authorization asked,
// whatever instance this is called on.
bool Authorization::handleOpenURL(const std::string& url) {
    auto& s = state();
    if (s.appId.empty()) return false;
    auto parsed = callback::parse(url, gameScheme(), {"serial", "ret"},
                                  {"serial", "ret", "access_token", "openid", "expires_in"});
    if (!parsed || parsed->path != kLoginPath) return false;
    const auto& q = parsed->query;
    const auto code = callback::integer(q.at("ret"));
    if (!code) return false;
    // expires_in is optional and counts as 0 when absent; present but not a number refuses the URL
    // while the serial keeps waiting.
    std::optional<double> expiresIn = 0.0;
    if (q.count("expires_in")) expiresIn = callback::number(q.at("expires_in"));
    if (!expiresIn) return false;
    const std::string serial = q.at("serial");
    auto it = s.waitingLogins.find(serial);
    if (it == s.waitingLogins.end()) return false;
    auto authorization = it->second.lock();
    // Erased before the call, so the answer counts once even if the delegate handles another URL
    // from inside it.
    s.waitingLogins.erase(it);
    // The asker is gone: the answer is used up and reported handled, with nobody told.
    if (!authorization) return true;
    auto text = [&](const char* key) { return q.count(key) ? q.at(key) : std::string(); };
    authorization->onLoginAnswer(serial, *code, text("access_token"), text("openid"), *expiresIn);
    return true;
}

void Authorization::onLoginAnswer(const std::string& serial, int code, const std::string& token,
                                  const std::string& openId, double expiresIn) {
    // Locked once for the whole call; with no delegate, a success still stores the token but
    // nobody is told.
    auto delegate = m_delegate.lock();
    // Restored after the call, should the delegate start another login from inside it.
    const std::string outer = std::exchange(m_answeredSerial, serial);
    // NoNetwork is checked first, so it never counts as a failed login.
    if (code == LoginCode::NoNetwork) {
        if (delegate) delegate->tencentDidNotNetWork();
    } else if (code != LoginCode::Success || token.empty() || openId.empty()) {
        if (delegate) delegate->tencentDidNotLogin(code == LoginCode::Cancelled);
    } else {
        m_accessToken = token;
        m_openId = openId;
        // E.g. expires_in 3600 at 1,000,000 seconds gives 1,003,600; an absent expires_in gives an
        // expiry of now, which getUserInfo treats as expired.
        m_expirationDate = foundation::Date{foundation::calendar::now().secondsSince1970 + expiresIn};
        m_tokenSerial = serial;
        if (delegate) delegate->tencentDidLogin();
    }
    m_answeredSerial = outer;
}

bool Authorization::getUserInfo() {
    // Returns false, with no callback, without a token or once it has expired; an expiry equal to
    // now counts as expired.
    if (m_accessToken.empty() || m_openId.empty()) return false;
    if (!m_expirationDate || *m_expirationDate <= foundation::calendar::now()) return false;
    // QQ's server knows the token it gave; any other is refused there.
    const CompanionAccount account = Companions::shared().account(kQQApp);
    ApiResponse response;
    response.serial = m_tokenSerial;
    response.jsonResponse = account.profile;
    auto ret = account.profile.find("ret");
    // The profile's own ret, or 0 when it has none.
    response.retCode = ret == account.profile.end() ? 0 : static_cast<int>(ret->second.integerValue());
    // A token or openid that no longer matches the companion's account replaces the profile with
    // error 100016.
    if (m_accessToken != account.accessToken || m_openId != account.userId) {
        response.retCode = 100016;
        response.jsonResponse = {{"ret", 100016}, {"msg", "access token check failed"}};
    }
    // Delivered on a later turn of the main loop, after this has returned true; nothing is
    // delivered if the Authorization or its delegate is gone by then.
    foundation::RunLoop::main().post([weak = weak_from_this(), response] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->m_delegate.lock()) d->getUserInfoResponse(response);
    });
    return true;
}

// ---- tests ----

void setForcedSendCode(std::optional<int> code) { state().forcedSendCode = code; }
const std::optional<SendMessageRequest>& lastRequest() { return state().last; }
bool lastRequestWasQzone() { return state().lastQzone; }
std::vector<std::string> lastPermissions() { return state().lastPermissions; }
// Drops handovers, waiting serials, the appId, the forced code and the test records.
void resetForTesting() { state() = State{}; }

}  // namespace services::qq
