#pragma once
// The player as a social login hands them over, and the login's completion.
#include <functional>
#include <memory>
#include <string>

#include "foundation/Value.h"

struct PlatformUserMoidel {
    std::string userId;
    std::string nickname;
    std::string avatar;
    std::string platform;  // "QQ" or "sina"
    std::string gender;
    // The platform's whole user answer.
    foundation::Value::Dictionary orginalData;
};

// A field of a platform's user answer as text: a string as it stands, a number in its text form,
// anything else (absent, null, a list...) as nothing.
inline std::string profileText(const foundation::Value::Dictionary& profile, const char* key) {
    auto it = profile.find(key);
    if (it == profile.end()) return {};
    if (it->second.isString()) return it->second.asString();
    if (it->second.isNumber()) return it->second.description();
    return {};
}

// (true, the user, nothing) on success; (false, nullptr, a message) on failure.
using LoginResultBlock =
    std::function<void(bool success, std::shared_ptr<PlatformUserMoidel> user, const std::string& error)>;

// The login's own numbering, apart from the share targets.
using LoginTargetIndex = int;
namespace LoginTarget {
inline constexpr LoginTargetIndex QQ = 1;
inline constexpr LoginTargetIndex Sina = 2;
}  // namespace LoginTarget
