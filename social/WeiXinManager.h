#pragma once
// The WeChat adapter: chat and moments shares through the WeChat client, and WeChat's answer,
// which comes back through a callback URL, turned into the completion of the share it answers.
#include <map>
#include <memory>
#include <string>

#include "foundation/Value.h"
#include "services/WeChatClient.h"
#include "social/PlatformModel.h"
#include "social/ShareInfoObj.h"

class WeiXinManager : public services::wechat::ClientDelegate, public std::enable_shared_from_this<WeiXinManager> {
public:
    // Keeps the model and registers its app id with WeChat.
    static std::shared_ptr<WeiXinManager> initWithPlatFormModel(const PlatformModel& model);
    explicit WeiXinManager(PlatformModel model);

    bool isFriend() const { return m_isFriend; }
    // false: a chat; true: moments.
    void setIsFriend(bool isFriend) { m_isFriend = isFriend; }
    const PlatformModel& myModel() const { return m_myModel; }

    // The image URL is not used: WeChat takes the picture itself as thumbnail.
    void shareImage(const std::shared_ptr<ui::Image>& image, const std::string& title, const std::string& description,
                    const std::string& imageUrl, const std::string& url, ShareResultBlock completionBlock);
    bool openURL(const std::string& url, const std::string& sourceApplication, const foundation::Value& annotation);

    void onRequest(const services::wechat::BaseRequest& request) override;
    void onResponse(const services::wechat::BaseResponse& response) override;

private:
    void setUp();

    bool m_isFriend = false;
    PlatformModel m_myModel;
    // Each share's completion under its request's serial, until its answer comes.
    std::map<std::string, ShareResultBlock> m_shareBlocks;
};
