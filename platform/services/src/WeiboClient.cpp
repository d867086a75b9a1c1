/*
 * Stands in for the Weibo SDK. sendRequest takes either a share message or an authorise request,
 * hands it to the companion through the Handover and remembers its serial with its kind.
 * companionOpened shows the matching screen and arranges the answer URL on "wb" + appKey.
 * handleOpenURL checks the answer against the stored kind and passes one response to the delegate.
 * All functions share one process-wide State, and registerApp must give an appKey first.
 */
#include "services/WeiboClient.h"

#include <map>

#include "foundation/Calendar.h"
#include "services/Companions.h"
#include "ui/Device.h"
#include "ui/ImageDecoder.h"

namespace services::weibo {

namespace {

constexpr const char* kCompanionScheme = "sinaweibo";
constexpr const char* kAnswerPath = "response";

// sendRequest sets exactly one of the two; companionOpened picks the screen by whether authorize
// is set.
struct Outgoing {
    std::optional<SendMessageToWeiboRequest> message;
    std::optional<AuthorizeRequest> authorize;
};

struct State {
    std::string appKey;
    bool debug = false;
    Handover<Outgoing> handover{kCompanionScheme};
    std::map<std::string, bool> waiting;  // serial -> is an authorise request
    std::optional<SendMessageToWeiboRequest> lastMessage;
    std::optional<AuthorizeRequest> lastAuthorize;
};

State& state() {
    static State s;
    return s;
}

// E.g. appKey "42" gives "wb42".
std::string gameScheme() { return "wb" + state().appKey; }

bool companionOpened(const std::string& url) {
    auto taken = state().handover.take(url);
    if (!taken) return false;
    const auto& [serial, out] = *taken;
    const std::string scheme = gameScheme();

    CompanionRequest shown;
    shown.app = kWeiboApp;
    if (out.authorize) {
        shown.heading = "授权登录";
        shown.isLogin = true;
        shown.title = "微博帐号登录";
        shown.text = "该应用将获得你的个人信息、好友关系，分享内容到你的微博";
        // On Success with a token on the companion's Weibo account, uid, token and both times as
        // whole numbers are added; otherwise only serial, type and code.
        Companions::shared().receive(shown, StatusCode::Success, StatusCode::UserCancel, [scheme, serial = serial](int code) {
            std::vector<std::pair<std::string, std::string>> query{
                {"serial", serial}, {"type", "auth"}, {"statusCode", std::to_string(code)}};
            const CompanionAccount& account = Companions::shared().account(kWeiboApp);
            if (code == StatusCode::Success && !account.accessToken.empty()) {
                query.emplace_back("uid", account.userId);
                query.emplace_back("access_token", account.accessToken);
                query.emplace_back("expires_in", std::to_string(static_cast<long long>(account.expiresIn)));
                query.emplace_back("remind_in", std::to_string(static_cast<long long>(account.remindIn)));
            }
            return callback::build(scheme, kAnswerPath, query);
        });
        return true;
    }
    // Not an authorise request, so message is set; the picture is decoded only when the message
    // has an image object.
    shown.heading = "分享到微博";
    shown.text = out.message->message.text;
    if (out.message->message.imageObject) shown.picture = ui::decodeImage(out.message->message.imageObject->imageData);
    Companions::shared().receive(shown, StatusCode::Success, StatusCode::UserCancel, [scheme, serial = serial](int code) {
        return callback::build(scheme, kAnswerPath,
                               {{"serial", serial}, {"type", "send"}, {"statusCode", std::to_string(code)}});
    });
    return true;
}

}  // namespace

void enableDebugMode(bool enabled) { state().debug = enabled; }

bool registerApp(const std::string& appKey) {
    if (appKey.empty()) return false;
    state().appKey = appKey;
    return true;
}

bool isWeiboAppInstalled() { return ui::Device::current().isAppInstalled(kWeiboApp); }

// Unknown request types return nothing and are not recorded; the others are recorded before any
// check, and only a share needs the app installed.
std::optional<std::string> sendRequest(const BaseRequest& request) {
    auto& s = state();
    Outgoing out;
    if (auto* message = dynamic_cast<const SendMessageToWeiboRequest*>(&request)) {
        s.lastMessage = *message;
        if (!isWeiboAppInstalled()) return std::nullopt;
        out.message = *message;
    } else if (auto* authorize = dynamic_cast<const AuthorizeRequest*>(&request)) {
        s.lastAuthorize = *authorize;
        out.authorize = *authorize;
    } else {
        return std::nullopt;
    }
    // Checked after recording, so an unregistered request still appears in the test records.
    if (s.appKey.empty()) return std::nullopt;
    // Without the app, the authorise page opens in the game: the same companion serves it.
    const bool isAuthorize = out.authorize.has_value();
    auto serial = s.handover.open(isAuthorize ? "authorize" : "share", std::move(out), companionOpened);
    // Only opened requests are remembered, with their kind, so a send answer cannot close an
    // authorise request.
    if (serial) s.waiting[*serial] = isAuthorize;
    return serial;
}

bool handleOpenURL(const std::string& url, ClientDelegate& delegate) {
    auto& s = state();
    if (s.appKey.empty()) return false;
    auto parsed = callback::parse(url, gameScheme(), {"serial", "type", "statusCode"},
                                  {"serial", "type", "statusCode", "uid", "access_token", "expires_in", "remind_in"});
    if (!parsed || parsed->path != kAnswerPath) return false;
    const auto& q = parsed->query;
    const auto code = callback::integer(q.at("statusCode"));
    const std::string& type = q.at("type");
    // Only the two answer types with an integer statusCode pass.
    if (!code || (type != "auth" && type != "send")) return false;
    auto it = s.waiting.find(q.at("serial"));
    // The type must match the stored kind, e.g. type "auth" for a share serial is refused.
    if (it == s.waiting.end() || it->second != (type == "auth")) return false;
    if (type == "send") {
        // A send answer must carry exactly serial, type and statusCode; any extra key refuses it
        // and the serial keeps waiting.
        if (q.size() != 3) return false;
        s.waiting.erase(it);
        SendMessageToWeiboResponse response;
        response.statusCode = *code;
        response.serial = q.at("serial");
        delegate.didReceiveWeiboResponse(response);
        return true;
    }
    AuthorizeResponse response;
    response.statusCode = *code;
    response.serial = q.at("serial");
    auto text = [&](const char* key) { return q.count(key) ? q.at(key) : std::string(); };
    response.userID = text("uid");
    response.accessToken = text("access_token");
    // Each time that is present must be a number, else the whole answer is refused and the serial
    // keeps waiting; the text, not the number, goes into userInfo.
    for (const char* key : {"expires_in", "remind_in"}) {
        if (!q.count(key)) continue;
        if (!callback::number(q.at(key))) return false;
        response.userInfo[key] = q.at(key);
    }
    if (!response.userID.empty()) response.userInfo["uid"] = response.userID;
    // Expiry is now plus expires_in, e.g. 3600 gives an hour from now; with no expires_in no
    // expiration date is set.
    if (q.count("expires_in"))
        response.expirationDate =
            foundation::Date{foundation::calendar::now().secondsSince1970 + *callback::number(q.at("expires_in"))};
    // Erased only after every check passed.
    s.waiting.erase(it);
    delegate.didReceiveWeiboResponse(response);
    return true;
}

const std::optional<SendMessageToWeiboRequest>& lastMessageRequest() { return state().lastMessage; }
std::optional<AuthorizeRequest> lastAuthorizeRequest() { return state().lastAuthorize; }
// Drops the appKey, debug flag, waiting serials, pending handovers and test records.
void resetForTesting() { state() = State{}; }

}  // namespace services::weibo
