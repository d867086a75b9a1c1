/*
 * Parses command-line arguments into Options, or stops at the first bad one with a message, and
 * builds the help text. The argc/argv overload drops the program name and hands the rest to the
 * vector overload. That overload accepts only long options, written as "--name=value" or "--name
 * value". Only --home, --device, --screenshot and --quit-after take a value; the other names are
 * flags.
 */
#include "host/Options.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "ui/Device.h"

namespace host {

namespace {

// Joins the device profile names with ", " for the error message and the usage text; empty when no
// profile is named.
std::string deviceList() {
    std::string list;
    for (const auto& name : ui::DeviceProfile::names()) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

// A plain decimal number of seconds, nothing after it.
std::optional<double> parseSeconds(const std::string& text) {
    double value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // The fixed format takes no exponent, so "1e3" stops at 'e'. Leaving ptr short of end then
    // rejects it, as it does "2s".
    auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::fixed);
    // The check for empty text is also what turns "--quit-after=" into an error. isfinite and the
    // sign check shut out inf, nan and negative numbers.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

bool takesValue(const std::string& name) {
    return name == "--home" || name == "--device" || name == "--screenshot" || name == "--quit-after";
}

}  // namespace

ParseResult parseOptions(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (name.rfind("--", 0) == 0) {
            // Splits at the first '=', so "--home=a=b" gives the value "a=b". "--home=" gives an
            // empty value rather than none, so the next argument is not taken.
            if (auto eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
            }
        } else {
            // Anything without "--", single-dash forms included, is rejected.
            return {std::nullopt, "unexpected argument '" + name + "'"};
        }

        if (!takesValue(name)) {
            // Even "--help=" fails here: a flag never carries a value.
            if (value) return {std::nullopt, name + " takes no value"};
            if (name == "--headless") options.headless = true;
            else if (name == "--help") options.help = true;
            else if (name == "--version") options.version = true;
            else return {std::nullopt, "unknown option '" + name + "'"};
            continue;
        }

        if (!value) {
            if (i + 1 >= args.size()) return {std::nullopt, name + " needs a value"};
            // The next argument is taken as is, so "--home --headless" sets home to "--headless".
            value = args[++i];
        }
        // A repeated option overwrites its earlier value: the last one wins.
        if (name == "--home") {
            if (value->empty()) return {std::nullopt, "--home needs a folder"};
            options.home = std::filesystem::path(*value);
        } else if (name == "--device") {
            if (!ui::DeviceProfile::named(*value))
                return {std::nullopt, "unknown device '" + *value + "' for --device (one of: " + deviceList() + ")"};
            options.device = *value;
        } else if (name == "--screenshot") {
            if (value->empty()) return {std::nullopt, "--screenshot needs a file name"};
            options.screenshot = std::filesystem::path(*value);
        } else if (name == "--quit-after") {
            auto seconds = parseSeconds(*value);
            if (!seconds)
                return {std::nullopt, "--quit-after needs a number of seconds (0 or more), not '" + *value + "'"};
            options.quitAfter = *seconds;
        }
    }
    // The error text is empty on success.
    return {options, {}};
}

ParseResult parseOptions(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return parseOptions(args);
}

std::string keysText() {
    return "  H       leave for the home screen; H again comes back\n"
           "  N       cut the network; N again restores it\n"
           "  Esc     leave the app and end it (as closing the window does)\n"
           "  mouse   the finger: click to tap, drag to swipe and scroll; the wheel scrolls\n";
}

std::string keysHint() { return "Keys: H home screen and back, N cut/restore network, Esc quit; the mouse is the finger."; }

std::string usageText(const std::string& programName) {
    std::ostringstream out;
    out << "Usage: " << programName << " [options]\n"
        << "\n"
        << "Options:\n"
        << "  --home DIR            keep data, settings and caches under DIR (DIR/data, DIR/config, DIR/cache)\n"
        << "  --device NAME         the device shown: " << deviceList() << " (default phone)\n"
        << "  --headless            run without a window (scripted runs, CI)\n"
        << "  --screenshot FILE     write the screen as a PNG when the program ends\n"
        << "  --quit-after SECONDS  leave after that many seconds, as closing the window does\n"
        << "  --help                show this text\n"
        << "  --version             show the version\n"
        << "\n"
        << "Keys in the window:\n"
        << keysText();
    return out.str();
}

}  // namespace host
