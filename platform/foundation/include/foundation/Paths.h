#pragma once
// The app's data, configuration and cache folders: XDG base directories, or all three under
// one home folder (--home DIR: DIR/data, DIR/config, DIR/cache).
#include <filesystem>
#include <optional>
#include <string>

namespace foundation::paths {

// appName names the folder inside each XDG base ("mazzolin"). Called once at start-up and by
// tests for each fresh home. Folders are created on use, not here.
void configure(const std::string& appName, std::optional<std::filesystem::path> home = std::nullopt);
std::filesystem::path dataDir();
std::filesystem::path configDir();
std::filesystem::path cacheDir();
// Creates the folder and its parents (mode 0700 for new folders); true when it exists after.
bool ensureDir(const std::filesystem::path& dir);
// Creates the folder when needed and tries a file in it: empty when files can be written
// there, else why not (the system's words).
std::string writeProblem(const std::filesystem::path& dir);

}  // namespace foundation::paths
