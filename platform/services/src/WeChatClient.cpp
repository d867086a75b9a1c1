/*
 * Stands in for the WeChat SDK's share path. sendRequest hands the request to the companion
 * through the Handover and remembers the serial. companionOpened shows it to the user and arranges
 * the answer URL, and handleOpenURL delivers each answer once. All share one process-wide State,
 * and registerApp must give an appId first.
 */
#include "services/WeChatClient.h"

#include <set>

#include "services/Companions.h"
#include "ui/Device.h"

namespace services::wechat {

namespace {

constexpr const char* kCompanionScheme = "weixin";

struct State {
    std::string appId;
    std::set<std::string> waiting;  // serials of requests without an answer yet
    std::optional<SendMessageRequest> last;
    Handover<SendMessageRequest> handover{kCompanionScheme};
};

State& state() {
    static State s;
    return s;
}

// WeChat, as installed on the device, reads what was handed to it.
bool companionOpened(const std::string& url) {
    auto taken = state().handover.take(url);
    if (!taken) return false;
    const auto& [serial, request] = *taken;

    CompanionRequest shown;
    shown.app = kWeChatApp;
    // The timeline heading only for Scene::Timeline; a text-only request shows its text as the
    // title.
    shown.heading = request.scene == static_cast<int>(Scene::Timeline) ? "分享到朋友圈" : "发送给朋友";
    shown.title = request.textOnly ? request.text : request.message.title;
    shown.text = request.message.description;
    shown.picture = request.message.thumbImage;
    if (request.message.mediaObject) shown.link = request.message.mediaObject->webpageUrl;
    // The appId itself is the answer scheme, e.g. appId "wx1" answers on "wx1", taken when the
    // companion opens.
    const std::string scheme = state().appId;
    Companions::shared().receive(shown, kSuccess, kErrorUserCancel, [scheme, serial = serial](int code) {
        return callback::build(scheme, "sendresp",
                               {{"serial", serial}, {"errCode", std::to_string(code)}});
    });
    return true;
}

}  // namespace

bool registerApp(const std::string& appId) {
    if (appId.empty()) return false;
    state().appId = appId;
    return true;
}

bool isAppInstalled() { return ui::Device::current().isAppInstalled(kWeChatApp); }

std::optional<std::string> sendRequest(const SendMessageRequest& request) {
    auto& s = state();
    // Recorded before the checks; nothing is returned when unregistered, not installed, or when
    // the open fails.
    s.last = request;
    if (s.appId.empty() || !isAppInstalled()) return std::nullopt;
    auto serial = s.handover.open("sendreq", request, companionOpened);
    if (serial) s.waiting.insert(*serial);
    return serial;
}

bool handleOpenURL(const std::string& url, ClientDelegate& delegate) {
    auto& s = state();
    if (s.appId.empty()) return false;
    auto parsed = callback::parse(url, s.appId, {"serial", "errCode"}, {"serial", "errCode"});
    if (!parsed || parsed->path != "sendresp") return false;
    // The serial is erased only when the code is an integer, so a malformed answer leaves the
    // request waiting.
    const auto code = callback::integer(parsed->query.at("errCode"));
    // One answer per request: an unknown or used serial is refused.
    if (!code || s.waiting.erase(parsed->query.at("serial")) == 0) return false;
    SendMessageResponse response;
    response.errCode = *code;
    response.serial = parsed->query.at("serial");
    delegate.onResponse(response);
    return true;
}

const std::optional<SendMessageRequest>& lastRequest() { return state().last; }

// Drops the appId, waiting serials and pending handovers.
void resetForTesting() { state() = State{}; }

}  // namespace services::wechat
