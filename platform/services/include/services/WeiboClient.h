#pragma once
// The Weibo client stand-in: registration, the installed check, the authorise request, messages
// of a text and an optional picture, and the answers that come back through a callback URL. Its
// companion is the simulated Weibo app (services/Companions.h). Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace services::weibo {

// Status codes of an answer.
namespace StatusCode {
inline constexpr int Success = 0;
inline constexpr int UserCancel = -1;
inline constexpr int SentFail = -2;
inline constexpr int AuthDeny = -3;
}  // namespace StatusCode

struct BaseRequest {
    virtual ~BaseRequest() = default;
};

struct AuthorizeRequest : BaseRequest {
    std::string redirectURI;
    std::string scope;
};

struct ImageObject {
    foundation::Bytes imageData;
};

struct Message {
    std::string text;
    std::optional<ImageObject> imageObject;
};

struct SendMessageToWeiboRequest : BaseRequest {
    Message message;
    // Weibo missing: open its install page instead (the stand-in only refuses).
    bool shouldOpenWeiboAppInstallPageIfNotInstalled = true;
};

struct BaseResponse {
    virtual ~BaseResponse() = default;
    int statusCode = StatusCode::Success;
    foundation::Value::Dictionary userInfo;
    // The serial of the request this answers, as sendRequest gave it.
    std::string serial;
};
struct SendMessageToWeiboResponse : BaseResponse {};
struct AuthorizeResponse : BaseResponse {
    std::string userID;
    std::string accessToken;
    std::optional<foundation::Date> expirationDate;
};

class ClientDelegate {
public:
    virtual ~ClientDelegate() = default;
    virtual void didReceiveWeiboRequest(const BaseRequest& request) {}
    virtual void didReceiveWeiboResponse(const BaseResponse& response) {}
};

void enableDebugMode(bool enabled);
// Remembers the app key; the callback URLs come back on its scheme. False for an empty key.
bool registerApp(const std::string& appKey);
bool isWeiboAppInstalled();
// Hands the request to Weibo and opens it. A message needs Weibo installed; an authorise request
// goes to its web page when Weibo is missing, which the stand-in shows the same way. The request's
// serial, which its answer carries; nothing when it was not handed over.
std::optional<std::string> sendRequest(const BaseRequest& request);
// Takes an answer of Weibo's form for a request still waiting for it; false, with no call, for
// anything else.
bool handleOpenURL(const std::string& url, ClientDelegate& delegate);

// Tests: the last message handed over, forgetting everything.
const std::optional<SendMessageToWeiboRequest>& lastMessageRequest();
std::optional<AuthorizeRequest> lastAuthorizeRequest();
void resetForTesting();

}  // namespace services::weibo
