#pragma once
// Draws a view tree with cairo and pango at a scale (the screen's by default): backgrounds,
// corner radii, borders, clipping, shadows, alpha, transforms, images, text and the built-in
// kinds, all at their presentation values at the main loop's current time.
#include <filesystem>
#include <memory>
#include <vector>

#include "ui/Label.h"
#include "ui/View.h"
#include "ui/Window.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace render {

struct RoundMask;

struct Options {
    double scale = 0;            // 0: the main screen's scale
    bool drawStatusBar = true;   // a window's status bar (a fixed 9:41, signal, battery), unless hidden
    ui::Color clearColor = ui::Color::black();  // behind the tree
    // Leaves out what an opaque view drawn later covers whole, to the pixel (the clear too,
    // under an opaque screen): the same pixels for less work. Off draws everything (tests).
    bool skipCovered = true;
    // Keeps rounded shapes and laid-out text for the next frames (the same pixels to within
    // antialiasing rounding). Off draws each afresh (tests).
    bool reuseDrawn = true;
    // Keeps a picture of a sliding screen and of a scrolled table's rows while they stay the
    // same, and copies it where they move (the same pixels: they are moved to whole pixels either
    // way). Needs reuseDrawn; off draws them afresh (tests).
    bool keepPictures = true;
    // A frame drawn for a window that shows it at half size may leave parts of kept pictures to
    // the window (draw's `leftToWindow`). Off draws them into the frame as usual (tests).
    bool leaveToWindow = true;
};

// Part of a frame left to a window showing the frame at exactly half size (each shown pixel the
// rounded mean of a 2 x 2 block): the device pixels [x, x + width) x [y, y + height), all even,
// show a kept picture there, already halved. The frame's own pixels there are left as they were.
struct HalfCopy {
    const unsigned char* pixels = nullptr;  // the halved picture's pixel for device pixel (x, y)
    int stride = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// An ARGB32 cairo image surface that the renderer draws into.
class Surface {
public:
    Surface(int pixelWidth, int pixelHeight);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    cairo_surface_t* cairoSurface() const { return m_surface; }
    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    int stride() const;
    const unsigned char* data() const;  // flushed
    // PNG file; false (logged) when it cannot be written.
    bool writePNG(const std::filesystem::path& path) const;
    // How many pixels differ from the first one (tests: "it drew something").
    std::size_t countPixelsUnlike(std::uint32_t argb) const;
    std::uint32_t pixel(int x, int y) const;

private:
    cairo_surface_t* m_surface;
    int m_width;
    int m_height;
};

class Renderer {
public:
    explicit Renderer(Options options = {});
    ~Renderer();
    Renderer(Renderer&&) noexcept;
    Renderer& operator=(Renderer&&) noexcept;

    // Lays the tree out where needed, then draws the view and its subviews with the view's
    // bounds at the surface's origin. Given `leftToWindow`, the frame is for a window that shows
    // it at half size: sliding views move by two device pixels (one shown pixel), and the parts
    // of their kept pictures that nothing drawn later paints over are listed there instead of
    // copied into the frame (valid until the next draw).
    void draw(ui::View& view, Surface& surface, std::vector<HalfCopy>* leftToWindow = nullptr);
    // A surface the size of the view at the scale, drawn.
    std::unique_ptr<Surface> render(ui::View& view);
    // Draws into a cairo context already scaled to points.
    void drawTree(ui::View& view, cairo_t* cr);

    double scale() const;
    const Options& options() const { return m_options; }

    // What the last draw() left out as covered.
    struct FrameStats {
        int views = 0;        // views in the frame (hidden and transparent ones not counted)
        int skippedOwn = 0;   // whose own painting was left out
        int skippedTrees = 0; // left out with all their subviews
        bool skippedClear = false;
        int keptPictures = 0;  // subtrees copied from kept pictures
        int madePictures = 0;  // of those, drawn afresh for this frame
        // Of those, copied away from where they were drawn: one more frame, once nothing moves,
        // draws them where they are (to the bit as drawing them there).
        int movedPictures = 0;
        int clippedFills = 0;  // backgrounds painted only where later opaque views leave them showing
    };
    const FrameStats& lastFrame() const { return m_lastFrame; }

    struct Plan;
    struct Caches;
    struct HalfSizeFrame;

private:
    void drawTree(ui::View& view, cairo_t* cr, const Plan* plan);
    void drawView(ui::View& view, cairo_t* cr, const Plan* plan);
    // The view's painting and its subviews, at its origin (its transform and alpha applied).
    void drawBody(ui::View& view, const ui::PresentationState& p, cairo_t* cr, const Plan* plan, bool paint,
                  bool paintOver);
    // Copies the kept picture of a sliding view or a scrolled row (drawn first when it has none
    // that is still good); false when the view does not qualify. A see-through one qualifies on a
    // plain colour the plan shows lies under it.
    bool drawKeptPicture(ui::View& view, const ui::PresentationState& p, cairo_t* cr, const Plan* plan);
    bool keepPicture(ui::View& view, const ui::PresentationState& p, cairo_t* cr, const Plan* plan);
    static bool statusBarShows(ui::Window& window);
    void drawStatusBar(ui::Window& window, cairo_t* cr);  // when it shows, over everything
    static constexpr double kStatusBarHeight = 20;
    // Has the rounded shapes the plan will paint, and no picture is kept of, made on the worker.
    void prefetchShapes(const Plan& plan, cairo_t* cr);
    Options m_options;
    FrameStats m_lastFrame;
    // What the frames before drew and this one may reuse: rounded shapes, text laid out.
    std::unique_ptr<Caches> m_caches;
    // Where the pictures being drawn are masked to their holder's round outline.
    const RoundMask* m_roundMask = nullptr;
    // While a frame for a half-size window is drawn: how sliding views snap, and what of their
    // pictures may be left to the window.
    HalfSizeFrame* m_halfSize = nullptr;
};

// An ARGB32 picture of width x height halved: each pixel the rounded mean of a 2 x 2 block.
void halve(const unsigned char* source, int sourceStride, int width, int height, unsigned char* target,
           int targetStride);

// Where the label's text leaves ink as a frame draws it at the scale (0: the screen's), in the
// label's own coordinates and before the label's clip: ink outside its bounds is cut off.
ui::Rect textInk(const ui::Label& label, double scale = 0);

// Draws the view at the screen's scale and writes it as a PNG.
bool writeScreenshot(ui::View& view, const std::filesystem::path& path, Options options = {});

}  // namespace render
