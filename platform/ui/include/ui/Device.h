#pragma once
// The device the app runs on, from a profile chosen at launch (--device NAME): the screen's size
// in points, its scale, its current mode in pixels, the interface idiom, the system version,
// the model, the companion apps installed and whether it can send text messages.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/Geometry.h"

namespace ui {

enum class UserInterfaceIdiom { Phone, Pad };

struct DeviceProfile {
    std::string name;           // "phone", "tablet7", ...
    std::string model;          // "iPhone" for phones, "iPad" for tablets
    Size screenSize;            // points, portrait
    double scale = 2;
    Size currentModeSize;       // pixels
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
    std::string systemVersion;  // "8.4"
    // Companion apps by id ("wechat", "qq", "weibo"), as the social stand-ins ask for them.
    std::set<std::string> installedApps;
    bool canSendText = true;

    // phone, phone5, phone6p, phone4s, tablet, tablet7; nothing for another name.
    static std::optional<DeviceProfile> named(const std::string& name);
    static std::vector<std::string> names();
};

class Device {
public:
    static Device& current();

    // Chooses the profile (the program at launch, tests per case). Starts as "phone".
    void setProfile(DeviceProfile profile);
    // By name; false (and nothing changes) for an unknown name.
    bool selectProfile(const std::string& name);
    const DeviceProfile& profile() const { return m_profile; }

    UserInterfaceIdiom userInterfaceIdiom() const { return m_profile.idiom; }
    const std::string& systemVersion() const { return m_profile.systemVersion; }
    const std::string& model() const { return m_profile.model; }
    // The device's own name, as a user would have set it.
    std::string name() const;
    const std::string& systemName() const;

    // Overridable per run or test.
    bool isAppInstalled(const std::string& appId) const;
    void setAppInstalled(const std::string& appId, bool installed);
    bool canSendText() const { return m_profile.canSendText; }
    void setCanSendText(bool can) { m_profile.canSendText = can; }

private:
    Device();
    DeviceProfile m_profile;
};

class Screen {
public:
    static Screen& main();
    // (0, 0, width, height) in points, from the current device profile.
    Rect bounds() const;
    double scale() const;
    Size currentModeSize() const;
};

}  // namespace ui
