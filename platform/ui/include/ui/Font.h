#pragma once
// Fonts by family and point size, and text measurement with pango. Measuring and drawing lay
// text out the same way (one pango unit per point, no hinted metrics), so a measured label
// draws inside its measured size at any screen scale.
#include <limits>
#include <optional>
#include <string>

#include "ui/Geometry.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoContext PangoContext;

namespace ui {

// The family name that stands for the platform's own font.
inline constexpr const char* kSystemFontFamily = "system";

struct Font {
    std::string family = kSystemFontFamily;
    double pointSize = 17;
    bool bold = false;

    Font() = default;
    Font(std::string family, double pointSize, bool bold = false)
        : family(std::move(family)), pointSize(pointSize), bold(bold) {}

    static Font system(double size) { return {kSystemFontFamily, size}; }
    static Font boldSystem(double size) { return {kSystemFontFamily, size, true}; }
    // A font of the app's families by name; nothing for a family that resources/fonts does
    // not map and fontconfig does not know.
    static std::optional<Font> named(const std::string& family, double size);

    Font withSize(double size) const { return {family, size, bold}; }
    // The fontconfig family that draws it ("迷你简卡通" -> "LXGW WenKai").
    std::string resolvedFamily() const;
    // Height of one line (ascent + descent + leading), in points.
    double lineHeight() const;
    bool operator==(const Font&) const = default;
};

enum class TextAlignment { Left, Center, Right, Justified };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

inline constexpr double kUnbounded = std::numeric_limits<double>::max();

// The bounding size of the text laid out within maxSize: lines wrap at maxSize.width, at most
// numberOfLines of them (0: no limit), and only the lines that fit in maxSize.height count
// (one line at least). The size is exact (not rounded); width is that of the widest line.
Size textSize(const std::string& text, const Font& font, Size maxSize = {kUnbounded, kUnbounded},
              int numberOfLines = 0, LineBreakMode lineBreak = LineBreakMode::WordWrap);

// The font family table: resources/fonts/font-families.json maps the app's family names to
// fontconfig families. Loaded on first use; reload() reads it again (after the bundle root moves).
namespace fonts {
void reload();
std::string resolveFamily(const std::string& family);
bool isKnownFamily(const std::string& family);
}  // namespace fonts

// For the renderer: a pango layout of the text in the given context, set up exactly as
// textSize measures (width in points; kUnbounded for none). The caller unrefs it.
PangoLayout* createTextLayout(PangoContext* context, const std::string& text, const Font& font, double width,
                              double height, int numberOfLines, LineBreakMode lineBreak, TextAlignment alignment);
// Sets a context up the one way text is both measured and drawn: unhinted metrics, 72 dpi (one
// pango unit per point), grey antialiasing.
void setUpTextContext(PangoContext* context);
// A pango context for measuring (no drawing surface); owned by the library.
PangoContext* measuringContext();

}  // namespace ui
