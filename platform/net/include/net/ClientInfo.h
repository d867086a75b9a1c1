#pragma once
// What the HTTP client says about the program in its default request headers. The values come
// from a provider so that the app can fill them from its device profile and screen.
#include <memory>
#include <string>
#include <vector>

namespace net {

struct ClientInfo {
    std::string executableName = "Mazzolin";
    std::string shortVersion = "1.0";
    std::string deviceModel = "iPhone";
    std::string systemVersion = "8.4";
    double screenScale = 2.0;
    // Preferred languages, most preferred first ("zh-Hans", "en").
    std::vector<std::string> preferredLanguages;
};

class ClientInfoProvider {
public:
    virtual ~ClientInfoProvider() = default;
    virtual ClientInfo clientInfo() const = 0;
};

// The built-in values, with the languages of the environment.
ClientInfo defaultClientInfo();

// "Mazzolin/1.0 (iPhone; iOS 8.4; Scale/2.00)".
std::string userAgentHeader(const ClientInfo& info);
// "zh-Hans;q=1, en;q=0.9": at most six languages, the quality falling by 0.1 from 1.
std::string acceptLanguageHeader(const std::vector<std::string>& languages);

// The languages named by LANGUAGE (a colon-separated list) and then LANG, as language tags:
// "zh_CN.UTF-8" -> "zh-Hans", "zh_TW" -> "zh-Hant", "en_US" -> "en". "C" and "POSIX" name no
// language. "en" when nothing is left.
std::vector<std::string> languagesFromEnvironment();
// The same from given values of LANGUAGE and LANG (tests).
std::vector<std::string> languagesFrom(const std::string& languageList, const std::string& lang);

}  // namespace net
