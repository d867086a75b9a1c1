#pragma once
// The QQ client stand-in: the authorisation object (login, the saved token, the user-info
// request), the installed check, news messages sent to QQ or Qzone with their send codes, and
// the answers that come back through callback URLs. Its companion is the simulated QQ app
// (services/Companions.h). Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace services::qq {

// Send codes: what sendToQQ and sendToQzone answer at once.
namespace SendCode {
inline constexpr int Sent = 0;
inline constexpr int Failed = -1;
inline constexpr int QQNotInstalled = 1;
inline constexpr int ApiNotSupported = 2;
inline constexpr int MessageTypeInvalid = 3;
inline constexpr int MessageContentNull = 4;
inline constexpr int MessageContentInvalid = 5;
inline constexpr int AppNotRegistered = 6;
inline constexpr int QzoneNotSupportText = 10000;
inline constexpr int QzoneNotSupportImage = 10001;
}  // namespace SendCode

// The share answer's result texts.
inline constexpr const char* kResultSuccess = "0";
inline constexpr const char* kResultCancel = "-4";
// The login answers' codes as the companion sends them.
namespace LoginCode {
inline constexpr int Success = 0;
inline constexpr int Failed = -1;
inline constexpr int Cancelled = -2;
inline constexpr int NoNetwork = -3;
}  // namespace LoginCode

// ---- messages ----

struct NewsObject {
    std::string url;
    std::string title;
    std::string description;
    foundation::Bytes previewImageData;
    std::string previewImageURL;
};

struct SendMessageRequest {
    NewsObject content;
};

struct BaseRequest {
    virtual ~BaseRequest() = default;
};
struct BaseResponse {
    virtual ~BaseResponse() = default;
    // The serial of the request this answers, as the send gave it.
    std::string serial;
};
struct SendMessageResponse : BaseResponse {
    std::string result;
};

class MessageDelegate {
public:
    virtual ~MessageDelegate() = default;
    virtual void onRequest(const BaseRequest& request) {}
    virtual void onResponse(const BaseResponse& response) {}
    virtual void isOnlineResponse(const foundation::Value::Dictionary& response) {}
};

bool isQQInstalled();
// Each hands the request to QQ and opens it, and answers a send code at once; when sent, the
// request's serial (which its answer carries) goes to `serial`.
int sendToQQ(const SendMessageRequest& request, std::string* serial = nullptr);
int sendToQzone(const SendMessageRequest& request, std::string* serial = nullptr);
// Takes a share answer of QQ's form for a request still waiting for it; false, with no call,
// for anything else.
bool handleOpenURL(const std::string& url, MessageDelegate& delegate);

// ---- authorisation ----

struct ApiResponse {
    int retCode = 0;
    foundation::Value::Dictionary jsonResponse;
    // The serial of the login whose token the request used; empty for a token handed back from
    // a saved login.
    std::string serial;
};

class AuthorizationDelegate {
public:
    virtual ~AuthorizationDelegate() = default;
    virtual void tencentDidLogin() {}
    virtual void tencentDidNotLogin(bool cancelled) {}
    virtual void tencentDidNotNetWork() {}
    virtual void getUserInfoResponse(const ApiResponse& response) {}
    // Hooks asked before a request goes out and before an answer is taken.
    virtual bool tencentNeedPerformIncrAuth(const std::vector<std::string>& permissions) { return true; }
    virtual bool tencentNeedPerformReAuth() { return true; }
};

class Authorization : public std::enable_shared_from_this<Authorization> {
public:
    // The app's QQ id; the delegate is held weakly.
    static std::shared_ptr<Authorization> create(const std::string& appId, std::weak_ptr<AuthorizationDelegate> delegate);

    const std::string& appId() const { return m_appId; }
    const std::string& redirectURI() const { return m_redirectURI; }
    void setRedirectURI(std::string uri) { m_redirectURI = std::move(uri); }
    const std::string& accessToken() const { return m_accessToken; }
    void setAccessToken(std::string token) {
        m_accessToken = std::move(token);
        m_tokenSerial.clear();
    }
    const std::optional<foundation::Date>& expirationDate() const { return m_expirationDate; }
    void setExpirationDate(std::optional<foundation::Date> date) { m_expirationDate = date; }
    const std::string& openId() const { return m_openId; }
    void setOpenId(std::string openId) { m_openId = std::move(openId); }

    // Asks QQ (the app, not a browser) for these permissions; false when it cannot be opened.
    // The request's serial, which its answer carries, goes to `serial`.
    bool authorize(const std::vector<std::string>& permissions, bool inSafari, std::string* serial = nullptr);
    // While a login answer is handed to the delegate: the serial of the login it answers.
    const std::string& answeredSerial() const { return m_answeredSerial; }
    // Starts the user-info request; false when there is no token, it has expired or there is
    // no open id. The answer comes on a later turn of the main loop.
    bool getUserInfo();

    // Takes a login answer of QQ's form for this app's waiting login; false, with no call, for
    // anything else.
    static bool handleOpenURL(const std::string& url);

    Authorization(std::string appId, std::weak_ptr<AuthorizationDelegate> delegate);

private:
    void onLoginAnswer(const std::string& serial, int code, const std::string& token, const std::string& openId,
                       double expiresIn);

    std::string m_appId;
    std::weak_ptr<AuthorizationDelegate> m_delegate;
    std::string m_redirectURI;
    std::string m_accessToken;
    std::optional<foundation::Date> m_expirationDate;
    std::string m_openId;
    std::string m_answeredSerial;
    // The login that brought the token in use.
    std::string m_tokenSerial;
};

// Tests: the code the next sends answer instead of their own (nothing: their own); the last
// request handed to QQ or Qzone and whether it went to Qzone; forgetting everything.
void setForcedSendCode(std::optional<int> code);
const std::optional<SendMessageRequest>& lastRequest();
bool lastRequestWasQzone();
std::vector<std::string> lastPermissions();
void resetForTesting();

}  // namespace services::qq
