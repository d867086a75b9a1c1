/*
 * Looks up named settings in a fixed order: a programmatic override, then an environment variable,
 * then a built-in default, and an empty string when none applies. The environment variable's name
 * is m_prefix followed by the setting's name in upper snake case.
 */
#include "foundation/Config.h"

#include <cctype>
#include <cstdlib>

namespace foundation {

Config& Config::shared() {
    static Config config;
    return config;
}

void Config::define(const std::string& name, std::string builtin) { m_builtin[name] = std::move(builtin); }

void Config::setOverride(const std::string& name, std::string value) { m_overrides[name] = std::move(value); }

void Config::clearOverrides() { m_overrides.clear(); }

std::string Config::get(const std::string& name) const {
    if (auto it = m_overrides.find(name); it != m_overrides.end()) return it->second;
    // An empty environment variable counts as unset and falls through to the built-in default.
    if (const char* env = std::getenv(environmentName(name).c_str()); env && *env) return env;
    if (auto it = m_builtin.find(name); it != m_builtin.end()) return it->second;
    return {};
}

std::string Config::environmentName(const std::string& name) const {
    std::string out = m_prefix;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = name[i];
        // An underscore goes only where an uppercase letter follows one that is not uppercase, so
        // "httpURL" becomes "HTTP_URL", not "HTTP_U_R_L".
        if (std::isupper(c) && i > 0 && !std::isupper(static_cast<unsigned char>(name[i - 1]))) out += '_';
        out += static_cast<char>(std::toupper(c));
    }
    return out;
}

}  // namespace foundation
