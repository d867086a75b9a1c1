#include "render/Renderer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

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

// ---- drawing helpers -----------------------------------------------------------------------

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

void drawImage(cairo_t* cr, const Image& image, const Rect& r, double alpha = 1, bool darken = false) {
    if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0 || r.width() <= 0 || r.height() <= 0) return;
    cairo_surface_t* source = cairo_image_surface_create_for_data(const_cast<unsigned char*>(image.data()),
                                                                  CAIRO_FORMAT_ARGB32, image.pixelWidth(),
                                                                  image.pixelHeight(), image.stride());
    cairo_save(cr);
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr);
    cairo_translate(cr, r.x(), r.y());
    cairo_scale(cr, r.width() / image.pixelWidth(), r.height() / image.pixelHeight());
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    if (alpha < 1) cairo_paint_with_alpha(cr, alpha);
    else cairo_paint(cr);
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

void drawText(cairo_t* cr, const Label& label, const Rect& bounds) {
    if (label.text().empty() || bounds.width() <= 0) return;
    PangoContext* context = pango_cairo_create_context(cr);
    setUpTextContext(context);
    PangoLayout* layout = createTextLayout(context, label.text(), label.font(), bounds.width(), bounds.height(),
                                           label.numberOfLines(), label.lineBreakMode(), label.textAlignment());
    // Lines that do not fit in the label are left out, the last one shown ending in an ellipsis.
    if (label.numberOfLines() != 1) {
        int lines = label.numberOfLines();
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        if (double(logical.height) / PANGO_SCALE > bounds.height() + 0.5) {
            double lineHeight = label.font().lineHeight();
            int fit = std::max(1, int(std::floor((bounds.height() + 0.5) / std::max(1.0, lineHeight))));
            if (lines == 0 || fit < lines) lines = fit;
            pango_layout_set_height(layout, -lines);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        }
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double textHeight = double(logical.height) / PANGO_SCALE;
    double y = bounds.y() + (bounds.height() - textHeight) / 2;
    double x = bounds.x();
    if (pango_layout_get_width(layout) < 0) {
        // A single unwrapped line is placed by the label's alignment itself.
        double textWidth = double(logical.width) / PANGO_SCALE;
        if (label.textAlignment() == TextAlignment::Center) x += (bounds.width() - textWidth) / 2;
        else if (label.textAlignment() == TextAlignment::Right) x += bounds.width() - textWidth;
    }
    cairo_save(cr);
    cairo_rectangle(cr, bounds.x(), bounds.y(), bounds.width(), bounds.height());
    cairo_clip(cr);
    setColor(cr, label.textColor());
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
    g_object_unref(context);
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

// Whether every subview (at any depth) stays inside the view's bounds, untransformed.
bool subviewsInside(const View& view) {
    Rect b{0, 0, view.bounds().width(), view.bounds().height()};
    for (auto& sub : view.subviews()) {
        if (sub->isHidden()) continue;
        if (!sub->transform().isIdentity() || sub->layer().shadowOpacity() > 0) return false;
        Rect f = sub->presentationFrame().offsetBy(-view.bounds().x(), -view.bounds().y());
        if (f.minX() < b.minX() || f.minY() < b.minY() || f.maxX() > b.maxX() || f.maxY() > b.maxY()) return false;
        if (!sub->clipsToBounds() && !subviewsInside(*sub)) return false;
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

// ---- renderer ------------------------------------------------------------------------------

Renderer::Renderer(Options options) : m_options(options) {}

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

void Renderer::draw(View& view, Surface& surface) {
    view.layoutIfNeeded();
    cairo_t* cr = cairo_create(surface.cairoSurface());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    setColor(cr, m_options.clearColor);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_scale(cr, scale(), scale());
    drawTree(view, cr);
    if (auto window = dynamic_cast<Window*>(&view); window && m_options.drawStatusBar) drawStatusBar(*window, cr);
    cairo_destroy(cr);
}

void Renderer::drawTree(View& view, cairo_t* cr) {
    cairo_save(cr);
    Rect frame = view.presentationFrame();
    cairo_translate(cr, -frame.x(), -frame.y());
    drawView(view, cr);
    cairo_restore(cr);
}

void Renderer::drawView(View& view, cairo_t* cr) {
    if (view.isHidden()) return;
    PresentationState p = view.presentation();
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

    // A translucent view is drawn whole, then blended, so its parts do not show through each other.
    bool group = p.alpha < 0.999;
    if (group) {
        // The group only needs the view's area (and its shadow), not the whole surface.
        cairo_save(cr);
        double margin = layer.shadowOpacity() > 0
                            ? layer.shadowRadius() + std::max(std::fabs(layer.shadowOffset().width),
                                                              std::fabs(layer.shadowOffset().height))
                            : 0;
        if (layer.masksToBounds() || subviewsInside(view)) {
            cairo_rectangle(cr, -margin, -margin, w + 2 * margin, h + 2 * margin);
            cairo_clip(cr);
        }
        cairo_push_group(cr);
    }

    Rect local{0, 0, w, h};
    drawShadow(cr, layer, local);
    if (!p.backgroundColor.isClear()) {
        roundedRect(cr, local, layer.cornerRadius());
        setColor(cr, p.backgroundColor);
        cairo_fill(cr);
    }
    cairo_save(cr);
    if (layer.masksToBounds()) {
        roundedRect(cr, local, layer.cornerRadius());
        cairo_clip(cr);
    }

    if (auto cell = dynamic_cast<TableViewCell*>(&view); cell && cell->showsSelectionBackground()) {
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_set_source_rgb(cr, 217 / 255.0, 217 / 255.0, 217 / 255.0);
        cairo_fill(cr);
    }
    if (auto imageView = dynamic_cast<ImageView*>(&view)) {
        if (auto image = imageView->currentImage())
            drawImage(cr, *image, imageRectFor(view.contentMode(), {image->width(), image->height()}, local));
    } else if (auto label = dynamic_cast<Label*>(&view)) {
        drawText(cr, *label, local);
    } else if (auto button = dynamic_cast<Button*>(&view)) {
        if (auto background = button->currentBackgroundImage())
            drawImage(cr, *background, local, 1, button->isHighlighted() && button->adjustsImageWhenHighlighted());
    } else if (auto spinner = dynamic_cast<ActivityIndicator*>(&view)) {
        drawSpinner(cr, *spinner, local);
    }
    view.drawContent(cr);

    // Subviews, in the bounds' coordinates (a scroll view's offset moves them).
    cairo_save(cr);
    cairo_translate(cr, -p.bounds.x(), -p.bounds.y());
    Rect visible = p.bounds;
    bool clips = layer.masksToBounds();
    auto subviews = view.subviews();
    for (auto& sub : subviews) {
        if (clips && !sub->presentationFrame().insetBy(-40, -40).intersects(visible)) continue;
        drawView(*sub, cr);
    }
    if (auto table = dynamic_cast<TableView*>(&view)) {
        setColor(cr, table->separatorColor());
        cairo_set_line_width(cr, 0.5);
        for (auto& line : table->separatorLines()) {
            cairo_move_to(cr, line.x0, line.y - 0.25);
            cairo_line_to(cr, line.x1, line.y - 0.25);
        }
        cairo_stroke(cr);
    }
    if (auto scroll = dynamic_cast<ScrollView*>(&view)) drawScrollIndicator(cr, *scroll, p.bounds);
    cairo_restore(cr);
    cairo_restore(cr);  // the view's own clip

    if (layer.borderWidth() > 0 && !layer.borderColor().isClear()) {
        double bw = layer.borderWidth();
        roundedRect(cr, local.insetBy(bw / 2, bw / 2), std::max(0.0, layer.cornerRadius() - bw / 2));
        cairo_set_line_width(cr, bw);
        setColor(cr, layer.borderColor());
        cairo_stroke(cr);
    }

    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, p.alpha);
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

void Renderer::drawStatusBar(Window& window, cairo_t* cr) {
    auto controller = window.statusBarController();
    if (controller && controller->prefersStatusBarHidden()) return;
    bool light = controller && controller->preferredStatusBarStyle() == StatusBarStyle::LightContent;
    Color ink = light ? Color::white() : Color::black();
    double width = window.bounds().width();

    Label clock({0, 0, width, 20});
    clock.setText("9:41");
    clock.setFont(Font::boldSystem(12));
    clock.setTextColor(ink);
    clock.setTextAlignment(TextAlignment::Center);
    drawText(cr, clock, {0, 0, width, 20});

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

bool writeScreenshot(View& view, const std::filesystem::path& path, Options options) {
    Renderer renderer(options);
    auto surface = renderer.render(view);
    return surface->writePNG(path);
}

}  // namespace render
