#include "foundation/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation::paths {

namespace {
struct State {
    std::mutex mutex;
    std::string appName = "app";
    std::optional<std::filesystem::path> home;
};
State& state() {
    static State s;
    return s;
}

std::filesystem::path xdg(const char* variable, const char* fallbackUnderHome) {
    const char* v = std::getenv(variable);
    if (v && *v && std::filesystem::path(v).is_absolute()) return v;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / fallbackUnderHome;
}

std::filesystem::path folder(const char* homeSub, const char* variable, const char* fallbackUnderHome) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.home) return *s.home / homeSub;
    return xdg(variable, fallbackUnderHome) / s.appName;
}
}  // namespace

void configure(const std::string& appName, std::optional<std::filesystem::path> home) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.appName = appName;
    s.home = home ? std::optional(std::filesystem::absolute(*home)) : std::nullopt;
}

std::filesystem::path dataDir() { return folder("data", "XDG_DATA_HOME", ".local/share"); }
std::filesystem::path configDir() { return folder("config", "XDG_CONFIG_HOME", ".config"); }
std::filesystem::path cacheDir() { return folder("cache", "XDG_CACHE_HOME", ".cache"); }

bool ensureDir(const std::filesystem::path& dir) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return true;
    // Create parent by parent so every new folder gets 0700.
    std::filesystem::path current;
    for (const auto& part : dir) {
        current /= part;
        if (std::filesystem::is_directory(current, ec)) continue;
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return std::filesystem::is_directory(dir, ec);
}

std::string writeProblem(const std::filesystem::path& dir) {
    if (!ensureDir(dir)) {
        const int error = errno;
        std::error_code ec;
        // mkdir's errno says nothing useful when a part of the path is a file.
        if (std::filesystem::exists(dir, ec)) return "it is not a folder";
        return std::strerror(error);
    }
    // A name of its own each time: one left by a run killed before the unlink never stands in
    // the way of the next.
    std::string probe = (dir / ".write-test-XXXXXX").string();
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

}  // namespace foundation::paths
