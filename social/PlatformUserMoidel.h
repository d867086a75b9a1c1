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

// (true, the user, nothing) on success; (false, nullptr, a message) on failure.
using LoginResultBlock =
    std::function<void(bool success, std::shared_ptr<PlatformUserMoidel> user, const std::string& error)>;
