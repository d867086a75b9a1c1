#pragma once
// The WeChat client stand-in: registration, the installed check, web-page messages sent to a
// chat or to moments, and the answer that comes back through a callback URL. Its companion is
// the simulated WeChat app (services/Companions.h). Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "ui/Image.h"

namespace services::wechat {

// Answer codes.
inline constexpr int kSuccess = 0;
inline constexpr int kErrorCommon = -1;
inline constexpr int kErrorUserCancel = -2;
inline constexpr int kErrorSentFail = -3;

enum class Scene { Session = 0, Timeline = 1 };

struct WebPageObject {
    std::string webpageUrl;
};

struct MediaMessage {
    std::string title;
    std::string description;
    std::shared_ptr<ui::Image> thumbImage;
    std::optional<WebPageObject> mediaObject;
};

struct SendMessageRequest {
    bool textOnly = false;
    std::string text;
    MediaMessage message;
    int scene = static_cast<int>(Scene::Session);
};

struct BaseRequest {
    virtual ~BaseRequest() = default;
};

struct BaseResponse {
    virtual ~BaseResponse() = default;
    int errCode = kSuccess;
    // The serial of the request this answers, as sendRequest gave it.
    std::string serial;
};
struct SendMessageResponse : BaseResponse {};

class ClientDelegate {
public:
    virtual ~ClientDelegate() = default;
    virtual void onRequest(const BaseRequest& request) {}
    virtual void onResponse(const BaseResponse& response) {}
};

// Remembers the app id; the callback URLs come back on its scheme. False for an empty id.
bool registerApp(const std::string& appId);
bool isAppInstalled();
// Hands the request to WeChat and opens it: the request's serial, which its answer carries; nothing
// when WeChat cannot be opened or nothing is registered.
std::optional<std::string> sendRequest(const SendMessageRequest& request);
// Takes a callback URL of WeChat's form for a request still waiting for its answer, and gives
// the delegate the response. False, with no call, for anything else.
bool handleOpenURL(const std::string& url, ClientDelegate& delegate);

// The last request handed to WeChat (tests).
const std::optional<SendMessageRequest>& lastRequest();
// Forgets the registration and the waiting requests (tests).
void resetForTesting();

}  // namespace services::wechat
