#pragma once
// The social facade: registers the game with QQ, WeChat and Weibo on first use, takes a share by
// target index (filling defaults) and hands it to the adapter, routes the social apps' callback
// URLs to the adapter of the app that sent them, and carries the login and the text message.
// One instance for the process; main thread only.
#include <map>
#include <memory>
#include <string>

#include "foundation/Value.h"
#include "services/MessageComposer.h"
#include "social/PlatformModel.h"
#include "social/PlatformUserMoidel.h"
#include "social/ShareInfoObj.h"

class QQManager;
class SinaManager;
class WeiXinManager;

class SocialManager : public services::MessageComposeDelegate, public std::enable_shared_from_this<SocialManager> {
public:
    // An image URL longer than this makes QQ and Qzone take the remote preview.
    static constexpr std::size_t kRemoteImageUrlMinLength = 10;

    static SocialManager& sharedInstance();
    // Tests: lets the instance go, with the three clients' registrations and waiting requests, so
    // that the next sharedInstance() registers again and reads the saved logins afresh.
    static void resetForTesting();
    SocialManager(const SocialManager&) = delete;
    SocialManager& operator=(const SocialManager&) = delete;

    // A registration record, "" for what is not given, kept under its platform name.
    std::shared_ptr<PlatformModel> connectWithPlatForm(const std::string& platForm, const std::string& appId,
                                                       const std::string& appKey, const std::string& appSecret,
                                                       const std::string& redirectUri);
    void registerAllAppKeys();

    // index: 0 WeChat chat, 1 moments, 2 Weibo, 3 QQ, 4 Qzone; any other does nothing.
    void shareToPlayformWithIndex(ShareTargetIndex index, const std::string& url, const std::string& title,
                                  const std::string& message, const std::string& imageUrl,
                                  std::shared_ptr<ui::Image> localImage, ShareResultBlock completion);
    // Hands a callback URL to the adapter of the sending app; false for any other sender.
    bool openURL(const std::string& url, const std::string& sourceApplication, const foundation::Value& annotation);

    // index: LoginTarget::QQ or LoginTarget::Sina; any other does nothing.
    void loginWithIndex(LoginTargetIndex index, LoginResultBlock successBlock);
    // The composer with the recipient (when given) and the body; the title is not used.
    void showMessageView(const std::string& recipient, const std::string& title, const std::string& body);
    void messageComposeViewController(services::MessageComposeViewController& controller,
                                      services::MessageComposeResult result) override;

    const std::map<std::string, std::shared_ptr<PlatformModel>>& platFormDictionary() const { return m_platFormDictionary; }
    const std::shared_ptr<SinaManager>& sinaManager() const { return m_sinaManager; }
    const std::shared_ptr<WeiXinManager>& weiXinManager() const { return m_weiXinManager; }
    const std::shared_ptr<QQManager>& qqManager() const { return m_qqManager; }
    const std::shared_ptr<services::MessageComposeViewController>& smsMessageController() const {
        return m_smsMessageController;
    }

private:
    SocialManager();
    void setUp();

    std::map<std::string, std::shared_ptr<PlatformModel>> m_platFormDictionary;
    std::shared_ptr<SinaManager> m_sinaManager;
    std::shared_ptr<WeiXinManager> m_weiXinManager;
    std::shared_ptr<QQManager> m_qqManager;
    std::shared_ptr<services::MessageComposeViewController> m_smsMessageController;
};
