/*
 * Maps font family names to real families and measures text with Pango. Aliases come from a
 * built-in map overlaid by an optional font-families.json resource. That table is loaded lazily on
 * first lookup and again on fonts::reload. Installed families are read once from Pango's default
 * font map. createTextLayout turns font, width, line limit, break mode and alignment into Pango
 * layout settings, and textSize lays text out in a shared measuring context and caches the
 * resulting size.
 */
#include "ui/Font.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

#include "foundation/Log.h"
#include "foundation/Resources.h"
#include "foundation/Value.h"

namespace ui {

namespace {

// Used when resources/fonts has no table (or misses an entry); the file can add families.
const std::map<std::string, std::string> kBuiltInFamilies = {
    {kSystemFontFamily, "WenQuanYi Micro Hei"},
    {"迷你简卡通", "LXGW WenKai"},
};

// loaded distinguishes a table not yet read from one that holds only the built-in entries.
struct FamilyTable {
    bool loaded = false;
    std::map<std::string, std::string> families;
};

FamilyTable& table() {
    static FamilyTable t;
    return t;
}

void loadTable() {
    auto& t = table();
    // Built-ins are copied first, so the file only adds or overrides entries; a missing or
    // malformed file leaves exactly the built-in table.
    t.families = kBuiltInFamilies;
    t.loaded = true;
    auto path = foundation::resources::pathFor("font-families", "json");
    if (!path) return;
    std::ifstream in(*path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto value = foundation::Value::fromJson(text.str());
    if (!value || !(*value)["families"].isDictionary()) {
        foundation::log("fonts: " + path->string() + " is no family table; using the built-in one");
        return;
    }
    // Entries whose value is not a string are skipped without a message.
    for (auto& [name, family] : (*value)["families"].asDictionary())
        if (family.isString()) t.families[name] = family.asString();
}

const std::set<std::string>& installedFamilies() {
    // Queried once per process, so families installed later are not seen.
    static std::set<std::string> names = [] {
        std::set<std::string> result;
        PangoFontFamily** families = nullptr;
        int count = 0;
        pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
        for (int i = 0; i < count; ++i) result.insert(pango_font_family_get_name(families[i]));
        g_free(families);
        return result;
    }();
    return names;
}

struct MeasureKey {
    std::string text;
    std::string family;
    double size;
    bool bold;
    double width;
    double height;
    int lines;
    int mode;
    // Every field takes part in equality, so two measurements share a cache entry only when text,
    // font and all layout limits match.
    bool operator==(const MeasureKey&) const = default;
};

struct MeasureKeyHash {
    std::size_t operator()(const MeasureKey& k) const {
        std::size_t h = std::hash<std::string>()(k.text);
        // Folds each field's hash into h in turn, so equal values in different fields still change
        // the result differently.
        auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(std::hash<std::string>()(k.family));
        mix(std::hash<double>()(k.size));
        mix(std::hash<double>()(k.width));
        mix(std::hash<double>()(k.height));
        // The small integer and boolean fields are packed into one value before mixing.
        mix(std::size_t(k.lines) * 31 + std::size_t(k.mode) * 7 + std::size_t(k.bold));
        return h;
    }
};

}  // namespace

namespace fonts {

void reload() {
    loadTable();
}

std::string resolveFamily(const std::string& family) {
    // An unknown name is returned unchanged, leaving it to Pango's own family matching.
    if (!table().loaded) loadTable();
    auto& families = table().families;
    auto it = families.find(family);
    if (it != families.end()) return it->second;
    return family;
}

bool isKnownFamily(const std::string& family) {
    if (!table().loaded) loadTable();
    if (table().families.count(family)) return true;
    // A family counts as known if the table aliases it or Pango lists it as installed.
    return installedFamilies().count(family) > 0;
}

}  // namespace fonts

std::optional<Font> Font::named(const std::string& family, double size) {
    if (!fonts::isKnownFamily(family)) return std::nullopt;
    return Font(family, size);
}

std::string Font::resolvedFamily() const {
    return fonts::resolveFamily(family);
}

double Font::lineHeight() const {
    // The height of one line of sample text in this font, measured through the same cache as any
    // other text.
    return textSize("Ag", *this).height;
}

void setUpTextContext(PangoContext* context) {
    cairo_font_options_t* options = cairo_font_options_create();
    // Metric hinting off keeps widths fractional instead of snapped to whole units, and 72 dpi
    // makes one point equal one device unit.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 72);
}

PangoContext* measuringContext() {
    // Created once and kept for the process; every measurement shares it.
    static PangoContext* context = [] {
        PangoContext* c = pango_font_map_create_context(pango_cairo_font_map_get_default());
        setUpTextContext(c);
        return c;
    }();
    return context;
}

PangoLayout* createTextLayout(PangoContext* context, const std::string& text, const Font& font, double width,
                              double height, int numberOfLines, LineBreakMode lineBreak, TextAlignment alignment) {
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* desc = pango_font_description_new();
    std::string family = font.resolvedFamily();
    pango_font_description_set_family(desc, family.c_str());
    // An absolute size ignores the context resolution: 12 pt becomes 12 * PANGO_SCALE Pango units.
    pango_font_description_set_absolute_size(desc, font.pointSize * PANGO_SCALE);
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, text.c_str(), int(text.size()));

    // A width of zero or less, or near kUnbounded, means no width limit.
    bool bounded = width > 0 && width < kUnbounded / 2;
    bool truncates = lineBreak == LineBreakMode::TruncateHead || lineBreak == LineBreakMode::TruncateTail ||
                     lineBreak == LineBreakMode::TruncateMiddle;
    if (numberOfLines == 1 && (truncates || lineBreak == LineBreakMode::Clip)) {
        // One line that never wraps: cut with an ellipsis, or clipped by the view.
        if (truncates && bounded) {
            pango_layout_set_width(layout, int(std::lround(width * PANGO_SCALE)));
            pango_layout_set_ellipsize(layout, lineBreak == LineBreakMode::TruncateHead     ? PANGO_ELLIPSIZE_START
                                               : lineBreak == LineBreakMode::TruncateMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                                             : PANGO_ELLIPSIZE_END);
        } else {
            // Without a width Pango cannot ellipsize, so the line is laid out at full length.
            pango_layout_set_width(layout, -1);
        }
        pango_layout_set_height(layout, -1);
    } else {
        if (bounded) pango_layout_set_width(layout, int(std::lround(width * PANGO_SCALE)));
        // CharWrap may break anywhere; every other mode wraps at words and falls back to
        // characters for a word wider than the line.
        pango_layout_set_wrap(layout, lineBreak == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        if (numberOfLines > 0 && bounded) {
            // A negative height is a line count in Pango: with end ellipsizing, each paragraph
            // shows at most numberOfLines lines, e.g. -2 keeps two and ends the second with an
            // ellipsis.
            pango_layout_set_height(layout, -numberOfLines);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        }
    }
    (void)height;
    PangoAlignment align = PANGO_ALIGN_LEFT;
    if (alignment == TextAlignment::Center) align = PANGO_ALIGN_CENTER;
    if (alignment == TextAlignment::Right) align = PANGO_ALIGN_RIGHT;
    pango_layout_set_alignment(layout, align);
    // Justified keeps left alignment and stretches lines to fill the width.
    pango_layout_set_justify(layout, alignment == TextAlignment::Justified);
    return layout;
}

Size textSize(const std::string& text, const Font& font, Size maxSize, int numberOfLines, LineBreakMode lineBreak) {
    // Empty text measures 0 by 0 without touching Pango or the cache.
    if (text.empty()) return {0, 0};
    static std::unordered_map<MeasureKey, Size, MeasureKeyHash> cache;
    MeasureKey key{text, font.family, font.pointSize, font.bold, maxSize.width, maxSize.height, numberOfLines,
                   int(lineBreak)};
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    PangoLayout* layout = createTextLayout(measuringContext(), text, font, maxSize.width, maxSize.height, numberOfLines,
                                           lineBreak, TextAlignment::Left);
    double widest = 0;
    double bottom = 0;
    // Only a positive, real height limit trims lines; e.g. line bottoms of 17, 34 and 51 with a 40
    // height give a height of 34.
    bool limited = maxSize.height > 0 && maxSize.height < kUnbounded / 2;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int index = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        // Line extents are in Pango units; dividing by PANGO_SCALE gives points, and logical
        // extents include the line's full ascent and descent.
        double lineBottom = double(logical.y + logical.height) / PANGO_SCALE;
        // Only whole lines that fit in the height count, and always the first.
        if (limited && index > 0 && lineBottom > maxSize.height + 0.001) break;
        bottom = lineBottom;
        // The width is that of the widest counted line, so a line cut off by the height limit does
        // not widen the result.
        widest = std::max(widest, double(logical.width) / PANGO_SCALE);
        ++index;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    g_object_unref(layout);

    Size result{widest, bottom};
    // Past 2048 entries the whole cache is emptied rather than evicting single entries.
    if (cache.size() > 2048) cache.clear();
    cache.emplace(std::move(key), result);
    return result;
}

}  // namespace ui
