/*
 * Simulates the device and its screen from a fixed table of named profiles, phone sizes and
 * tablets, holding screen points, scale, pixel size, idiom, system version and installed apps.
 * Device::current is a process-wide object that starts on the "phone" profile. It can switch to
 * another profile by name or take a whole new one. Screen::main reads its geometry from whichever
 * profile is current, so a profile change alters the reported screen at once.
 */
#include "ui/Device.h"

namespace ui {

namespace {

DeviceProfile phoneProfile(std::string name, Size points, double scale, Size pixels) {
    DeviceProfile p;
    p.name = std::move(name);
    p.model = "iPhone";
    p.screenSize = points;
    p.scale = scale;
    p.currentModeSize = pixels;
    p.idiom = UserInterfaceIdiom::Phone;
    p.systemVersion = "8.4";
    // Each built-in profile starts with the same three apps; setAppInstalled edits only the
    // current device's copy.
    p.installedApps = {"wechat", "qq", "weibo"};
    p.canSendText = true;
    return p;
}

DeviceProfile tabletProfile(std::string name, std::string systemVersion) {
    DeviceProfile p;
    p.name = std::move(name);
    p.model = "iPad";
    p.screenSize = {768, 1024};
    p.scale = 2;
    p.currentModeSize = {1536, 2048};
    p.idiom = UserInterfaceIdiom::Pad;
    p.systemVersion = std::move(systemVersion);
    p.installedApps = {"wechat", "qq", "weibo"};
    // Tablets have no phone line to send text messages with.
    p.canSendText = false;
    return p;
}

const std::vector<DeviceProfile>& profiles() {
    // Built once on the first call; a function-local static is initialized exactly once, even when
    // first reached from several threads.
    static const std::vector<DeviceProfile> all = {
        phoneProfile("phone", {375, 667}, 2, {750, 1334}),
        phoneProfile("phone5", {320, 568}, 2, {640, 1136}),
        phoneProfile("phone6p", {414, 736}, 3, {1080, 1920}),
        phoneProfile("phone4s", {320, 480}, 2, {640, 960}),
        tabletProfile("tablet", "8.4"),
        tabletProfile("tablet7", "7.1"),
    };
    return all;
}

}  // namespace

// Returns a copy, so changes made to the result never touch the table.
std::optional<DeviceProfile> DeviceProfile::named(const std::string& name) {
    for (auto& p : profiles())
        if (p.name == name) return p;
    return std::nullopt;
}

std::vector<std::string> DeviceProfile::names() {
    std::vector<std::string> result;
    for (auto& p : profiles()) result.push_back(p.name);
    return result;
}

Device& Device::current() {
    static Device device;
    return device;
}

// The optional is dereferenced unchecked, which relies on the table holding a profile named
// "phone".
Device::Device() : m_profile(*DeviceProfile::named("phone")) {}

void Device::setProfile(DeviceProfile profile) {
    m_profile = std::move(profile);
}

bool Device::selectProfile(const std::string& name) {
    auto profile = DeviceProfile::named(name);
    if (!profile) return false;
    m_profile = *profile;
    return true;
}

std::string Device::name() const {
    // Reports the profile's model, not its profile name.
    return m_profile.model;
}

const std::string& Device::systemName() const {
    static const std::string name = "Linux";
    return name;
}

bool Device::isAppInstalled(const std::string& appId) const {
    return m_profile.installedApps.count(appId) > 0;
}

void Device::setAppInstalled(const std::string& appId, bool installed) {
    if (installed) m_profile.installedApps.insert(appId);
    else m_profile.installedApps.erase(appId);
}

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

Rect Screen::bounds() const {
    // Bounds are in points, e.g. 375 by 667 for "phone"; currentModeSize gives the pixel size, 750
    // by 1334 for the same profile.
    auto& p = Device::current().profile();
    return {0, 0, p.screenSize.width, p.screenSize.height};
}

double Screen::scale() const {
    return Device::current().profile().scale;
}

Size Screen::currentModeSize() const {
    return Device::current().profile().currentModeSize;
}

}  // namespace ui
