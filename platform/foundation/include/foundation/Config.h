#pragma once
// Settings with built-in values, overridable by the environment and the command line.
// A setting "puzzleBase" with the prefix "MAZZOLIN_" is read from MAZZOLIN_PUZZLE_BASE.
#include <map>
#include <optional>
#include <string>

namespace foundation {

class Config {
public:
    static Config& shared();

    void setEnvironmentPrefix(std::string prefix) { m_prefix = std::move(prefix); }
    // Declares a setting and its built-in value.
    void define(const std::string& name, std::string builtin);
    // Command line (or test) override: wins over the environment and the built-in value.
    void setOverride(const std::string& name, std::string value);
    void clearOverrides();
    // The value in force; an undeclared setting reads as "".
    std::string get(const std::string& name) const;
    // "puzzleBase" -> "MAZZOLIN_PUZZLE_BASE".
    std::string environmentName(const std::string& name) const;

private:
    std::string m_prefix;
    std::map<std::string, std::string> m_builtin;
    std::map<std::string, std::string> m_overrides;
};

}  // namespace foundation
