#pragma once
// The Weibo adapter: Weibo shares through the Weibo client, the Weibo login with its profile
// request, and Weibo's answers (callback URLs) turned into the completions of the share or the
// login they answer. Every login reports once, failures included.
#include <map>
#include <memory>
#include <string>

#include "foundation/Value.h"
#include "net/HttpClient.h"
#include "services/WeiboClient.h"
#include "social/PlatformModel.h"
#include "social/PlatformUserMoidel.h"
#include "social/ShareInfoObj.h"

class SinaManager : public services::weibo::ClientDelegate, public std::enable_shared_from_this<SinaManager> {
public:
    // The largest profile answer taken; a longer one fails like a broken connection.
    static constexpr std::size_t kMaxProfileBytes = 1 << 20;

    // Keeps the model, registers the app key and prepares the authorise request.
    static std::shared_ptr<SinaManager> initWithPlatFormModel(const PlatformModel& model);
    explicit SinaManager(PlatformModel model);

    const PlatformModel& myModel() const { return m_myModel; }
    const services::weibo::AuthorizeRequest& loginRequest() const { return m_loginRequest; }
    const foundation::Bytes& receivedData() const { return m_receivedData; }

    // Only the image, the title and the completion are used: the link is in the title already.
    void shareImage(const std::shared_ptr<ui::Image>& image, const std::string& title, const std::string& description,
                    const std::string& imageUrl, const std::string& url, ShareResultBlock completionBlock);
    bool openURL(const std::string& url, const std::string& sourceApplication, const foundation::Value& annotation);
    void loginSuccessBlock(LoginResultBlock block);

    void didReceiveWeiboRequest(const services::weibo::BaseRequest& request) override;
    void didReceiveWeiboResponse(const services::weibo::BaseResponse& response) override;

    // The profile connection's three steps; the last reports to the login that asked for it.
    void connectionDidReceiveResponse(const net::HttpResponse& response);
    void connectionDidReceiveData(const foundation::Bytes& data);
    void connectionDidFinishLoading(const LoginResultBlock& login);

private:
    void setUp();
    void onAuthorizeResponse(const services::weibo::AuthorizeResponse& response);
    void requestProfile(const std::string& uid, const std::string& accessToken, LoginResultBlock login);
    static void reportLogin(const LoginResultBlock& login, bool success, std::shared_ptr<PlatformUserMoidel> user,
                            const std::string& error);

    services::weibo::AuthorizeRequest m_loginRequest;
    foundation::Bytes m_receivedData;
    PlatformModel m_myModel;
    // Each share's and each login's completion under its request's serial, until its answer comes.
    std::map<std::string, ShareResultBlock> m_shareBlocks;
    std::map<std::string, LoginResultBlock> m_loginBlocks;
    std::unique_ptr<net::HttpClient> m_connectionClient;
};
