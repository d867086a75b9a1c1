#pragma once
// The social platforms' ids and keys, and the Weibo open API's address: settings with built-in
// values ("MAZZOLIN_" + the name in upper snake case overrides each).
#include <string>

namespace SocialSettings {

inline constexpr const char* kQQAppIdSetting = "qqAppId";
inline constexpr const char* kWeixinAppIdSetting = "weixinAppId";
inline constexpr const char* kSinaAppKeySetting = "sinaAppKey";
// Scheme, host and port of the Weibo open API; the profile request and the redirect page live there.
inline constexpr const char* kSinaApiBaseSetting = "sinaApiBase";

inline constexpr const char* kBuiltinQQAppId = "2958036147";
inline constexpr const char* kBuiltinWeixinAppId = "wx3f9b02c7e1a84d65";
inline constexpr const char* kBuiltinSinaAppKey = "3071846592";
inline constexpr const char* kBuiltinSinaApiBase = "http://127.0.0.1:3838";

// Declares the settings; calling it again changes nothing.
void registerSocialSettings();

std::string qqAppId();
std::string weixinAppId();
std::string sinaAppKey();
std::string sinaApiBase();
// The authorisation redirect: the open API's default page, over HTTPS.
std::string sinaRedirectUri();
// The profile request: "/2/users/show.json" with the user id and the token in the query.
std::string sinaUserShowUrl(const std::string& uid, const std::string& accessToken);

}  // namespace SocialSettings
