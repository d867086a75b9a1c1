#pragma once
// The QQ adapter: QQ and Qzone shares through the QQ client, the alerts for a refused send, the
// saved QQ login restored at set-up, the QQ login, and QQ's answers (callback URLs) turned into
// the completions of the share or the login they answer.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "services/QQClient.h"
#include "social/PlatformModel.h"
#include "social/PlatformUserMoidel.h"
#include "social/ShareInfoObj.h"

class QQManager : public services::qq::AuthorizationDelegate,
                  public services::qq::MessageDelegate,
                  public std::enable_shared_from_this<QQManager> {
public:
    // The permissions a QQ login asks for, in order.
    static const std::vector<std::string>& loginPermissions();

    // Keeps the model, makes the authorisation object and gives it the saved login.
    static std::shared_ptr<QQManager> initWithPlatFormModel(const PlatformModel& model);
    explicit QQManager(PlatformModel model);

    bool isQzoneShare() const { return m_isQzoneShare; }
    void setIsQzoneShare(bool qzone) { m_isQzoneShare = qzone; }
    bool isOauthRequest() const { return m_isOauthRequest; }
    const std::shared_ptr<services::qq::Authorization>& qqOauthObj() const { return m_qqOauthObj; }
    const services::qq::NewsObject& qqApiObj() const { return m_qqApiObj; }
    const PlatformModel& myModel() const { return m_myModel; }

    void shareImage(const std::shared_ptr<ui::Image>& image, const std::string& title, const std::string& description,
                    const std::string& imageUrl, const std::string& url, ShareResultBlock completionBlock);
    // The alert for a send code that QQ refused with; nothing for 0 or an unknown code.
    void handleSendResult(int sendResult);
    bool openURL(const std::string& url, const std::string& sourceApplication, const foundation::Value& annotation);
    void loginSuccessBlock(LoginResultBlock block);

    // The client's callbacks.
    void onRequest(const services::qq::BaseRequest& request) override;
    void onResponse(const services::qq::BaseResponse& response) override;
    void isOnlineResponse(const foundation::Value::Dictionary& response) override;
    void tencentDidLogin() override;
    void tencentDidNotLogin(bool cancelled) override;
    void tencentDidNotNetWork() override;
    void getUserInfoResponse(const services::qq::ApiResponse& response) override;
    // Every request goes out and every answer is taken.
    bool tencentNeedPerformIncrAuth(const std::vector<std::string>&) override { return true; }
    bool tencentNeedPerformReAuth() override { return true; }

private:
    void setUp();
    // Reports to the login with this serial, once; nothing for one that has reported already.
    void reportLogin(const std::string& serial, bool success, std::shared_ptr<PlatformUserMoidel> user,
                     const std::string& error);

    bool m_isQzoneShare = false;
    bool m_isOauthRequest = false;
    std::shared_ptr<services::qq::Authorization> m_qqOauthObj;
    services::qq::NewsObject m_qqApiObj;
    PlatformModel m_myModel;
    // Each login's and each share's completion under its request's serial, until its answer comes.
    std::map<std::string, LoginResultBlock> m_loginBlocks;
    std::map<std::string, ShareResultBlock> m_shareBlocks;
};
