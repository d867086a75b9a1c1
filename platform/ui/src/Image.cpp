/*
 * Holds a zero-filled ARGB32 pixel buffer laid out with cairo's stride, so that it can be wrapped
 * as a cairo surface. named() finds a bundled picture, trying screen-scale variants and image
 * extensions. It decodes the first readable candidate with decodeImage and caches the result under
 * the name exactly as given.
 */
#include "ui/Image.h"

#include <cairo.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "foundation/Log.h"
#include "foundation/Resources.h"
#include "ui/Device.h"
#include "ui/ImageDecoder.h"

namespace ui {

// Negative sizes clamp to 0, and a scale of zero or less becomes 1.
Image::Image(int pixelWidth, int pixelHeight, double scale)
    : m_width(std::max(0, pixelWidth)), m_height(std::max(0, pixelHeight)), m_scale(scale > 0 ? scale : 1.0) {
    m_stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, m_width);
    m_pixels.assign(std::size_t(m_stride) * std::size_t(m_height), 0);
}

namespace {

std::optional<foundation::Bytes> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields nullopt, and named() then tries the next candidate.
    if (!in) return std::nullopt;
    return foundation::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "checkmark@2x.png" -> 2; 1 without a scale suffix.
double scaleFromName(const std::string& stem) {
    auto at = stem.rfind('@');
    if (at == std::string::npos || at + 2 >= stem.size() + 1) return 1;
    std::string suffix = stem.substr(at + 1);
    if (suffix == "2x") return 2;
    if (suffix == "3x") return 3;
    return 1;
}

}  // namespace

std::shared_ptr<Image> Image::named(const std::string& name) {
    // Only successes are cached, so a name that is never found is searched again on every call.
    if (name.empty()) return nullptr;
    // The bundle's pictures do not change while the program runs, so they are decoded once.
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<Image>> cache;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = cache.find(name); it != cache.end()) return it->second;
    }

    std::filesystem::path given(name);
    std::string stem = given.stem().string();
    std::vector<std::string> extensions;
    if (given.has_extension()) extensions.push_back(given.extension().string());
    else extensions = {".png", ".jpg", ".jpeg"};

    // Prefer the variant drawn for the screen's scale, as the phone platforms do.
    std::vector<std::string> stems;
    // The scale is truncated, so 2.5 becomes 2.
    int screenScale = int(Screen::main().scale());
    if (stem.find('@') == std::string::npos) {
        // For example, at screen scale 3 the stem "icon" tries icon@3x, then icon@2x, then icon. A
        // stem that already contains '@' is tried only as given.
        for (int s = screenScale; s >= 2; --s) stems.push_back(stem + "@" + std::to_string(s) + "x");
    }
    stems.push_back(stem);

    for (auto& candidateStem : stems) {
        for (auto& ext : extensions) {
            auto path = foundation::resources::pathFor(candidateStem + ext);
            if (!path) continue;
            auto bytes = readFile(*path);
            if (!bytes) continue;
            // The scale comes from the candidate's own suffix, so a fallback @2x file is still
            // marked 2.
            auto image = decodeImage(*bytes, scaleFromName(candidateStem));
            if (!image) {
                foundation::log("image: " + path->string() + " does not decode");
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex);
            cache[name] = image;
            return image;
        }
    }
    return nullptr;
}

}  // namespace ui
