#pragma once
// One social platform's registration; "" for every value not given.
#include <string>

struct PlatformModel {
    std::string platForm;  // "QQ", "weixin" or "sina"
    std::string appKey;
    std::string appSecret;
    std::string redirectUri;
    std::string appId;
};
