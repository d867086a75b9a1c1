/*
 * Builds the client identity sent with each HTTP request: a preferred-language list read from the
 * POSIX locale variables, and the User-Agent and Accept-Language header texts made from a
 * ClientInfo.
 */
#include "net/ClientInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace net {

namespace {

// Turns one locale name into a bare lowercase language, or a script tag for Chinese; the region
// only picks the Chinese script. Empty means unusable, and callers skip it. Example: "pt_BR" gives
// "pt", "zh_TW" gives "zh-Hant", a bare "zh" gives "zh-Hans".
std::string languageTag(std::string locale) {
    // "zh_CN.UTF-8@euro" -> language "zh", region "CN".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    const auto sep = locale.find_first_of("_-");
    std::string language = locale.substr(0, sep);
    std::string region = sep == std::string::npos ? std::string() : locale.substr(sep + 1);
    std::transform(language.begin(), language.end(), language.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::transform(region.begin(), region.end(), region.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // A language holding a digit or any byte outside a-z, such as "en1", yields nothing.
    if (language.empty() || !std::all_of(language.begin(), language.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return {};
    if (language == "zh") {
        if (region == "TW" || region == "HK" || region == "MO" || region == "HANT") return "zh-Hant";
        return "zh-Hans";
    }
    return language;
}

}  // namespace

std::vector<std::string> languagesFrom(const std::string& languageList, const std::string& lang) {
    std::vector<std::string> out;
    auto add = [&out](const std::string& locale) {
        std::string tag = languageTag(locale);
        if (!tag.empty() && std::find(out.begin(), out.end(), tag) == out.end()) out.push_back(std::move(tag));
    };
    std::size_t start = 0;
    // The colon-separated list is walked in order, keeping its priority; an empty list or a
    // trailing ":" yields an empty segment, which languageTag discards. Example: "fr_FR:en_GB"
    // with LANG "en_US.UTF-8" gives "fr", "en".
    while (start <= languageList.size()) {
        const auto end = languageList.find(':', start);
        add(languageList.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    add(lang);
    // The list is never empty, even with no usable locale at all.
    if (out.empty()) out.push_back("en");
    return out;
}

std::vector<std::string> languagesFromEnvironment() {
    const char* languageList = std::getenv("LANGUAGE");
    const char* lang = std::getenv("LC_ALL");
    // An empty LC_ALL counts as unset, so LANG is used instead.
    if (!lang || !*lang) lang = std::getenv("LANG");
    return languagesFrom(languageList ? languageList : "", lang ? lang : "");
}

ClientInfo defaultClientInfo() {
    ClientInfo info;
    info.preferredLanguages = languagesFromEnvironment();
    return info;
}

std::string userAgentHeader(const ClientInfo& info) {
    char scale[32];
    std::snprintf(scale, sizeof scale, "%0.2f", info.screenScale);
    return info.executableName + "/" + info.shortVersion + " (" + info.deviceModel + "; iOS " + info.systemVersion +
           "; Scale/" + scale + ")";
}

std::string acceptLanguageHeader(const std::vector<std::string>& languages) {
    std::string out;
    // At most six languages, weighted 1 down to 0.5 in steps of 0.1; "%0.1g" keeps one significant
    // digit, so 1.0 prints as "1". Example: {"fr","en"} gives "fr;q=1, en;q=0.9".
    const std::size_t count = std::min<std::size_t>(languages.size(), 6);
    for (std::size_t i = 0; i < count; ++i) {
        char quality[16];
        std::snprintf(quality, sizeof quality, "%0.1g", 1.0 - 0.1 * static_cast<double>(i));
        if (!out.empty()) out += ", ";
        out += languages[i] + ";q=" + quality;
    }
    return out;
}

}  // namespace net
