#include "render/Renderer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/Log.h"
#include "ui/ActivityIndicator.h"
#include "ui/Button.h"
#include "ui/Device.h"
#include "ui/Font.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

namespace render {

using namespace ui;

// ---- surface -------------------------------------------------------------------------------

Surface::Surface(int pixelWidth, int pixelHeight)
    : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, pixelWidth), std::max(1, pixelHeight))),
      m_width(std::max(1, pixelWidth)),
      m_height(std::max(1, pixelHeight)) {}

Surface::~Surface() {
    cairo_surface_destroy(m_surface);
}

int Surface::stride() const {
    return cairo_image_surface_get_stride(m_surface);
}

const unsigned char* Surface::data() const {
    cairo_surface_flush(m_surface);
    return cairo_image_surface_get_data(m_surface);
}

bool Surface::writePNG(const std::filesystem::path& path) const {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    cairo_status_t status = cairo_surface_write_to_png(m_surface, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        foundation::log("render: cannot write " + path.string() + ": " + cairo_status_to_string(status));
        return false;
    }
    return true;
}

std::uint32_t Surface::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    const unsigned char* row = data() + std::ptrdiff_t(y) * stride();
    return reinterpret_cast<const std::uint32_t*>(row)[x];
}

std::size_t Surface::countPixelsUnlike(std::uint32_t argb) const {
    std::size_t count = 0;
    const unsigned char* base = data();
    for (int y = 0; y < m_height; ++y) {
        auto row = reinterpret_cast<const std::uint32_t*>(base + std::ptrdiff_t(y) * stride());
        for (int x = 0; x < m_width; ++x)
            if (row[x] != argb) ++count;
    }
    return count;
}

// ---- what frames reuse ---------------------------------------------------------------------
//
// Antialiased rounded shapes cost far more to scan-convert than to copy, and a screen draws the
// same few (a grid of round tiles) every frame; text costs its shaping. Both are kept per
// renderer: a shape per device size, colour and offset within its first pixel (the same
// coverage at any whole-pixel shift), a text's pango layout per its inputs and its scale.

struct Renderer::Caches {
    struct ShapeKey {
        double width, height, radius, lineWidth, xx, yy;
        double subX, subY;  // where in its first pixel it starts: the same coverage only there
        Color color;
        bool operator==(const ShapeKey& k) const {
            return width == k.width && height == k.height && radius == k.radius && lineWidth == k.lineWidth &&
                   xx == k.xx && yy == k.yy && subX == k.subX && subY == k.subY && color.r == k.color.r &&
                   color.g == k.color.g && color.b == k.color.b && color.a == k.color.a;
        }
    };
    struct TextKey {
        std::string text, family;
        double size, width, height;
        bool bold;
        int lines, lineBreak, alignment;
        PangoContext* context;
        bool operator==(const TextKey&) const = default;
    };
    struct Hash {
        template <class... T>
        static std::size_t combine(const T&... values) {
            std::size_t h = 0;
            ((h ^= std::hash<T>()(values) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)), ...);
            return h;
        }
        std::size_t operator()(const ShapeKey& k) const {
            return combine(k.width, k.height, k.radius, k.lineWidth, k.xx, k.yy, k.subX, k.subY, k.color.r, k.color.g,
                           k.color.b, k.color.a);
        }
        std::size_t operator()(const TextKey& k) const {
            return combine(k.text, k.family, k.size, k.width, k.height, k.bold, k.lines, k.lineBreak, k.alignment,
                           static_cast<const void*>(k.context));
        }
    };
    struct Text {
        PangoLayout* layout = nullptr;
        double width = 0, height = 0;  // logical extents, points
        std::uint64_t used = 0;
    };
    struct Context {
        double xx, yx, xy, yy;
        cairo_surface_type_t target;
        PangoContext* context;
    };

    static constexpr std::size_t kMaxShapes = 32;
    static constexpr double kMaxShapeArea = 320.0 * 320.0;  // device pixels
    static constexpr std::size_t kMaxTexts = 512;
    static constexpr std::size_t kMaxContexts = 4;

    std::unordered_map<ShapeKey, cairo_surface_t*, Hash> shapes;
    // A shape a frame will draw, made on the worker while the frame paints what comes first, or
    // by the frame itself when it gets there before the worker has begun.
    struct Pending {
        ShapeKey key;
        Rect rect;
        double tolerance;
        cairo_antialias_t antialias;
        std::atomic<bool> taken{false};
        std::promise<cairo_surface_t*> made;
        std::shared_future<cairo_surface_t*> result = made.get_future().share();
        cairo_surface_t* make() const;
    };
    std::unordered_map<ShapeKey, std::shared_ptr<Pending>, Hash> pending;
    std::unordered_map<TextKey, Text, Hash> texts;
    std::vector<Context> contexts;
    std::uint64_t frame = 0;

    // Drawn pictures of whole subtrees (a screen sliding in, a table's rows), each valid while
    // its view's content version, the display epoch and its device size and scale stay as they
    // were. Only what the last frame drew is kept.
    struct Picture {
        cairo_surface_t* surface = nullptr;
        std::uint64_t version = 0, epoch = 0;
        double xx = 0, yy = 0;
        double madeX = 0, madeY = 0;  // where it was drawn, device pixels
        std::optional<Color> backdrop;  // the colour it was drawn on, when it is see-through
        double lastX = 0, lastY = 0;  // where the last frame put it
        std::uint64_t used = 0;
        bool seen = false;  // drawn as usual where lastX, lastY say
        // The picture halved (its even part), made once a half-size window is left some of it.
        std::unique_ptr<unsigned char[]> half;
    };
    static constexpr double kMaxPicturePixels = 2048.0 * 4096.0;

    // Pictures of image views whose image is drawn scaled (a logo fading in is drawn every frame
    // of its fade), made as drawing the image there makes it, on transparent pixels: copied, not
    // filtered again. Each is valid while its view shows that image unchanged (its content
    // version), in the same size and place within a pixel. Only what the last frame drew is kept.
    struct Scaled {
        std::shared_ptr<const Image> image;
        cairo_surface_t* surface = nullptr;
        Rect rect;
        double xx = 0, yy = 0, madeX = 0, madeY = 0;  // the device matrix it was made under
        std::uint64_t version = 0, epoch = 0, used = 0;
    };
    static constexpr double kMaxScaledPixels = 512.0 * 512.0;
    static constexpr double kScaledPixelBudget = 4096.0 * 1024.0;  // all of them: 16 MB
    std::unordered_map<const View*, Scaled> scaled;
    std::unordered_map<const View*, Picture> pictures;
    // Sliding views drawn as usual in a frame of their slide, with the last frame each was seen.
    std::unordered_map<const View*, std::uint64_t> slidingUnpictured;
    // Kept pictures drawn, made, and copied away from where they were drawn, by the last frame.
    int picturesDrawn = 0, picturesMade = 0, picturesMoved = 0;

    // One thread that makes shape pictures: cairo draws on surfaces of its own there. It starts
    // with the renderer, so it is waiting by the first frame.
    class Worker {
    public:
        Worker() : m_thread([this] { run(); }) {}
        ~Worker() {
            {
                std::lock_guard lock(m_mutex);
                m_stopping = true;
            }
            m_wake.notify_one();
            if (m_thread.joinable()) m_thread.join();
        }
        // One wake for the lot: a frame's shapes go together.
        void submit(std::vector<std::function<void()>> jobs) {
            if (jobs.empty()) return;
            {
                std::lock_guard lock(m_mutex);
                for (auto& job : jobs) m_jobs.push_back(std::move(job));
            }
            m_wake.notify_one();
        }

    private:
        void run() {
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock lock(m_mutex);
                    m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                    if (m_jobs.empty()) return;
                    job = std::move(m_jobs.front());
                    m_jobs.pop_front();
                }
                job();
            }
        }
        std::mutex m_mutex;
        std::condition_variable m_wake;
        std::deque<std::function<void()>> m_jobs;
        bool m_stopping = false;
        std::thread m_thread;  // last: it starts once the rest is set up
    };
    Worker worker;  // declared after the maps: it stops (and finishes its jobs) before they go

    ~Caches() {
        settlePending();
        clearShapes();
        clearTexts();
        for (auto& [view, picture] : pictures) cairo_surface_destroy(picture.surface);
        for (auto& [view, image] : scaled) cairo_surface_destroy(image.surface);
    }
    void clearShapes() {
        for (auto& [key, surface] : shapes) cairo_surface_destroy(surface);
        shapes.clear();
    }
    // The made picture of a shape, kept; nothing when it was not made.
    cairo_surface_t* keep(const ShapeKey& key, cairo_surface_t* sprite) {
        if (!sprite) return nullptr;
        if (shapes.size() >= kMaxShapes) clearShapes();
        shapes.emplace(key, sprite);
        return sprite;
    }
    // The picture of a pending shape: made here unless the worker has begun it.
    static cairo_surface_t* take(Pending& p) {
        if (!p.taken.exchange(true)) return p.make();
        return p.result.get();
    }
    // Shapes asked for and not drawn: what the worker made is kept all the same, what it has not
    // begun is dropped, so no job outlives the frame.
    void settlePending() {
        for (auto& [key, p] : pending) {
            if (!p->taken.exchange(true)) continue;
            if (cairo_surface_t* sprite = p->result.get(); sprite && !shapes.count(key)) keep(key, sprite);
            else if (sprite) cairo_surface_destroy(sprite);
        }
        pending.clear();
    }
    void clearTexts() {
        for (auto& [key, text] : texts) g_object_unref(text.layout);
        texts.clear();
        for (auto& c : contexts) g_object_unref(c.context);
        contexts.clear();
    }
    // Texts not drawn in the last frame go once there are too many; pictures not drawn go at once.
    void endFrame() {
        settlePending();
        auto dropUnused = [&](auto& kept) {
            std::erase_if(kept, [&](auto& entry) {
                if (entry.second.used >= frame) return false;
                cairo_surface_destroy(entry.second.surface);
                return true;
            });
        };
        dropUnused(scaled);
        dropUnused(pictures);
        std::erase_if(slidingUnpictured, [&](const auto& entry) { return entry.second < frame; });
        if (texts.size() > kMaxTexts) {
            for (auto it = texts.begin(); it != texts.end();) {
                if (it->second.used < frame) {
                    g_object_unref(it->second.layout);
                    it = texts.erase(it);
                } else {
                    ++it;
                }
            }
            if (texts.size() > kMaxTexts) clearTexts();
        }
        ++frame;
    }
    // A context set up as text is measured, for the scale and kind of target the cr draws at. Its
    // layouts stay valid as long as it is never updated again, so one is kept per scale.
    PangoContext* contextFor(cairo_t* cr) {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        const cairo_surface_type_t target = cairo_surface_get_type(cairo_get_target(cr));
        for (auto& c : contexts)
            if (c.xx == m.xx && c.yx == m.yx && c.xy == m.xy && c.yy == m.yy && c.target == target) return c.context;
        if (contexts.size() >= kMaxContexts) clearTexts();
        PangoContext* context = pango_cairo_create_context(cr);
        setUpTextContext(context);
        contexts.push_back({m.xx, m.yx, m.xy, m.yy, target, context});
        return context;
    }
};

// ---- drawing helpers -----------------------------------------------------------------------

// A rounded clip given as the kept coverage of its shape, in device pixels: masking with it costs
// far less than clipping to the curved path.
struct RoundMask {
    cairo_surface_t* sprite = nullptr;
    double x = 0, y = 0;
};

namespace {

void setColor(cairo_t* cr, Color c, double alpha = 1) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
}

void roundedRect(cairo_t* cr, const Rect& r, double radius) {
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A rounded rect filled, or (lineWidth > 0) its border stroked along the inside, in the color.
void paintRoundedShape(cairo_t* cr, const Rect& r, double radius, Color color, double lineWidth) {
    if (lineWidth > 0) {
        roundedRect(cr, r.insetBy(lineWidth / 2, lineWidth / 2), std::max(0.0, radius - lineWidth / 2));
        cairo_set_line_width(cr, lineWidth);
        setColor(cr, color);
        cairo_stroke(cr);
    } else {
        roundedRect(cr, r, radius);
        setColor(cr, color);
        cairo_fill(cr);
    }
}

// The key of a rounded shape drawn under the device matrix m, and its device pixel origin;
// nothing when the shape is not one pictures serve.
std::optional<Renderer::Caches::ShapeKey> shapeKeyFor(const cairo_matrix_t& m, const Rect& r, double radius,
                                                      Color color, double lineWidth, double& px, double& py) {
    const double outline = lineWidth > 0 ? lineWidth / 2 : 0;
    const double round = std::min({radius - outline, r.width() / 2 - outline, r.height() / 2 - outline});
    const double deviceWidth = r.width() * m.xx, deviceHeight = r.height() * m.yy;
    if (round <= 0 || m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0 || deviceWidth < 1 || deviceHeight < 1 ||
        deviceWidth * deviceHeight > Renderer::Caches::kMaxShapeArea)
        return std::nullopt;
    const double x0 = m.x0 + r.minX() * m.xx, y0 = m.y0 + r.minY() * m.yy;
    px = std::floor(x0);
    py = std::floor(y0);
    return Renderer::Caches::ShapeKey{r.width(), r.height(), radius, lineWidth, m.xx, m.yy, x0 - px, y0 - py, color};
}

// The picture of the shape the key names, drawn as the rect r (of the key's size); null when
// cairo fails. Touches nothing shared, so the worker may make it.
cairo_surface_t* makeShapeSprite(const Renderer::Caches::ShapeKey& key, const Rect& r, double tolerance,
                                 cairo_antialias_t antialias) {
    // Within the rect (a stroke stays inside it), so its pixel box is the rect's at the offset.
    const int w = int(std::ceil(key.subX + key.width * key.xx)), h = int(std::ceil(key.subY + key.height * key.yy));
    cairo_surface_t* sprite = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* sc = cairo_create(sprite);
    cairo_set_tolerance(sc, tolerance);
    cairo_set_antialias(sc, antialias);
    cairo_translate(sc, key.subX, key.subY);
    cairo_scale(sc, key.xx, key.yy);
    cairo_translate(sc, -r.minX(), -r.minY());
    paintRoundedShape(sc, r, key.radius, key.color, key.lineWidth);
    const bool drawn = cairo_status(sc) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(sc);
    if (!drawn || cairo_surface_status(sprite) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(sprite);
        return nullptr;
    }
    return sprite;
}

}  // namespace

cairo_surface_t* Renderer::Caches::Pending::make() const { return makeShapeSprite(key, rect, tolerance, antialias); }

namespace {

// A picture of a rounded shape (kept in the caches when there are some; made for the call when
// `unkept` allows it) and its device pixel origin, with a reference the caller drops; null when
// the shape is not one pictures serve (the caller paints it instead).
cairo_surface_t* roundedShapeSprite(cairo_t* cr, Renderer::Caches* caches, const Rect& r, double radius, Color color,
                                    double lineWidth, double& px, double& py, bool unkept = false) {
    if (!caches && !unkept) return nullptr;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const auto key = shapeKeyFor(m, r, radius, color, lineWidth, px, py);
    if (!key) return nullptr;
    if (caches) {
        if (auto it = caches->shapes.find(*key); it != caches->shapes.end()) return cairo_surface_reference(it->second);
        if (auto it = caches->pending.find(*key); it != caches->pending.end()) {
            const auto p = it->second;
            caches->pending.erase(it);
            if (cairo_surface_t* made = Renderer::Caches::take(*p)) return cairo_surface_reference(caches->keep(*key, made));
            return nullptr;
        }
    }
    cairo_surface_t* sprite = makeShapeSprite(*key, r, cairo_get_tolerance(cr), cairo_get_antialias(cr));
    if (caches && sprite) caches->keep(*key, cairo_surface_reference(sprite));
    return sprite;
}

void drawRoundedShape(cairo_t* cr, Renderer::Caches* caches, const Rect& r, double radius, Color color,
                      double lineWidth = 0) {
    double px = 0, py = 0;
    cairo_surface_t* sprite = roundedShapeSprite(cr, caches, r, radius, color, lineWidth, px, py);
    if (!sprite) {
        paintRoundedShape(cr, r, radius, color, lineWidth);
        return;
    }
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, sprite, px, py);
    cairo_rectangle(cr, px, py, cairo_image_surface_get_width(sprite), cairo_image_surface_get_height(sprite));
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(sprite);
}

// A soft shadow without a blur filter: rings around the shape of falling alpha. Only the rings
// are filled (not the shape under the view), which keeps big shadowed cards cheap.
void drawShadow(cairo_t* cr, const Layer& layer, const Rect& r) {
    double opacity = layer.shadowOpacity();
    if (opacity <= 0) return;
    Size offset = layer.shadowOffset();
    double radius = std::max(0.0, layer.shadowRadius());
    Rect base = r.offsetBy(offset.width, offset.height);
    Color c = layer.shadowColor();
    cairo_save(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    int steps = std::clamp(int(std::ceil(radius)), 1, 8);
    for (int i = radius > 0 ? steps : 0; i >= 1; --i) {
        double grow = radius * double(i) / steps;
        roundedRect(cr, base.insetBy(-grow, -grow), layer.cornerRadius() + grow);
        roundedRect(cr, r, layer.cornerRadius());
        setColor(cr, c, opacity / steps);
        cairo_fill(cr);
    }
    if (radius == 0) {
        // A hard shadow: where the offset shape shows beside the view itself.
        roundedRect(cr, base, layer.cornerRadius());
        roundedRect(cr, r, layer.cornerRadius());
        setColor(cr, c, opacity);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// An image already drawn where drawImage would draw it, on transparent pixels of its own (with its
// device offset), and the whole device pixels it has moved by since.
struct Prescaled {
    cairo_surface_t* surface = nullptr;
    int dx = 0, dy = 0;
};

void drawImage(cairo_t* cr, const Image& image, const Rect& r, double alpha = 1, bool darken = false,
               const RoundMask* mask = nullptr, const Prescaled* prescaled = nullptr) {
    if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0 || r.width() <= 0 || r.height() <= 0) return;
    cairo_surface_t* source = cairo_image_surface_create_for_data(const_cast<unsigned char*>(image.data()),
                                                                  CAIRO_FORMAT_ARGB32, image.pixelWidth(),
                                                                  image.pixelHeight(), image.stride());
    cairo_save(cr);
    if (prescaled && !darken) {
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, prescaled->surface, prescaled->dx, prescaled->dy);
    } else {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        cairo_clip(cr);
        cairo_translate(cr, r.x(), r.y());
        cairo_scale(cr, r.width() / image.pixelWidth(), r.height() / image.pixelHeight());
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    }
    if (mask && mask->sprite && !darken) {
        cairo_identity_matrix(cr);  // the source keeps the picture's placement
        if (alpha >= 1) {
            cairo_mask_surface(cr, mask->sprite, mask->x, mask->y);
        } else {
            // Fading: the shape's coverage times the alpha, as one mask (pixman has no quick way
            // from the shape's ARGB to alpha only).
            cairo_surface_t* sprite = mask->sprite;
            cairo_surface_flush(sprite);
            const int mw = cairo_image_surface_get_width(sprite), mh = cairo_image_surface_get_height(sprite);
            cairo_surface_t* faded = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
            if (cairo_surface_status(faded) == CAIRO_STATUS_SUCCESS) {
                const unsigned a = unsigned(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
                const unsigned char* in = cairo_image_surface_get_data(sprite);
                unsigned char* out = cairo_image_surface_get_data(faded);
                const int inStride = cairo_image_surface_get_stride(sprite), outStride = cairo_image_surface_get_stride(faded);
                for (int y = 0; y < mh; ++y) {
                    const auto* row = reinterpret_cast<const std::uint32_t*>(in + std::ptrdiff_t(y) * inStride);
                    unsigned char* o = out + std::ptrdiff_t(y) * outStride;
                    for (int x = 0; x < mw; ++x) {
                        const unsigned t = (row[x] >> 24) * a + 0x80;
                        o[x] = static_cast<unsigned char>((t + (t >> 8)) >> 8);
                    }
                }
                cairo_surface_mark_dirty(faded);
                cairo_mask_surface(cr, faded, mask->x, mask->y);
            }
            cairo_surface_destroy(faded);
        }
    } else if (alpha < 1) {
        cairo_paint_with_alpha(cr, alpha);
    } else {
        cairo_paint(cr);
    }
    if (darken) {
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_pattern_t* mask = cairo_pattern_reference(cairo_get_source(cr));
        cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
        cairo_mask(cr, mask);
        cairo_pattern_destroy(mask);
    }
    cairo_restore(cr);
    cairo_surface_destroy(source);
}

// Leaves out the lines that do not fit in the height (all but the first, at worst) or pass the
// line limit, the last one shown ending in an ellipsis: a text taller than its label is never
// centred and cut through its first and last lines.
void keepLinesThatFit(PangoLayout* layout, double height, int limit) {
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);  // every line, to count them
    int fit = 0;
    std::size_t lastStart = 0, lastEnd = 0;  // the last line that fits, in the text's bytes
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        if (fit > 0 && double(logical.y + logical.height) / PANGO_SCALE > height + 0.5) break;
        const PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        lastStart = std::size_t(line->start_index);
        lastEnd = lastStart + std::size_t(line->length);
        ++fit;
    } while ((limit <= 0 || fit < limit) && pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    if (pango_layout_get_line_count(layout) <= fit) return;

    // One paragraph: pango ends its last line with the ellipsis itself.
    pango_layout_set_height(layout, -fit);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    if (pango_layout_get_line_count(layout) <= fit) return;

    // Pango's limit counts lines per paragraph: a text of several is cut after its last whole line.
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    std::string kept(pango_layout_get_text(layout), lastEnd);
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    for (;;) {
        while (kept.size() > lastStart && isBlank(kept.back())) kept.pop_back();
        const std::string shown = kept + "\u2026";
        pango_layout_set_text(layout, shown.c_str(), int(shown.size()));
        if (pango_layout_get_line_count(layout) <= fit || kept.size() <= lastStart) return;
        // The ellipsis wrapped onto a line of its own: one character less before it.
        while (kept.size() > lastStart && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80) kept.pop_back();
        if (kept.size() > lastStart) kept.pop_back();
    }
}

// The label's text laid out in the bounds, and its logical size; the caller unrefs the layout.
PangoLayout* layOutText(cairo_t* cr, const Label& label, const Rect& bounds, Renderer::Caches* caches, double& width,
                        double& height) {
    std::optional<Renderer::Caches::TextKey> key;
    PangoContext* context;
    if (caches) {
        context = caches->contextFor(cr);
        const Font& font = label.font();
        key = Renderer::Caches::TextKey{label.text(),
                                        font.resolvedFamily(),
                                        font.pointSize,
                                        bounds.width(),
                                        bounds.height(),
                                        font.bold,
                                        label.numberOfLines(),
                                        int(label.lineBreakMode()),
                                        int(label.textAlignment()),
                                        context};
        if (auto it = caches->texts.find(*key); it != caches->texts.end()) {
            it->second.used = caches->frame;
            width = it->second.width;
            height = it->second.height;
            return PANGO_LAYOUT(g_object_ref(it->second.layout));
        }
        g_object_ref(context);
    } else {
        context = pango_cairo_create_context(cr);
        setUpTextContext(context);
    }
    PangoLayout* layout = createTextLayout(context, label.text(), label.font(), bounds.width(), bounds.height(),
                                           label.numberOfLines(), label.lineBreakMode(), label.textAlignment());
    if (label.numberOfLines() != 1) keepLinesThatFit(layout, bounds.height(), label.numberOfLines());
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    width = double(logical.width) / PANGO_SCALE;
    height = double(logical.height) / PANGO_SCALE;
    g_object_unref(context);
    if (key) caches->texts.emplace(std::move(*key), Renderer::Caches::Text{PANGO_LAYOUT(g_object_ref(layout)), width, height, caches->frame});
    return layout;
}

// Where the laid-out text's origin goes: centred on the bounds' height.
Point textOrigin(PangoLayout* layout, const Label& label, const Rect& bounds, double textWidth, double textHeight) {
    double y = bounds.y() + (bounds.height() - textHeight) / 2;
    double x = bounds.x();
    if (pango_layout_get_width(layout) < 0) {
        // A single unwrapped line is placed by the label's alignment itself.
        if (label.textAlignment() == TextAlignment::Center) x += (bounds.width() - textWidth) / 2;
        else if (label.textAlignment() == TextAlignment::Right) x += bounds.width() - textWidth;
    }
    return {x, y};
}

void drawText(cairo_t* cr, const Label& label, const Rect& bounds, Renderer::Caches* caches) {
    if (label.text().empty() || bounds.width() <= 0) return;
    double textWidth = 0, textHeight = 0;
    PangoLayout* layout = layOutText(cr, label, bounds, caches, textWidth, textHeight);
    const auto [x, y] = textOrigin(layout, label, bounds, textWidth, textHeight);
    cairo_save(cr);
    cairo_rectangle(cr, bounds.x(), bounds.y(), bounds.width(), bounds.height());
    cairo_clip(cr);
    setColor(cr, label.textColor());
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

void drawSpinner(cairo_t* cr, const ActivityIndicator& spinner, const Rect& bounds) {
    double size = std::min(bounds.width(), bounds.height());
    double outer = size / 2, inner = outer * 0.45;
    double width = std::max(1.5, size * 0.09);
    int phase = spinner.phase();
    cairo_save(cr);
    cairo_translate(cr, bounds.midX(), bounds.midY());
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, width);
    for (int i = 0; i < 12; ++i) {
        int age = (phase - i + 12) % 12;
        double alpha = 1.0 - age / 12.0 * 0.8;
        double angle = i * M_PI / 6 - M_PI / 2;
        setColor(cr, spinner.color(), alpha);
        cairo_move_to(cr, std::cos(angle) * inner, std::sin(angle) * inner);
        cairo_line_to(cr, std::cos(angle) * (outer - width / 2), std::sin(angle) * (outer - width / 2));
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

// A plain view whose subviews are all bare opaque pictures, drawn untransformed: nothing in it
// that a mask on each picture would not clip as well as the view's outline does.
bool holdsOnlyPlainPictures(const View& view) {
    if (typeid(view) != typeid(View) || view.subviews().empty()) return false;
    for (auto& sub : view.subviews()) {
        if (!dynamic_cast<const ImageView*>(sub.get()) || !sub->subviews().empty()) return false;
        const Layer& layer = sub->layer();
        const PresentationState p = sub->presentation();
        if (!p.transform.isIdentity() || !p.backgroundColor.isClear() ||
            layer.shadowOpacity() > 0 || layer.borderWidth() > 0 || (layer.masksToBounds() && layer.cornerRadius() > 0))
            return false;
    }
    return true;
}

void drawScrollIndicator(cairo_t* cr, const ScrollView& scroll, const Rect& bounds) {
    if (!(scroll.isDragging() || scroll.isDecelerating()) || !scroll.showsVerticalScrollIndicator()) return;
    double content = scroll.contentSize().height;
    if (content <= bounds.height()) return;
    double length = std::max(36.0, bounds.height() * bounds.height() / content);
    double travel = bounds.height() - length - 6;
    double progress = std::clamp(bounds.y() / std::max(1.0, content - bounds.height()), 0.0, 1.0);
    Rect bar{bounds.maxX() - 5.5, bounds.y() + 3 + travel * progress, 3, length};
    roundedRect(cr, bar, 1.5);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill(cr);
}

}  // namespace

// ---- what a frame can leave out ------------------------------------------------------------
//
// Before drawing, one walk of the tree works out in device pixels what each view paints and
// which pixels an opaque background paints whole. A view's own painting (or its whole subtree)
// is left out when a background drawn after it covers every pixel it could touch: the cover
// replaces those pixels outright, so the frame is the same to the bit.

namespace {

// Whole device pixels, [x0, x1) x [y0, y1).
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool contains(const PixelBox& b) const { return b.x0 >= x0 && b.y0 >= y0 && b.x1 <= x1 && b.y1 <= y1; }
    PixelBox intersection(const PixelBox& b) const {
        PixelBox r{std::max(x0, b.x0), std::max(y0, b.y0), std::min(x1, b.x1), std::min(y1, b.y1)};
        return r.empty() ? PixelBox{} : r;
    }
    PixelBox unite(const PixelBox& b) const {
        if (empty()) return b;
        if (b.empty()) return *this;
        return {std::min(x0, b.x0), std::min(y0, b.y0), std::max(x1, b.x1), std::max(y1, b.y1)};
    }
};

// Cairo keeps coordinates in 24.8 fixed point: a coordinate this close to a pixel edge is on it.
constexpr double kEdgeSlack = 1e-6;

bool isAxisAligned(const cairo_matrix_t& m) { return m.xy == 0 && m.yx == 0; }

void deviceExtents(const cairo_matrix_t& m, const Rect& r, double& x0, double& y0, double& x1, double& y1) {
    const double xs[2] = {r.minX(), r.maxX()}, ys[2] = {r.minY(), r.maxY()};
    x0 = y0 = HUGE_VAL;
    x1 = y1 = -HUGE_VAL;
    for (double x : xs)
        for (double y : ys) {
            double dx = x, dy = y;
            cairo_matrix_transform_point(&m, &dx, &dy);
            x0 = std::min(x0, dx), y0 = std::min(y0, dy), x1 = std::max(x1, dx), y1 = std::max(y1, dy);
        }
}

// A whole pixel coordinate, kept in int's range for views placed far off the surface.
int pixel(double rounded) { return int(std::clamp(rounded, -1e9, 1e9)); }

// Every pixel the rectangle touches.
PixelBox outward(const cairo_matrix_t& m, const Rect& r) {
    if (r.isEmpty()) return {};
    double x0, y0, x1, y1;
    deviceExtents(m, r, x0, y0, x1, y1);
    if (std::isnan(x0 + y0 + x1 + y1)) return {pixel(-HUGE_VAL), pixel(-HUGE_VAL), pixel(HUGE_VAL), pixel(HUGE_VAL)};
    return {pixel(std::floor(x0 + kEdgeSlack)), pixel(std::floor(y0 + kEdgeSlack)), pixel(std::ceil(x1 - kEdgeSlack)),
            pixel(std::ceil(y1 - kEdgeSlack))};
}

// The pixels the rectangle covers whole; nothing unless it stays a rectangle on the device.
PixelBox inward(const cairo_matrix_t& m, const Rect& r) {
    if (r.isEmpty() || !isAxisAligned(m)) return {};
    double x0, y0, x1, y1;
    deviceExtents(m, r, x0, y0, x1, y1);
    if (std::isnan(x0 + y0 + x1 + y1)) return {};
    PixelBox b{pixel(std::ceil(x0 - kEdgeSlack)), pixel(std::ceil(y0 - kEdgeSlack)), pixel(std::floor(x1 + kEdgeSlack)),
               pixel(std::floor(y1 + kEdgeSlack))};
    return b.empty() ? PixelBox{} : b;
}

Rect unite(const Rect& a, const Rect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

// A rounded rectangle holds its rectangle inset by the radius on every side.
Rect solidPart(const Rect& r, double cornerRadius) {
    const double radius = std::min({std::max(0.0, cornerRadius), r.width() / 2, r.height() / 2});
    return radius > 0 ? r.insetBy(radius, radius) : r;
}

// Views that move as a whole from frame to frame: one sliding (only its position animates), and
// a scroll view's content under its moving bounds.
bool slides(const View& view) { return view.animatesOnlyPosition(); }
bool scrolls(const View& view) { return dynamic_cast<const ScrollView*>(&view) != nullptr; }
bool insideSlidingView(const View& view) {
    for (const View* v = view.superviewPointer(); v; v = v->superviewPointer())
        if (slides(*v)) return true;
    return false;
}

// Moves a sliding view, and a scroll view's content, to whole device pixels (by less than half a
// pixel): the same picture then lands on the same pixels wherever it goes, so a kept one can be
// copied there rather than drawn again. A sliding view moves by `slideGrid` pixels: two for a
// window showing the frame at half size, where its picture halved then serves wherever it goes.
void snapToPixels(const View& view, PresentationState& p, const cairo_matrix_t& parent, int slideGrid) {
    if (!isAxisAligned(parent) || parent.xx <= 0 || parent.yy <= 0 || !p.transform.isIdentity()) return;
    const double w = p.bounds.width(), h = p.bounds.height();
    if (slides(view)) {
        const double x0 = parent.x0 + (p.center.x - p.anchorPoint.x * w) * parent.xx;
        const double y0 = parent.y0 + (p.center.y - p.anchorPoint.y * h) * parent.yy;
        p.center.x += (std::round(x0 / slideGrid) * slideGrid - x0) / parent.xx;
        p.center.y += (std::round(y0 / slideGrid) * slideGrid - y0) / parent.yy;
    }
    if (scrolls(view)) {
        const double x0 = parent.x0 + (p.center.x - p.anchorPoint.x * w - p.bounds.x()) * parent.xx;
        const double y0 = parent.y0 + (p.center.y - p.anchorPoint.y * h - p.bounds.y()) * parent.yy;
        p.bounds.origin.x -= (std::round(x0) - x0) / parent.xx;
        p.bounds.origin.y -= (std::round(y0) - y0) / parent.yy;
    }
}

bool wholePixel(double v) { return std::fabs(v - std::round(v)) < 1e-6; }

// The clip in device pixels; nothing unless it is whole pixels (a rounded clip blends its edge
// pixels: a picture copied through it would not be what drawing under it makes, to the bit).
std::optional<std::vector<cairo_rectangle_int_t>> wholePixelClip(cairo_t* cr) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    std::optional<std::vector<cairo_rectangle_int_t>> clip;
    if (list->status == CAIRO_STATUS_SUCCESS) {
        clip.emplace();
        for (int i = 0; clip && i < list->num_rectangles; ++i) {
            const cairo_rectangle_t& r = list->rectangles[i];
            if (wholePixel(r.x) && wholePixel(r.y) && wholePixel(r.width) && wholePixel(r.height))
                clip->push_back({int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)),
                                 int(std::lround(r.height))});
            else
                clip.reset();
        }
    }
    cairo_rectangle_list_destroy(list);
    return clip;
}

// Whether everything inside the view, shadows included, draws within the area (in the view's
// bounds coordinates), untransformed.
bool drawsInside(const View& view, const Rect& area) {
    for (auto& sub : view.subviews()) {
        if (sub->isHidden()) continue;
        const Transform t = sub->presentationTransform();
        const Rect f = sub->presentationFrame();
        const Layer& layer = sub->layer();
        Rect reach = f;
        if (!t.isIdentity()) {
            // What the transform makes of its frame about its position; then nothing inside is followed.
            const PresentationState q = sub->presentation();
            const double w = q.bounds.width(), h = q.bounds.height();
            double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
            for (double cx : {-q.anchorPoint.x * w, (1 - q.anchorPoint.x) * w})
                for (double cy : {-q.anchorPoint.y * h, (1 - q.anchorPoint.y) * h}) {
                    const Point c = t.apply({cx, cy});
                    x0 = std::min(x0, c.x), y0 = std::min(y0, c.y), x1 = std::max(x1, c.x), y1 = std::max(y1, c.y);
                }
            reach = Rect{q.center.x + x0, q.center.y + y0, x1 - x0, y1 - y0};
            if (!layer.masksToBounds() && !sub->subviews().empty()) return false;
        }
        if (layer.shadowOpacity() > 0) {
            const double grow = std::max(0.0, layer.shadowRadius());
            reach = unite(reach, f.offsetBy(layer.shadowOffset().width, layer.shadowOffset().height).insetBy(-grow, -grow));
        }
        // A picture filling its view by its aspect, or centred, may spill out of it unclipped.
        if (auto imageView = dynamic_cast<const ImageView*>(sub.get()); imageView && t.isIdentity() && !layer.masksToBounds()) {
            if (auto image = imageView->currentImage())
                reach = unite(reach, imageRectFor(sub->contentMode(), {image->width(), image->height()},
                                                  {0, 0, f.width(), f.height()})
                                         .offsetBy(f.x(), f.y()));
        }
        if (reach.minX() < area.minX() || reach.minY() < area.minY() || reach.maxX() > area.maxX() ||
            reach.maxY() > area.maxY()) {
            return false;
        }
        if (layer.masksToBounds()) continue;
        const Rect inner = sub->presentationBounds();
        if (!drawsInside(*sub, area.offsetBy(inner.x() - f.x(), inner.y() - f.y()))) return false;
    }
    return true;
}

// Nothing inside the view (the view's own sliding aside) draws differently as time passes
// without telling the view: no animation, spinner or scroll indicator showing.
bool quietInside(const View& view, bool root) {
    if (view.isHidden()) return true;
    if (view.hasRunningAnimations() && !(root && view.animatesOnlyPosition())) return false;
    if (auto spinner = dynamic_cast<const ActivityIndicator*>(&view); spinner && spinner->isAnimating()) return false;
    if (auto scroll = dynamic_cast<const ScrollView*>(&view); scroll && (scroll->isDragging() || scroll->isDecelerating()))
        return false;
    for (auto& sub : view.subviews())
        if (!quietInside(*sub, false)) return false;
    return true;
}

// Whether the view paints anything of its own before its subviews besides its background.
bool paintsUnderSubviews(const View& view) {
    if (auto cell = dynamic_cast<const TableViewCell*>(&view); cell && cell->showsSelectionBackground()) return true;
    return dynamic_cast<const ImageView*>(&view) || dynamic_cast<const Label*>(&view) ||
           dynamic_cast<const Button*>(&view) || dynamic_cast<const ActivityIndicator*>(&view);
}

}  // namespace

struct Renderer::Plan {
    struct Node {
        PresentationState presentation;
        bool skipOwn = false;   // its shadow, background and content, drawn before its subviews
        bool skipOver = false;  // its border and lines, drawn over its subviews
        bool skipTree = false;  // all of it and its subviews
        // Its background is painted only within these device pixels (none: not at all), the rest
        // of it being replaced by opaque views drawn later.
        bool clipsFill = false;
        std::vector<cairo_rectangle_int_t> fill;
        std::size_t entry = 0;  // where it is in drawing order
    };
    std::unordered_map<const View*, Node> nodes;
    bool coversSurface = false;
    // The clear is painted only within these device pixels (none: not at all).
    bool clipsClear = false;
    std::vector<cairo_rectangle_int_t> clear;
    int skippedOwn = 0;
    int skippedTrees = 0;
    int clippedFills = 0;
    // The rounded backgrounds and borders the frame will paint, in drawing order, with the
    // device matrix each is painted under.
    struct Shape {
        cairo_matrix_t m;
        Rect local;
        double radius, lineWidth;
        Color color;
    };
    std::vector<Shape> shapes;

    const Node* find(const View& view) const {
        auto it = nodes.find(&view);
        return it == nodes.end() ? nullptr : &it->second;
    }

    // The device pixels the view and everything inside it may paint in this frame, and those its
    // background paints whole (none inside a translucent group); none for a view not drawn.
    PixelBox treeBox(const View& view) const {
        const Node* node = find(view);
        return node ? m_entries[node->entry].tree : PixelBox{};
    }
    PixelBox opaqueBox(const View& view) const {
        const Node* node = find(view);
        return node ? m_entries[node->entry].opaque : PixelBox{};
    }

    // What of the device pixels the opaque views drawn after the view and all inside it leave
    // showing: false when they leave the box whole or cut it into too many pieces.
    bool showingAfter(const View& view, const PixelBox& box, std::vector<cairo_rectangle_int_t>& showing) const {
        const Node* node = find(view);
        if (!node) return false;
        const std::size_t last = m_entries[node->entry].end - 1;
        return leftShowing(box, std::upper_bound(m_covers.begin(), m_covers.end(), last), m_covers, showing);
    }

    // The device pixels that may be painted once the view and all inside it are drawn: what each
    // view drawn after paints, and what the view's ancestors paint over their subviews.
    std::vector<PixelBox> paintedAfter(const View& view) const {
        std::vector<PixelBox> boxes;
        const Node* node = find(view);
        if (!node) return boxes;
        const std::size_t at = node->entry, end = m_entries[at].end;
        for (std::size_t i = 0; i < at; ++i)
            if (m_entries[i].end > at && !m_entries[i].over.empty()) boxes.push_back(m_entries[i].over);
        for (std::size_t i = end; i < m_entries.size(); ++i)
            for (const PixelBox& b : {m_entries[i].own, m_entries[i].over})
                if (!b.empty()) boxes.push_back(b);
        return boxes;
    }

    Plan(View& root, const cairo_matrix_t& base, const PixelBox& surface, int slideGrid = 1) : m_slideGrid(slideGrid) {
        collect(root, base, surface, surface, false);
        decide(surface);
    }

private:
    struct Entry {
        View* view = nullptr;
        std::size_t end = 0;  // one past its subtree's last entry
        PixelBox own, over, tree, opaque;
        PixelBox fill;  // the pixels its background touches
        cairo_matrix_t m;  // where its own painting lands
    };
    std::vector<Entry> m_entries;
    std::vector<std::size_t> m_covers;  // the entries with an opaque box, in drawing order
    int m_slideGrid;

    void collect(View& view, cairo_matrix_t m, const PixelBox& clipOuter, const PixelBox& clipInner, bool inGroup) {
        // The same views and the same steps as drawView.
        if (view.isHidden()) return;
        PresentationState p = view.presentation();
        if (p.alpha < 0.001) return;
        snapToPixels(view, p, m, m_slideGrid);
        const double w = p.bounds.width(), h = p.bounds.height();
        const Layer& layer = view.layer();
        cairo_matrix_translate(&m, p.center.x, p.center.y);
        if (!p.transform.isIdentity()) {
            cairo_matrix_t t;
            cairo_matrix_init(&t, p.transform.a, p.transform.b, p.transform.c, p.transform.d, p.transform.tx,
                              p.transform.ty);
            cairo_matrix_multiply(&m, &t, &m);
        }
        cairo_matrix_translate(&m, -p.anchorPoint.x * w, -p.anchorPoint.y * h);
        // Inside a translucent group nothing reaches the surface opaque.
        inGroup = inGroup || p.alpha < 0.999;

        const Rect local{0, 0, w, h};
        // What the view paints under its subviews: its bounds (background, text, images, the
        // selection, custom content), its shadow and a picture spilling out; over them: its
        // border, scroll indicator and a table's lines.
        Rect own = local;
        if (layer.shadowOpacity() > 0) {
            const double grow = std::max(0.0, layer.shadowRadius());
            own = unite(own, local.offsetBy(layer.shadowOffset().width, layer.shadowOffset().height)
                                 .insetBy(-grow, -grow));
        }
        if (auto imageView = dynamic_cast<ImageView*>(&view)) {
            Rect picture;
            if (auto image = imageView->currentImage())
                picture = imageRectFor(view.contentMode(), {image->width(), image->height()}, local);
            own = unite(own, layer.masksToBounds() ? picture.intersection(local) : picture);
        }
        Rect over;
        if (layer.borderWidth() > 0 || dynamic_cast<ScrollView*>(&view)) over = local;
        if (auto table = dynamic_cast<TableView*>(&view)) {
            Rect lines;
            for (const auto& line : table->separatorLines())
                lines = unite(lines, Rect{line.x0, line.y - 0.5, line.x1 - line.x0, 0.5}.offsetBy(-p.bounds.x(),
                                                                                                 -p.bounds.y()));
            over = unite(over, layer.masksToBounds() ? lines.intersection(local) : lines);
        }

        const std::size_t index = m_entries.size();
        m_entries.emplace_back().view = &view;
        m_entries[index].m = m;
        m_entries[index].own = outward(m, own).intersection(clipOuter);
        m_entries[index].over = outward(m, over).intersection(clipOuter);
        // Only a square background on whole pixels: cairo blends part pixels at the edges of a
        // clipped fill by other steps than an unclipped one's, which may differ in the last bit.
        if (!p.backgroundColor.isClear() && layer.cornerRadius() <= 0) {
            const PixelBox touched = outward(m, local), whole = inward(m, local);
            if (!whole.empty() && whole.x0 == touched.x0 && whole.y0 == touched.y0 && whole.x1 == touched.x1 &&
                whole.y1 == touched.y1)
                m_entries[index].fill = touched.intersection(clipOuter);
        }
        if (!inGroup && !p.backgroundColor.isClear() && p.backgroundColor.a >= 1)
            m_entries[index].opaque = inward(m, solidPart(local, layer.cornerRadius())).intersection(clipInner);
        nodes[&view].presentation = p;
        nodes[&view].entry = index;

        PixelBox childOuter = clipOuter, childInner = clipInner;
        if (layer.masksToBounds()) {
            childOuter = childOuter.intersection(outward(m, local));
            childInner = childInner.intersection(inward(m, solidPart(local, layer.cornerRadius())));
        }
        cairo_matrix_translate(&m, -p.bounds.x(), -p.bounds.y());
        PixelBox tree = m_entries[index].own.unite(m_entries[index].over);
        const bool clips = layer.masksToBounds();
        for (auto& sub : view.subviews()) {
            if (clips && !sub->presentationFrame().insetBy(-40, -40).intersects(p.bounds)) continue;
            const std::size_t child = m_entries.size();
            collect(*sub, m, childOuter, childInner, inGroup);
            if (child < m_entries.size()) tree = tree.unite(m_entries[child].tree);
        }
        m_entries[index].tree = tree;
        m_entries[index].end = m_entries.size();
    }

    void decide(const PixelBox& surface) {
        // Covers, in drawing order, so each view looks only at what is drawn after it.
        std::vector<std::size_t>& covers = m_covers;
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (!m_entries[i].opaque.empty()) covers.push_back(i);
        auto coveredAfter = [&](std::size_t after, const PixelBox& box) {
            if (box.empty()) return true;
            for (auto it = std::upper_bound(covers.begin(), covers.end(), after); it != covers.end(); ++it)
                if (m_entries[*it].opaque.contains(box)) return true;
            return false;
        };
        std::size_t skippedUntil = 0;  // one past the subtree being left out whole
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& e = m_entries[i];
            Node& node = nodes[e.view];
            node.skipOwn = coveredAfter(i, e.own);
            node.skipOver = coveredAfter(e.end - 1, e.over);
            node.skipTree = coveredAfter(e.end - 1, e.tree);
            skippedOwn += node.skipOwn;
            skippedTrees += node.skipTree;
            if (i < skippedUntil) continue;
            if (node.skipTree) {
                skippedUntil = e.end;
                continue;
            }
            if (!node.skipOwn) clipFill(i, covers, node);
            const Layer& layer = e.view->layer();
            if (layer.cornerRadius() <= 0) continue;
            const PresentationState& p = node.presentation;
            const Rect local{0, 0, p.bounds.width(), p.bounds.height()};
            if (!node.skipOwn && !p.backgroundColor.isClear() && !(node.clipsFill && node.fill.empty()))
                shapes.push_back({e.m, local, layer.cornerRadius(), 0, p.backgroundColor});
            if (!node.skipOver && layer.borderWidth() > 0 && !layer.borderColor().isClear())
                shapes.push_back({e.m, local, layer.cornerRadius(), layer.borderWidth(), layer.borderColor()});
        }
        for (std::size_t i : covers)
            if (m_entries[i].opaque.contains(surface)) coversSurface = true;
        if (!coversSurface) clipsClear = leftShowing(surface, covers.begin(), covers, clear);
    }

    // Whole-screen backgrounds lie under others and under rows and bars that together hide them:
    // painting only what the covers drawn after leave showing gives the same pixels for less.
    void clipFill(std::size_t i, const std::vector<std::size_t>& covers, Node& node) {
        const PixelBox& fill = m_entries[i].fill;
        if (fill.empty()) return;
        node.clipsFill = leftShowing(fill, std::upper_bound(covers.begin(), covers.end(), i), covers, node.fill);
        clippedFills += node.clipsFill;
    }

    // What of the box the covers from `first` on leave showing; false when they leave it whole, or
    // cut it into more pieces than clipping to them would save.
    bool leftShowing(const PixelBox& box, std::vector<std::size_t>::const_iterator first,
                     const std::vector<std::size_t>& covers, std::vector<cairo_rectangle_int_t>& showing) const {
        auto rect = [](const PixelBox& b) { return cairo_rectangle_int_t{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0}; };
        cairo_region_t* region = nullptr;
        for (auto it = first; it != covers.end(); ++it) {
            const PixelBox part = m_entries[*it].opaque.intersection(box);
            if (part.empty()) continue;
            if (!region) {
                const cairo_rectangle_int_t whole = rect(box);
                region = cairo_region_create_rectangle(&whole);
            }
            const cairo_rectangle_int_t cut = rect(part);
            cairo_region_subtract_rectangle(region, &cut);
        }
        if (!region) return false;
        const int pieces = cairo_region_num_rectangles(region);
        const bool clips = cairo_region_status(region) == CAIRO_STATUS_SUCCESS && pieces <= kMaxFillPieces;
        if (clips) {
            showing.resize(std::size_t(pieces));
            for (int k = 0; k < pieces; ++k) cairo_region_get_rectangle(region, k, &showing[std::size_t(k)]);
        }
        cairo_region_destroy(region);
        return clips;
    }
    // Rows inset from the sides leave a list's background showing in strips beside and between them:
    // a few hundred pieces still clip for far less than a whole-screen fill.
    static constexpr int kMaxFillPieces = 256;
};

// ---- images drawn scaled ---------------------------------------------------------------------

namespace {

// The view's image drawn at r under the cr's matrix as drawImage draws it, kept for the next
// frames; none when it is drawn unscaled (copied as it is anyway), turned, too big, past what all
// kept ones may take, or cairo fails.
Prescaled scaledImage(Renderer::Caches& caches, const View& view, const std::shared_ptr<Image>& image, cairo_t* cr,
                      const Rect& r) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (!isAxisAligned(m) || m.xx <= 0 || m.yy <= 0 || image->pixelWidth() <= 0 || image->pixelHeight() <= 0)
        return {};
    if (r.width() * m.xx == image->pixelWidth() && r.height() * m.yy == image->pixelHeight()) return {};
    const PixelBox box = outward(m, r);
    if (box.empty() || double(box.x1 - box.x0) * double(box.y1 - box.y0) > Renderer::Caches::kMaxScaledPixels)
        return {};
    auto& kept = caches.scaled[&view];
    const double dx = m.x0 - kept.madeX, dy = m.y0 - kept.madeY;
    if (!kept.surface || kept.image != image || kept.version != view.contentVersion() || kept.rect != r ||
        kept.xx != m.xx || kept.yy != m.yy || !wholePixel(dx) || !wholePixel(dy) || kept.epoch != display::epoch()) {
        if (kept.surface) cairo_surface_destroy(kept.surface);
        kept.surface = nullptr;
        double taken = double(box.x1 - box.x0) * double(box.y1 - box.y0);
        for (const auto& [other, scaled] : caches.scaled)
            if (scaled.surface)
                taken += double(cairo_image_surface_get_width(scaled.surface)) *
                         cairo_image_surface_get_height(scaled.surface);
        if (taken > Renderer::Caches::kScaledPixelBudget) {
            caches.scaled.erase(&view);
            return {};
        }
        kept.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.x1 - box.x0, box.y1 - box.y0);
        cairo_surface_set_device_offset(kept.surface, -box.x0, -box.y0);
        cairo_t* sc = cairo_create(kept.surface);
        cairo_set_antialias(sc, cairo_get_antialias(cr));
        cairo_set_matrix(sc, &m);
        drawImage(sc, *image, r);
        const bool drawn = cairo_status(sc) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(sc);
        if (!drawn || cairo_surface_status(kept.surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(kept.surface);
            caches.scaled.erase(&view);
            return {};
        }
        kept.image = image;
        kept.rect = r;
        kept.xx = m.xx;
        kept.yy = m.yy;
        kept.madeX = m.x0;
        kept.madeY = m.y0;
        kept.version = view.contentVersion();
        kept.epoch = display::epoch();
    }
    kept.used = caches.frame;
    return {kept.surface, int(std::lround(m.x0 - kept.madeX)), int(std::lround(m.y0 - kept.madeY))};
}

}  // namespace

// ---- a frame for a window at half its size -------------------------------------------------
//
// Such a window shows each 2 x 2 block of the frame as one pixel. A kept picture lying on even
// pixels halves to those same pixels, so a sliding screen's picture is halved once and copied
// there by the window each frame: a quarter of the pixels, and none of them copied into the
// frame first and halved again.

struct Renderer::HalfSizeFrame {
    static constexpr int kSlideGrid = 2;
    cairo_surface_t* target = nullptr;
    std::vector<HalfCopy>* left = nullptr;
    bool leaves = false;   // parts of pictures go to the window (the options allow it)
    PixelBox paintedLast;  // the status bar, drawn over the whole tree
};

namespace {

// Even device pixels: rounded down, up.
int evenDown(int v) { return v - (v & 1); }
int evenUp(int v) { return v + (v & 1); }

cairo_region_t* regionOf(const std::vector<cairo_rectangle_int_t>& rects) {
    return cairo_region_create_rectangles(rects.data(), int(rects.size()));
}

std::vector<cairo_rectangle_int_t> rectsOf(const cairo_region_t* region) {
    std::vector<cairo_rectangle_int_t> rects(std::size_t(std::max(0, cairo_region_num_rectangles(region))));
    for (std::size_t i = 0; i < rects.size(); ++i) cairo_region_get_rectangle(region, int(i), &rects[i]);
    return rects;
}

}  // namespace

// What of `rects` (device pixels where the view's kept picture, its first pixel at x0, y0, is to
// be copied) the window can show from the picture halved: whole 2 x 2 blocks inside the clip
// (whole device pixels) that nothing drawn later paints in. Those are listed for the window and
// taken out of `rects`.
static void leaveToWindow(Renderer::HalfSizeFrame& frame, Renderer::Caches::Picture& picture, const Renderer::Plan& plan,
                          const View& view, int x0, int y0, cairo_t* cr, const std::vector<cairo_rectangle_int_t>& clip,
                          std::vector<cairo_rectangle_int_t>& rects) {
    // Only straight onto the frame: a group is blended there later.
    if ((x0 & 1) || (y0 & 1) || cairo_get_group_target(cr) != frame.target || rects.empty()) return;
    const int pw = cairo_image_surface_get_width(picture.surface), ph = cairo_image_surface_get_height(picture.surface);
    cairo_region_t* clipRegion = regionOf(clip);
    cairo_region_t* left = regionOf(rects);
    cairo_region_intersect(left, clipRegion);
    cairo_region_destroy(clipRegion);
    const cairo_rectangle_int_t even{x0, y0, evenDown(pw), evenDown(ph)};
    const cairo_rectangle_int_t surface{0, 0, cairo_image_surface_get_width(frame.target),
                                        cairo_image_surface_get_height(frame.target)};
    cairo_region_intersect_rectangle(left, &even);
    cairo_region_intersect_rectangle(left, &surface);
    std::vector<PixelBox> later = plan.paintedAfter(view);
    if (!frame.paintedLast.empty()) later.push_back(frame.paintedLast);
    for (const PixelBox& b : later) {
        const cairo_rectangle_int_t cut{evenDown(b.x0), evenDown(b.y0), evenUp(b.x1) - evenDown(b.x0),
                                        evenUp(b.y1) - evenDown(b.y0)};
        cairo_region_subtract_rectangle(left, &cut);
    }
    std::vector<cairo_rectangle_int_t> blocks;
    for (const auto& r : rectsOf(left)) {
        const int bx0 = evenUp(r.x), by0 = evenUp(r.y), bx1 = evenDown(r.x + r.width), by1 = evenDown(r.y + r.height);
        if (bx1 > bx0 && by1 > by0) blocks.push_back({bx0, by0, bx1 - bx0, by1 - by0});
    }
    cairo_region_destroy(left);
    if (blocks.empty() || cairo_surface_status(picture.surface) != CAIRO_STATUS_SUCCESS) return;

    const int halfStride = pw / 2 * 4;
    if (!picture.half) {
        picture.half.reset(new (std::nothrow) unsigned char[std::size_t(halfStride) * std::size_t(ph / 2)]);
        if (!picture.half) return;
        cairo_surface_flush(picture.surface);
        halve(cairo_image_surface_get_data(picture.surface), cairo_image_surface_get_stride(picture.surface),
              evenDown(pw), evenDown(ph), picture.half.get(), halfStride);
    }
    cairo_region_t* rest = regionOf(rects);
    for (const auto& b : blocks) {
        frame.left->push_back({picture.half.get() + std::ptrdiff_t((b.y - y0) / 2) * halfStride + (b.x - x0) / 2 * 4,
                               halfStride, b.x, b.y, b.width, b.height});
        cairo_region_subtract_rectangle(rest, &b);
    }
    rects = rectsOf(rest);
    cairo_region_destroy(rest);
}

// ---- renderer ------------------------------------------------------------------------------

Renderer::Renderer(Options options)
    : m_options(options), m_caches(options.reuseDrawn ? std::make_unique<Caches>() : nullptr) {}
Renderer::~Renderer() = default;
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;

double Renderer::scale() const {
    return m_options.scale > 0 ? m_options.scale : Screen::main().scale();
}

std::unique_ptr<Surface> Renderer::render(View& view) {
    view.layoutIfNeeded();
    Size size = view.bounds().size;
    auto surface = std::make_unique<Surface>(int(std::ceil(size.width * scale())), int(std::ceil(size.height * scale())));
    draw(view, *surface);
    return surface;
}

namespace {

// The one colour under the shown part of a see-through view (shown: those device pixels) when it
// is drawn: the background of an opaque ancestor, with the views between painting nothing there
// before it and blending nothing (no group). Drawn on that colour in a picture of its own, the
// view then copies back as what drawing it in place makes.
std::optional<Color> backdropUnder(const View& view, const PixelBox& shown, const Renderer::Plan& plan) {
    if (shown.empty()) return std::nullopt;
    const View* child = &view;
    for (const View* parent = view.superviewPointer(); parent; child = parent, parent = parent->superviewPointer()) {
        const Renderer::Plan::Node* node = plan.find(*parent);
        if (!node) return std::nullopt;
        const PresentationState& q = node->presentation;
        if (q.alpha < 0.999 || !q.transform.isIdentity()) return std::nullopt;
        for (auto& sub : parent->subviews()) {
            if (sub.get() == child) break;
            if (!plan.treeBox(*sub).intersection(shown).empty()) return std::nullopt;
        }
        if (paintsUnderSubviews(*parent)) return std::nullopt;
        if (q.backgroundColor.a >= 1) {
            if (!plan.opaqueBox(*parent).contains(shown)) return std::nullopt;
            return q.backgroundColor;
        }
        if (!q.backgroundColor.isClear() || parent->layer().shadowOpacity() > 0) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

void Renderer::prefetchShapes(const Plan& plan, cairo_t* cr) {
    if (!m_caches) return;
    Caches& caches = *m_caches;
    const double tolerance = cairo_get_tolerance(cr);
    const cairo_antialias_t antialias = cairo_get_antialias(cr);
    std::vector<std::function<void()>> jobs;
    for (const auto& shape : plan.shapes) {
        if (jobs.size() >= Caches::kMaxShapes) break;
        double px = 0, py = 0;
        const auto key = shapeKeyFor(shape.m, shape.local, shape.radius, shape.color, shape.lineWidth, px, py);
        if (!key || caches.shapes.count(*key) || caches.pending.count(*key)) continue;
        auto p = std::make_shared<Caches::Pending>();
        p->key = *key;
        p->rect = shape.local;
        p->tolerance = tolerance;
        p->antialias = antialias;
        caches.pending.emplace(*key, p);
        jobs.push_back([p] {
            if (!p->taken.exchange(true)) p->made.set_value(p->make());
        });
    }
    caches.worker.submit(std::move(jobs));
}

void Renderer::draw(View& view, Surface& surface, std::vector<HalfCopy>* leftToWindow) {
    view.layoutIfNeeded();
    if (leftToWindow) leftToWindow->clear();
    HalfSizeFrame halfSize;
    halfSize.target = surface.cairoSurface();
    halfSize.left = leftToWindow;
    halfSize.leaves = leftToWindow && m_options.leaveToWindow;
    const int slideGrid = leftToWindow ? HalfSizeFrame::kSlideGrid : 1;
    cairo_t* cr = cairo_create(surface.cairoSurface());
    // Curves are flattened to within a quarter of a device pixel (cairo's default is a tenth):
    // the edges look the same and round corners, circles and their borders cost half as much.
    cairo_set_tolerance(cr, 0.25);
    cairo_scale(cr, scale(), scale());
    std::unique_ptr<Plan> plan;
    if (m_options.skipCovered) {
        cairo_matrix_t base;
        cairo_get_matrix(cr, &base);
        const Rect frame = view.presentationFrame();
        cairo_matrix_translate(&base, -frame.x(), -frame.y());
        plan = std::make_unique<Plan>(view, base, PixelBox{0, 0, surface.pixelWidth(), surface.pixelHeight()},
                                      slideGrid);
    }
    // The shapes are made on the worker while the clear and what lies under them are painted.
    if (plan) prefetchShapes(*plan, cr);
    m_lastFrame = {};
    if (plan) {
        m_lastFrame = {int(plan->nodes.size()), plan->skippedOwn, plan->skippedTrees, plan->coversSurface};
        m_lastFrame.clippedFills = plan->clippedFills;
        if (plan->clipsClear && plan->clear.empty()) m_lastFrame.skippedClear = true;
    }
    if (!m_lastFrame.skippedClear) {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        if (plan && plan->clipsClear) {
            for (const auto& r : plan->clear) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
            cairo_clip(cr);
        }
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        setColor(cr, m_options.clearColor);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    if (m_caches) m_caches->picturesDrawn = m_caches->picturesMade = m_caches->picturesMoved = 0;
    auto* window = dynamic_cast<Window*>(&view);
    const bool statusBar = window && m_options.drawStatusBar && statusBarShows(*window);
    if (statusBar) {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        halfSize.paintedLast = outward(m, {0, 0, window->bounds().width(), kStatusBarHeight});
    }
    if (leftToWindow) m_halfSize = &halfSize;
    drawTree(view, cr, plan.get());
    m_halfSize = nullptr;
    if (statusBar) drawStatusBar(*window, cr);
    cairo_destroy(cr);
    if (m_caches) {
        m_lastFrame.keptPictures = m_caches->picturesDrawn;
        m_lastFrame.madePictures = m_caches->picturesMade;
        m_lastFrame.movedPictures = m_caches->picturesMoved;
        m_caches->endFrame();
    }
}

void Renderer::drawTree(View& view, cairo_t* cr) {
    std::unique_ptr<Plan> plan;
    cairo_surface_t* target = cairo_get_target(cr);
    if (m_options.skipCovered && cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
        cairo_matrix_t base;
        cairo_get_matrix(cr, &base);
        const Rect frame = view.presentationFrame();
        cairo_matrix_translate(&base, -frame.x(), -frame.y());
        const PixelBox surface{0, 0, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target)};
        plan = std::make_unique<Plan>(view, base, surface);
        prefetchShapes(*plan, cr);
    }
    drawTree(view, cr, plan.get());
    if (m_caches) m_caches->endFrame();
}

void Renderer::drawTree(View& view, cairo_t* cr, const Plan* plan) {
    cairo_save(cr);
    Rect frame = view.presentationFrame();
    cairo_translate(cr, -frame.x(), -frame.y());
    drawView(view, cr, plan);
    cairo_restore(cr);
}

void Renderer::drawView(View& view, cairo_t* cr, const Plan* plan) {
    if (view.isHidden()) return;
    const Plan::Node* node = plan ? plan->find(view) : nullptr;
    if (node && node->skipTree) return;
    PresentationState p;
    if (node) {
        p = node->presentation;
    } else {
        p = view.presentation();
        cairo_matrix_t parent;
        cairo_get_matrix(cr, &parent);
        snapToPixels(view, p, parent, m_halfSize ? HalfSizeFrame::kSlideGrid : 1);
    }
    if (p.alpha < 0.001) return;
    double w = p.bounds.width(), h = p.bounds.height();
    const Layer& layer = view.layer();

    cairo_save(cr);
    cairo_translate(cr, p.center.x, p.center.y);
    if (!p.transform.isIdentity()) {
        cairo_matrix_t m;
        cairo_matrix_init(&m, p.transform.a, p.transform.b, p.transform.c, p.transform.d, p.transform.tx, p.transform.ty);
        cairo_transform(cr, &m);
    }
    cairo_translate(cr, -p.anchorPoint.x * w, -p.anchorPoint.y * h);
    if (drawKeptPicture(view, p, cr, plan)) {
        cairo_restore(cr);
        return;
    }

    // A translucent view is drawn whole, then blended, so its parts do not show through each other.
    // A bare picture under a round mask (a logo fading in) has no parts: it is blended as drawn.
    const bool maskedPicture = m_roundMask && dynamic_cast<ImageView*>(&view) && view.subviews().empty();
    bool group = p.alpha < 0.999 && !maskedPicture;
    if (group) {
        // The group only needs the view's area (and its shadow), not the whole surface.
        cairo_save(cr);
        double margin = layer.shadowOpacity() > 0
                            ? layer.shadowRadius() + std::max(std::fabs(layer.shadowOffset().width),
                                                              std::fabs(layer.shadowOffset().height))
                            : 0;
        if (layer.masksToBounds() || drawsInside(view, p.bounds)) {
            cairo_rectangle(cr, -margin, -margin, w + 2 * margin, h + 2 * margin);
            cairo_clip(cr);
        }
        cairo_push_group(cr);
    }
    drawBody(view, p, cr, plan, !(node && node->skipOwn), !(node && node->skipOver));
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, p.alpha);
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

bool Renderer::drawKeptPicture(View& view, const PresentationState& p, cairo_t* cr, const Plan* plan) {
    if (!m_caches || !m_options.keepPictures) return false;
    if (!slides(view)) return keepPicture(view, p, cr, plan);
    // A view that began its slide drawn as usual (something in it was changing) ends it so: once
    // that settles midway, a picture would cost a whole drawing of it for the few frames left.
    auto& unpictured = m_caches->slidingUnpictured;
    if (auto it = unpictured.find(&view); it != unpictured.end()) {
        it->second = m_caches->frame;
        return false;
    }
    if (keepPicture(view, p, cr, plan)) return true;
    unpictured[&view] = m_caches->frame;
    return false;
}

bool Renderer::keepPicture(View& view, const PresentationState& p, cairo_t* cr, const Plan* plan) {
    if (m_roundMask) return false;
    const View* parent = view.superviewPointer();
    if (!slides(view) && !(parent && scrolls(*parent))) return false;
    // Only an opaque rectangle on whole pixels, or one on a plain colour: its picture then replaces
    // what lies under it exactly as drawing it there would.
    const Layer& layer = view.layer();
    if (p.alpha < 0.999 || layer.shadowOpacity() > 0) return false;
    const bool seeThrough = p.backgroundColor.a < 1 || layer.cornerRadius() > 0;
    if (seeThrough && !plan) return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const double width = p.bounds.width() * m.xx, height = p.bounds.height() * m.yy;
    if (!isAxisAligned(m) || m.xx <= 0 || m.yy <= 0 || !wholePixel(m.x0) || !wholePixel(m.y0) || width < 1 ||
        height < 1 || width * height > Caches::kMaxPicturePixels)
        return false;
    if (!(layer.masksToBounds() || drawsInside(view, p.bounds)) ||
        !quietInside(view, true))
        return false;

    const auto clip = wholePixelClip(cr);
    if (!clip) return false;

    // The pixels the view covers whole; a part pixel at its right or bottom edge is drawn as usual.
    Caches& caches = *m_caches;
    const int pw = int(std::floor(width + 1e-6)), ph = int(std::floor(height + 1e-6));
    const double x0 = std::round(m.x0), y0 = std::round(m.y0);
    std::optional<Color> backdrop;
    if (seeThrough) {
        PixelBox clipped;
        for (const auto& r : *clip) clipped = clipped.unite({r.x, r.y, r.x + r.width, r.y + r.height});
        backdrop = backdropUnder(view, PixelBox{int(x0), int(y0), int(x0) + pw, int(y0) + ph}.intersection(clipped), *plan);
        if (!backdrop) return false;
    }
    Caches::Picture& picture = caches.pictures[&view];
    // A see-through row is drawn as usual until its list first moves: a screen's first frame
    // (the launch's among them) makes no pictures that only a scroll would use.
    if (backdrop && !slides(view) && !picture.surface &&
        !(picture.seen && (x0 != picture.lastX || y0 != picture.lastY))) {
        picture.seen = true;
        picture.lastX = x0;
        picture.lastY = y0;
        picture.used = caches.frame;
        return false;
    }
    // Drawn elsewhere, a picture may differ from drawing it here by a rounding step on curved
    // edges: it serves while the view moves, and is drawn again once it stays put. A slide that
    // eases out stays on one pixel for a frame or two before its end: drawing the whole screen
    // then would cost the longest frame of the slide, so a sliding view waits for its end (its
    // first frame after is drawn as usual, where it lies).
    const bool moving = x0 != picture.lastX || y0 != picture.lastY || slides(view);
    const bool elsewhere = x0 != picture.madeX || y0 != picture.madeY;
    if (!picture.surface || picture.version != view.contentVersion() || picture.epoch != display::epoch() ||
        picture.backdrop != backdrop ||
        picture.xx != m.xx || picture.yy != m.yy || cairo_image_surface_get_width(picture.surface) != pw ||
        cairo_image_surface_get_height(picture.surface) != ph || (elsewhere && !moving)) {
        // A row of a screen sliding in is drawn as usual till the slide ends: a picture of it
        // made now (the whole row, mostly off screen) cost that frame more than drawing the row
        // in every frame of the slide.
        if (!slides(view) && insideSlidingView(view)) return false;
        if (picture.surface) cairo_surface_destroy(picture.surface);
        picture.half.reset();
        // Drawn as the frame is (the same format, the frame's own device coordinates), it is what
        // drawing the view here makes, to the bit.
        picture.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        cairo_surface_set_device_offset(picture.surface, -x0, -y0);
        cairo_t* pc = cairo_create(picture.surface);
        cairo_set_tolerance(pc, cairo_get_tolerance(cr));
        cairo_set_antialias(pc, cairo_get_antialias(cr));
        if (backdrop) {
            setColor(pc, *backdrop);
            cairo_set_operator(pc, CAIRO_OPERATOR_SOURCE);
            cairo_paint(pc);
            cairo_set_operator(pc, CAIRO_OPERATOR_OVER);
        }
        cairo_set_matrix(pc, &m);
        drawBody(view, p, pc, nullptr, true, true);
        const bool drawn = cairo_status(pc) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(pc);
        if (!drawn || cairo_surface_status(picture.surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(picture.surface);
            caches.pictures.erase(&view);
            return false;
        }
        picture.version = view.contentVersion();
        picture.epoch = display::epoch();
        picture.backdrop = backdrop;
        picture.xx = m.xx;
        picture.yy = m.yy;
        picture.madeX = x0;
        picture.madeY = y0;
        ++caches.picturesMade;
    }
    picture.used = caches.frame;
    picture.lastX = x0;
    picture.lastY = y0;
    ++caches.picturesDrawn;
    if (x0 != picture.madeX || y0 != picture.madeY) ++caches.picturesMoved;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // Its own pixels start at madeX, madeY of the coordinates it was drawn in.
    cairo_set_source_surface(cr, picture.surface, x0 - picture.madeX, y0 - picture.madeY);
    // Opaque throughout and clipped to whole pixels: replacing the pixels is what drawing it gives.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Only where the opaque views drawn after it leave it showing (a screen sliding out under
    // the one sliding in): they replace the rest.
    std::vector<cairo_rectangle_int_t> rects;
    const PixelBox box{int(x0), int(y0), int(x0) + pw, int(y0) + ph};
    if (!(plan && plan->showingAfter(view, box, rects))) rects = {{int(x0), int(y0), pw, ph}};
    if (m_halfSize && m_halfSize->leaves && plan && slides(view))
        leaveToWindow(*m_halfSize, picture, *plan, view, int(x0), int(y0), cr, *clip, rects);
    for (const auto& r : rects) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_fill(cr);
    cairo_restore(cr);
    if (pw < width - 1e-6 || ph < height - 1e-6) {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        const double right = std::ceil(width - 1e-6), bottom = std::ceil(height - 1e-6);
        cairo_rectangle(cr, x0 + pw, y0, right - pw, bottom);
        cairo_rectangle(cr, x0, y0 + ph, pw, bottom - ph);
        cairo_clip(cr);
        cairo_set_matrix(cr, &m);
        drawBody(view, p, cr, nullptr, true, true);
        cairo_restore(cr);
    }
    return true;
}

void Renderer::drawBody(View& view, const PresentationState& p, cairo_t* cr, const Plan* plan, bool paint,
                        bool paintOver) {
    const double w = p.bounds.width(), h = p.bounds.height();
    const Layer& layer = view.layer();
    Rect local{0, 0, w, h};
    if (paint) drawShadow(cr, layer, local);
    if (paint && !p.backgroundColor.isClear()) {
        const Plan::Node* node = plan ? plan->find(view) : nullptr;
        if (node && node->clipsFill) {
            if (!node->fill.empty()) {
                cairo_save(cr);
                cairo_matrix_t m;
                cairo_get_matrix(cr, &m);
                cairo_identity_matrix(cr);
                for (const auto& r : node->fill) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
                cairo_set_matrix(cr, &m);
                cairo_clip(cr);
                drawRoundedShape(cr, m_caches.get(), local, layer.cornerRadius(), p.backgroundColor);
                cairo_restore(cr);
            }
        } else {
            drawRoundedShape(cr, m_caches.get(), local, layer.cornerRadius(), p.backgroundColor);
        }
    }
    cairo_save(cr);
    // A round plain view holding only pictures (a logo in a disc) masks them with its shape's
    // kept coverage instead of clipping to the curve.
    RoundMask roundMask;
    if (layer.masksToBounds() && layer.cornerRadius() > 0 && holdsOnlyPlainPictures(view))
        roundMask.sprite = roundedShapeSprite(cr, m_caches.get(), local, layer.cornerRadius(), Color::white(), 0,
                                              roundMask.x, roundMask.y, true);
    if (layer.masksToBounds()) {
        if (roundMask.sprite) cairo_rectangle(cr, 0, 0, w, h);
        else roundedRect(cr, local, layer.cornerRadius());
        cairo_clip(cr);
    }

    if (paint) {
        if (auto cell = dynamic_cast<TableViewCell*>(&view); cell && cell->showsSelectionBackground()) {
            cairo_rectangle(cr, 0, 0, w, h);
            cairo_set_source_rgb(cr, 217 / 255.0, 217 / 255.0, 217 / 255.0);
            cairo_fill(cr);
        }
        if (auto imageView = dynamic_cast<ImageView*>(&view)) {
            if (auto image = imageView->currentImage()) {
                const Rect at = imageRectFor(view.contentMode(), {image->width(), image->height()}, local);
                Prescaled prescaled;
                if (m_caches) prescaled = scaledImage(*m_caches, view, image, cr, at);
                drawImage(cr, *image, at, m_roundMask && p.alpha < 0.999 ? p.alpha : 1, false, m_roundMask,
                          prescaled.surface ? &prescaled : nullptr);
            }
        } else if (auto label = dynamic_cast<Label*>(&view)) {
            drawText(cr, *label, local, m_caches.get());
        } else if (auto button = dynamic_cast<Button*>(&view)) {
            if (auto background = button->currentBackgroundImage())
                drawImage(cr, *background, local, 1, button->isHighlighted() && button->adjustsImageWhenHighlighted());
        } else if (auto spinner = dynamic_cast<ActivityIndicator*>(&view)) {
            drawSpinner(cr, *spinner, local);
        }
        view.drawContent(cr);
    }

    // Subviews, in the bounds' coordinates (a scroll view's offset moves them).
    cairo_save(cr);
    cairo_translate(cr, -p.bounds.x(), -p.bounds.y());
    Rect visible = p.bounds;
    bool clips = layer.masksToBounds();
    auto subviews = view.subviews();
    const RoundMask* saved = m_roundMask;
    if (roundMask.sprite) m_roundMask = &roundMask;
    for (auto& sub : subviews) {
        if (clips && !sub->presentationFrame().insetBy(-40, -40).intersects(visible)) continue;
        drawView(*sub, cr, plan);
    }
    m_roundMask = saved;
    if (roundMask.sprite) cairo_surface_destroy(roundMask.sprite);
    if (auto table = dynamic_cast<TableView*>(&view); table && paintOver) {
        setColor(cr, table->separatorColor());
        cairo_set_line_width(cr, 0.5);
        for (auto& line : table->separatorLines()) {
            cairo_move_to(cr, line.x0, line.y - 0.25);
            cairo_line_to(cr, line.x1, line.y - 0.25);
        }
        cairo_stroke(cr);
    }
    if (auto scroll = dynamic_cast<ScrollView*>(&view); scroll && paintOver) drawScrollIndicator(cr, *scroll, p.bounds);
    cairo_restore(cr);
    cairo_restore(cr);  // the view's own clip

    if (paintOver && layer.borderWidth() > 0 && !layer.borderColor().isClear())
        drawRoundedShape(cr, m_caches.get(), local, layer.cornerRadius(), layer.borderColor(), layer.borderWidth());

}

bool Renderer::statusBarShows(Window& window) {
    auto controller = window.statusBarController();
    return !(controller && controller->prefersStatusBarHidden());
}

void Renderer::drawStatusBar(Window& window, cairo_t* cr) {
    auto controller = window.statusBarController();
    bool light = controller && controller->preferredStatusBarStyle() == StatusBarStyle::LightContent;
    Color ink = light ? Color::white() : Color::black();
    double width = window.bounds().width();

    // A fixed time, as on a phone's marketing shots: frames stay the same from minute to
    // minute, and an idle window never wakes to redraw it.
    Label clock({0, 0, width, kStatusBarHeight});
    clock.setText("9:41");
    clock.setFont(Font::boldSystem(12));
    clock.setTextColor(ink);
    clock.setTextAlignment(TextAlignment::Center);
    drawText(cr, clock, {0, 0, width, kStatusBarHeight}, m_caches.get());

    // Signal dots on the left, the battery on the right.
    setColor(cr, ink);
    for (int i = 0; i < 5; ++i) {
        cairo_arc(cr, 8 + i * 7, 10, 2.8, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    Rect battery{width - 32, 6, 24, 9};
    roundedRect(cr, battery, 2);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_rectangle(cr, battery.maxX() + 1, 9, 1.5, 3);
    cairo_fill(cr);
    cairo_rectangle(cr, battery.x() + 2, battery.y() + 2, battery.width() - 4, battery.height() - 4);
    cairo_fill(cr);
}

void halve(const unsigned char* source, int sourceStride, int width, int height, unsigned char* target,
           int targetStride) {
    const int w = width / 2, h = height / 2;
    // Two channels at a time in 16-bit lanes: four bytes and the rounding stay under 1023.
    constexpr std::uint32_t kLanes = 0x00FF00FF, kHalf = 0x00020002;
    for (int y = 0; y < h; ++y) {
        auto a = reinterpret_cast<const std::uint32_t*>(source + std::ptrdiff_t(2 * y) * sourceStride);
        auto b = reinterpret_cast<const std::uint32_t*>(source + std::ptrdiff_t(2 * y + 1) * sourceStride);
        auto out = reinterpret_cast<std::uint32_t*>(target + std::ptrdiff_t(y) * targetStride);
        int x = 0;
#if defined(__SSE2__)
        // Four target pixels a step, every channel in a 16-bit lane: the same sums and rounding.
        const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(2);
        for (; x + 4 <= w; x += 4) {
            const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * x));
            const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * x + 4));
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * x));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * x + 4));
            // Columns 0,1 | 2,3 | 4,5 | 6,7 of both rows summed, one pair of columns a register.
            const __m128i c01 = _mm_add_epi16(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(b0, zero));
            const __m128i c23 = _mm_add_epi16(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(b0, zero));
            const __m128i c45 = _mm_add_epi16(_mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(b1, zero));
            const __m128i c67 = _mm_add_epi16(_mm_unpackhi_epi8(a1, zero), _mm_unpackhi_epi8(b1, zero));
            const __m128i p01 = _mm_add_epi16(_mm_unpacklo_epi64(c01, c23), _mm_unpackhi_epi64(c01, c23));
            const __m128i p23 = _mm_add_epi16(_mm_unpacklo_epi64(c45, c67), _mm_unpackhi_epi64(c45, c67));
            const __m128i q01 = _mm_srli_epi16(_mm_add_epi16(p01, half), 2);
            const __m128i q23 = _mm_srli_epi16(_mm_add_epi16(p23, half), 2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(q01, q23));
        }
#endif
        for (; x < w; ++x) {
            const std::uint32_t p = a[2 * x], q = a[2 * x + 1], r = b[2 * x], t = b[2 * x + 1];
            const std::uint32_t low = (p & kLanes) + (q & kLanes) + (r & kLanes) + (t & kLanes) + kHalf;
            const std::uint32_t high =
                ((p >> 8) & kLanes) + ((q >> 8) & kLanes) + ((r >> 8) & kLanes) + ((t >> 8) & kLanes) + kHalf;
            out[x] = ((low >> 2) & kLanes) | (((high >> 2) & kLanes) << 8);
        }
    }
}

Rect textInk(const Label& label, double scale) {
    const Rect bounds{0, 0, label.bounds().width(), label.bounds().height()};
    if (label.text().empty() || bounds.width() <= 0) return {};
    if (scale <= 0) scale = Screen::main().scale();
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, scale, scale);
    double textWidth = 0, textHeight = 0;
    PangoLayout* layout = layOutText(cr, label, bounds, nullptr, textWidth, textHeight);
    const Point origin = textOrigin(layout, label, bounds, textWidth, textHeight);
    PangoRectangle ink;
    pango_layout_get_extents(layout, &ink, nullptr);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    return {origin.x + double(ink.x) / PANGO_SCALE, origin.y + double(ink.y) / PANGO_SCALE,
            double(ink.width) / PANGO_SCALE, double(ink.height) / PANGO_SCALE};
}

bool writeScreenshot(View& view, const std::filesystem::path& path, Options options) {
    Renderer renderer(options);
    auto surface = renderer.render(view);
    return surface->writePNG(path);
}

}  // namespace render
