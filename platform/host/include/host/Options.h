#pragma once
// The program's command line: where its files live, which device it shows, with or without a
// window, and what a scripted run does (a screenshot at the end, a time limit).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct Options {
    std::optional<std::filesystem::path> home;        // --home DIR: data, config and cache under DIR
    std::string device = "phone";                     // --device NAME: a ui device profile
    bool headless = false;                            // --headless: no window
    std::optional<std::filesystem::path> screenshot;  // --screenshot FILE: PNG of the key window at the end
    std::optional<double> quitAfter;                  // --quit-after SECONDS: then leave as closing the window does
    bool help = false;                                // --help
    bool version = false;                             // --version
};

struct ParseResult {
    std::optional<Options> options;  // set when the command line is valid
    std::string error;               // otherwise what was wrong, naming the option
    bool ok() const { return options.has_value(); }
};

// The arguments after the program's name. Values follow their option ("--device phone") or are
// joined to it ("--device=phone"). Unknown options, missing or bad values and stray arguments
// are errors.
ParseResult parseOptions(const std::vector<std::string>& args);
ParseResult parseOptions(int argc, const char* const* argv);

// The --help text: usage, every option, the device names and the keys of the window.
std::string usageText(const std::string& programName);
// One line per key the window understands.
std::string keysText();
// The one-line reminder shown when the window opens.
std::string keysHint();

}  // namespace host
