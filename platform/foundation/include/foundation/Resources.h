#pragma once
// The bundle: files under the resource folder, found by name and type in any sub-folder.
#include <filesystem>
#include <optional>
#include <string>

namespace foundation::resources {

void setRoot(std::filesystem::path root);
const std::filesystem::path& root();
// "background", "mp3" -> <root>/sounds/background.mp3. An empty type means the name carries
// its own extension. Nothing when no such file exists.
std::optional<std::filesystem::path> pathFor(const std::string& name, const std::string& type = "");

}  // namespace foundation::resources
