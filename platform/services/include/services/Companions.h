#pragma once
// The simulated companion apps behind the social clients: WeChat, QQ and Weibo as they would be
// installed on the device. A client hands its request over and opens the companion; the
// companion answers by opening the game again with a callback URL and its own bundle id
// (ui::Application::handleOpenURL, on a later turn of the main loop, as an app switch is).
//
// How a companion answers is its script: in the window it shows a sheet over the game with what
// it received and Send and Cancel (the default); a test scripts an answer code or no answer.
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Value.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/View.h"

namespace services {

// The companions by the ids the device profile lists installed apps under.
inline constexpr const char* kWeChatApp = "wechat";
inline constexpr const char* kQQApp = "qq";
inline constexpr const char* kWeiboApp = "weibo";

// What a companion was asked, as it shows it.
struct CompanionRequest {
    std::string app;
    // "发送给朋友", "分享到朋友圈", "授权登录"...
    std::string heading;
    bool isLogin = false;
    std::string title;
    std::string text;
    std::string link;
    std::shared_ptr<ui::Image> picture;
    std::string pictureUrl;
};

struct CompanionScript {
    enum class Kind { Interactive, Answer, NoAnswer };
    Kind kind = Kind::Interactive;
    int code = 0;

    static CompanionScript interactive() { return {}; }
    // Answers every request at once with this code (0 is success in all three services).
    static CompanionScript answer(int code) { return {Kind::Answer, code}; }
    // Takes the request and never comes back to the game; the answer it would have sent with
    // this code is kept (withheldCallbacks), for tests to deliver, replay or forge from.
    static CompanionScript noAnswer(int code = 0) { return {Kind::NoAnswer, code}; }
};

// The player's account in a companion: what its login hands back.
struct CompanionAccount {
    std::string userId;
    // Empty: the companion answers a login without a token.
    std::string accessToken;
    // Seconds the token lasts; 0 or less gives a token that has already expired.
    double expiresIn = 90 * 24 * 3600;
    double remindIn = 90 * 24 * 3600;
    // What the service tells about the user (QQ's user info, Weibo's profile).
    foundation::Value::Dictionary profile;
};

class CompanionSheet;

class Companions {
public:
    static Companions& shared();

    // The companion's bundle id on this device: the tablet builds of QQ and Weibo have their own.
    static std::string bundleId(const std::string& app);
    static std::string displayName(const std::string& app);

    void setScript(const std::string& app, CompanionScript script);
    CompanionScript script(const std::string& app) const;
    CompanionAccount& account(const std::string& app);

    // Every companion interactive again, the accounts as they were, no requests, no sheet.
    void reset();

    // A request arrives in the companion. `respond` gets the answer's code and returns the
    // callback URL to open the game with (empty: nothing is sent back). A scripted answer goes
    // out at once; the interactive one when the player presses Send (confirmCode) or Cancel
    // (cancelCode) on the sheet. A new request replaces a sheet still open: that one never answers.
    using Responder = std::function<std::string(int code)>;
    void receive(CompanionRequest request, int confirmCode, int cancelCode, Responder respond);

    // Every request received since the last reset, oldest first.
    const std::vector<CompanionRequest>& received() const { return m_received; }
    // The callback URLs a companion scripted with noAnswer kept back, oldest first.
    const std::vector<std::string>& withheldCallbacks() const { return m_withheld; }
    // The sheet on screen, if any.
    std::shared_ptr<CompanionSheet> sheet() const { return m_sheet.lock(); }

private:
    Companions();
    void answer(const std::string& app, const Responder& respond, int code);

    std::map<std::string, CompanionScript> m_scripts;
    std::map<std::string, CompanionAccount> m_accounts;
    std::vector<CompanionRequest> m_received;
    std::vector<std::string> m_withheld;
    std::weak_ptr<CompanionSheet> m_sheet;
};

// The companion as the player sees it in the window: a panel over the game with the request and
// the two buttons. It removes itself when either is pressed.
class CompanionSheet : public ui::View {
public:
    CompanionSheet(const ui::Rect& frame, const CompanionRequest& request);
    void build(std::function<void(bool confirmed)> onAnswer);

    const CompanionRequest& request() const { return m_request; }
    // Presses a button as the player would (tests and the window use taps).
    void press(bool confirm);

private:
    void onConfirm(ui::Object*);
    void onCancel(ui::Object*);

    CompanionRequest m_request;
    std::function<void(bool)> m_onAnswer;
};

// Helpers the three clients share: the callback URLs they accept are of one strict form,
// "<scheme>://<path>?<key>=<value>&...", each value percent-encoded.
namespace callback {

struct Parsed {
    std::string scheme;
    std::string path;
    std::map<std::string, std::string> query;
};

// Nothing unless the URL has exactly that scheme, a path and a query whose keys are all among
// `allowed` (each at most once) and include every one of `required`.
std::optional<Parsed> parse(const std::string& url, const std::string& scheme, const std::vector<std::string>& required,
                            const std::vector<std::string>& allowed);
// A whole decimal integer that fits an int; nothing otherwise.
std::optional<int> integer(const std::string& text);
std::optional<double> number(const std::string& text);
std::string build(const std::string& scheme, const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& query);
// A fresh request serial, 64 hex digits from the operating system's random source, so that a
// callback cannot be guessed. Nothing when that source fails: no request goes out without one.
std::optional<std::string> newSerial();

// Tests: a random source in place of getrandom(2), with its contract (bytes written, or -1 and
// errno); an empty one puts getrandom back.
using RandomSource = std::function<long(void* buffer, std::size_t length)>;
void setRandomSourceForTesting(RandomSource source);

}  // namespace callback

// What a client hands over to its companion app: each request is kept under a fresh serial, the
// companion is opened with "<scheme>://<path>?serial=<serial>" and reads the request back once.
template <typename Request>
class Handover {
public:
    explicit Handover(std::string companionScheme) : m_scheme(std::move(companionScheme)) {}

    // Keeps the request and opens the companion, whose `onOpened` reads it. The serial, or
    // nothing (and nothing kept) when the companion cannot be opened.
    std::optional<std::string> open(const std::string& path, Request request, ui::Application::URLHandler onOpened) {
        auto& app = ui::Application::shared();
        app.registerURLHandler(m_scheme, std::move(onOpened));
        std::optional<std::string> serial = callback::newSerial();
        if (!serial) return std::nullopt;
        m_inbox[*serial] = {path, std::move(request)};
        if (app.openURL(callback::build(m_scheme, path, {{"serial", *serial}}))) return serial;
        m_inbox.erase(*serial);
        return std::nullopt;
    }

    // The serial and the request that a companion URL names, taken out; nothing for a URL of
    // any other form or for a request already read.
    std::optional<std::pair<std::string, Request>> take(const std::string& url) {
        auto parsed = callback::parse(url, m_scheme, {"serial"}, {"serial"});
        if (!parsed) return std::nullopt;
        auto it = m_inbox.find(parsed->query.at("serial"));
        if (it == m_inbox.end() || it->second.first != parsed->path) return std::nullopt;
        std::pair<std::string, Request> taken{it->first, std::move(it->second.second)};
        m_inbox.erase(it);
        return taken;
    }

private:
    std::string m_scheme;
    std::map<std::string, std::pair<std::string, Request>> m_inbox;  // serial -> (path, request)
};

}  // namespace services
