/*
 * Declares each social setting with its built-in default in the shared config, and the getters
 * read the config again on every call, so an override is seen without any caching. The Weibo base
 * address is normalised once per call and then used to build both the OAuth redirect and the
 * profile request URL.
 */
#include "social/SocialSettings.h"

#include "foundation/Config.h"
#include "net/Url.h"

namespace SocialSettings {

void registerSocialSettings() {
    auto& config = foundation::Config::shared();
    config.define(kQQAppIdSetting, kBuiltinQQAppId);
    config.define(kWeixinAppIdSetting, kBuiltinWeixinAppId);
    config.define(kSinaAppKeySetting, kBuiltinSinaAppKey);
    config.define(kSinaApiBaseSetting, kBuiltinSinaApiBase);
}

std::string qqAppId() { return foundation::Config::shared().get(kQQAppIdSetting); }
std::string weixinAppId() { return foundation::Config::shared().get(kWeixinAppIdSetting); }
std::string sinaAppKey() { return foundation::Config::shared().get(kSinaAppKeySetting); }

std::string sinaApiBase() {
    std::string base = foundation::Config::shared().get(kSinaApiBaseSetting);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::string sinaRedirectUri() {
    auto parts = net::parseUrl(sinaApiBase());
    std::string host = parts ? parts->host : std::string("127.0.0.1");
    // A colon in the host marks an IPv6 literal, which a URL must put in brackets.
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "https://" + host + "/oauth2/default.html";
}

std::string sinaUserShowUrl(const std::string& uid, const std::string& accessToken) {
    // Encoding the id and token keeps characters such as & or = from adding query fields of their
    // own.
    return sinaApiBase() + "/2/users/show.json?uid=" + net::percentEncode(uid) +
           "&access_token=" + net::percentEncode(accessToken) + "&count=50";
}

}  // namespace SocialSettings
