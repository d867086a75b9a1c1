#include "foundation/Resources.h"

#include <string_view>
#include <system_error>

namespace foundation::resources {

namespace {
std::filesystem::path& rootPath() {
    static std::filesystem::path root = "resources";
    return root;
}

// The folder the bundle keeps a kind of file in, looked in first.
const char* usualFolder(const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    if (dot == std::string::npos) return nullptr;
    const std::string_view type = std::string_view(fileName).substr(dot + 1);
    if (type == "mp3" || type == "wav" || type == "ogg") return "sounds";
    if (type == "png" || type == "jpg" || type == "jpeg") return "images";
    if (type == "json") return "layouts";
    return nullptr;
}
}  // namespace

void setRoot(std::filesystem::path root) { rootPath() = std::move(root); }
const std::filesystem::path& root() { return rootPath(); }

std::optional<std::filesystem::path> pathFor(const std::string& name, const std::string& type) {
    if (name.empty() || name.find("..") != std::string::npos || name.find('/') != std::string::npos) return std::nullopt;
    const std::string fileName = type.empty() ? name : name + "." + type;
    std::error_code ec;
    const auto direct = rootPath() / fileName;
    if (std::filesystem::is_regular_file(direct, ec)) return direct;
    // The bundle keeps its files one folder down (sounds, images, layouts, fonts): first the
    // folder of the file's kind, then each of the others, a few stat calls where a walk of the
    // whole tree costs one per file.
    if (const char* folder = usualFolder(fileName)) {
        const auto usual = rootPath() / folder / fileName;
        if (std::filesystem::is_regular_file(usual, ec)) return usual;
    }
    for (std::filesystem::directory_iterator it(rootPath(), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec) || it->path().filename() == "sample-data") continue;
        auto candidate = it->path() / fileName;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    for (std::filesystem::recursive_directory_iterator it(rootPath(), ec), end; !ec && it != end; it.increment(ec)) {
        // The server's sample data is not part of the bundle.
        if (it->is_directory(ec) && it->path().filename() == "sample-data") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ec) && it->path().filename() == fileName) return it->path();
    }
    return std::nullopt;
}

}  // namespace foundation::resources
