#pragma once
// The push-notification client. It stands in for both the system's registration (which hands
// the app a device token) and the push service's client (settings from the bundle's
// "PushConfig", tags and alias). Nothing leaves the machine. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace services {

class Push : public std::enable_shared_from_this<Push> {
public:
    // Notification types, combined into a mask: 7 asks for all three.
    enum Type : int { Badge = 1 << 0, Sound = 1 << 1, Alert = 1 << 2 };
    // Result codes of setTags.
    enum Code : int { Ok = 0, NotSetUp = 1 };

    using TagsAliasCallback =
        std::function<void(int code, const std::set<std::string>& tags, const std::string& alias)>;

    static Push& sharedInstance();
    static std::shared_ptr<Push> create();

    // Registers for the given notification types. As the system does, the answer comes later on
    // the main loop: the installation's device token goes to onDeviceToken.
    void registerForRemoteNotificationTypes(int types);
    // Reads the settings from the bundle's "PushConfig" and starts the client. Without a
    // readable file the client stays off (logged), and tags and alias fail with NotSetUp.
    void setup(const foundation::Value& launchOptions);
    // The token the app received, handed back so the service can address this device.
    void registerDeviceToken(const foundation::Bytes& token);
    void handleRemoteNotification(const foundation::Value& notification);
    // Replaces the tags and the alias; the callback gets the result later on the main loop.
    void setTags(const std::set<std::string>& tags, const std::string& alias, TagsAliasCallback callback);

    // Receives the device token after registration; the app wires it to its delegate.
    std::function<void(const foundation::Bytes& token)> onDeviceToken;

    // 32 random bytes made on first use and kept in the app's data folder, so they stay the same
    // across runs of one installation.
    static foundation::Bytes installationToken();

    // State, for diagnostics and tests.
    int registeredTypes() const { return m_registeredTypes; }
    int setupCount() const { return m_setupCount; }
    bool isConfigured() const { return m_configured; }
    const std::string& appKey() const { return m_appKey; }
    const std::string& channel() const { return m_channel; }
    bool isProduction() const { return m_production; }
    const foundation::Value& launchOptions() const { return m_launchOptions; }
    const std::optional<foundation::Bytes>& registeredToken() const { return m_registeredToken; }
    const std::vector<foundation::Value>& notifications() const { return m_notifications; }
    const std::set<std::string>& lastTags() const { return m_lastTags; }
    const std::optional<std::string>& lastAlias() const { return m_lastAlias; }

private:
    Push() = default;
    void deliverToken();

    int m_registeredTypes = 0;
    int m_setupCount = 0;
    bool m_configured = false;
    std::string m_appKey;
    std::string m_channel;
    bool m_production = false;
    foundation::Value m_launchOptions;
    std::optional<foundation::Bytes> m_registeredToken;
    std::vector<foundation::Value> m_notifications;
    std::set<std::string> m_lastTags;
    std::optional<std::string> m_lastAlias;
};

}  // namespace services
