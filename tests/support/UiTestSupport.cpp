/*
 * Drives the view layer in tests without a real clock or input device. resetUi clears alerts,
 * application state, animations and pending display work, then selects a device profile; UiSession
 * runs it at both ends of a test. Touches go through the window's sendTouch followed by a drain of
 * the main run loop, so posted handlers run before a helper returns. Time moves only through
 * advance. One depth-first walk in findView backs every view query, and two render-based helpers
 * compare drawings pixel by pixel.
 */
#include "support/UiTestSupport.h"

#include <algorithm>

#include "render/Renderer.h"

#include <cairo.h>

namespace testsupport {

void resetUi(const std::string& device) {
    ui::AlertView::dismissAll();
    ui::Application::shared().reset();
    ui::detail::resetAnimations();
    ui::Device::current().selectProfile(device);
    ui::display::clearNeedsDisplay();
}

UiSession::UiSession(const std::string& device) {
    resetUi(device);
}

UiSession::~UiSession() {
    // The reset on the way out uses the default profile, not the one given to the constructor.
    resetUi();
}

std::shared_ptr<ui::Window> showInWindow(const std::shared_ptr<ui::ViewController>& root) {
    auto window = ui::Window::create(ui::Screen::main().bounds());
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // The drain runs work posted while the window became key. Layout comes after it, so the
    // returned window's views have their frames.
    foundation::RunLoop::main().drain();
    window->layoutIfNeeded();
    return window;
}

void advance(double seconds) {
    foundation::RunLoop::main().advance(seconds);
}

void settle(double seconds) {
    advance(seconds);
}

bool isOnScreen(const ui::View& view) {
    const ui::View* top = nullptr;
    // Walks up the superview chain to the root. Any hidden or near-transparent ancestor (alpha
    // below 0.01) hides the view, and the root must be a Window.
    for (const ui::View* v = &view; v; v = v->superviewPointer()) {
        if (v->isHidden() || v->alpha() < 0.01) return false;
        top = v;
    }
    auto window = dynamic_cast<const ui::Window*>(top);
    if (!window) return false;
    // A null target converts to window coordinates. A view wholly outside the window's bounds
    // counts as off screen.
    ui::Rect inWindow = view.convertRectTo(view.bounds(), nullptr);
    return inWindow.intersects(window->bounds());
}

bool tap(const std::shared_ptr<ui::View>& view) {
    if (!view || !isOnScreen(*view)) return false;
    auto window = view->window();
    // Layout is forced before hit testing so the frames used to pick the point are current.
    window->layoutIfNeeded();
    ui::Rect inWindow = view->convertRectTo(view->bounds(), nullptr).intersection(window->bounds());
    ui::Point point = inWindow.center();
    auto hit = window->hitTest(point);
    // The hit view must be the view itself or inside it. A sibling lying on top makes the tap fail
    // without sending any touch.
    if (!hit || !hit->isDescendantOf(*view)) return false;
    tapAt(*window, point);
    return true;
}

void tapAt(ui::Window& window, ui::Point point) {
    window.sendTouch(ui::TouchPhase::Began, point);
    window.sendTouch(ui::TouchPhase::Ended, point);
    foundation::RunLoop::main().drain();
}

void drag(ui::Window& window, ui::Point from, ui::Point to, double duration, int steps) {
    // A step count below 1 becomes 1, so the duration is never divided by zero. For example, with
    // duration 0.1, 6 steps and a stroke from (0,0) to (120,0), each step moves the clock about
    // 0.0167 s and the finger 20 points.
    steps = std::max(1, steps);
    window.sendTouch(ui::TouchPhase::Began, from);
    for (int i = 1; i <= steps; ++i) {
        advance(duration / steps);
        double t = double(i) / steps;
        window.sendTouch(ui::TouchPhase::Moved, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    window.sendTouch(ui::TouchPhase::Ended, to);
    foundation::RunLoop::main().drain();
}

bool swipe(const std::shared_ptr<ui::View>& view, Direction direction, double distance) {
    if (!view || !isOnScreen(*view)) return false;
    auto window = view->window();
    ui::Point c = view->convertRectTo(view->bounds(), nullptr).intersection(window->bounds()).center();
    ui::Point from = c, to = c;
    switch (direction) {
    // The stroke is centred on the view. Left with distance 120 starts 60 points right of the
    // centre and ends 60 points left of it.
    case Direction::Left: from.x += distance / 2; to.x -= distance / 2; break;
    case Direction::Right: from.x -= distance / 2; to.x += distance / 2; break;
    case Direction::Up: from.y += distance / 2; to.y -= distance / 2; break;
    case Direction::Down: from.y -= distance / 2; to.y += distance / 2; break;
    }
    drag(*window, from, to, 0.1, 6);
    return true;
}

std::shared_ptr<ui::View> findView(ui::View& root, const std::function<bool(ui::View&)>& predicate, bool visibleOnly) {
    std::shared_ptr<ui::View> found;
    std::function<void(ui::View&)> walk = [&](ui::View& v) {
        // A hidden or near-transparent view ends the walk for its whole subtree.
        if (visibleOnly && (v.isHidden() || v.alpha() < 0.01)) return;
        // Later matches replace earlier ones. The predicate sees every view visited, which
        // viewsOfType and visibleTexts use to collect results as a side effect.
        if (predicate(v)) found = v.shared_from_this();
        // The subviews are copied first, so a predicate that changes the hierarchy does not break
        // the iteration.
        for (auto& sub : std::vector<std::shared_ptr<ui::View>>(v.subviews())) walk(*sub);
    };
    walk(root);
    return found;
}

std::shared_ptr<ui::Label> labelWithText(ui::View& root, const std::string& text) {
    return std::dynamic_pointer_cast<ui::Label>(findView(root, [&](ui::View& v) {
        auto label = dynamic_cast<ui::Label*>(&v);
        return label && label->text() == text;
    }));
}

std::shared_ptr<ui::Button> buttonWithTitle(ui::View& root, const std::string& title) {
    return std::dynamic_pointer_cast<ui::Button>(findView(root, [&](ui::View& v) {
        auto button = dynamic_cast<ui::Button*>(&v);
        return button && button->currentTitle() == title;
    }));
}

std::vector<std::string> visibleTexts(ui::View& root) {
    std::vector<std::string> texts;
    findView(root, [&](ui::View& v) {
        if (auto label = dynamic_cast<ui::Label*>(&v); label && !label->text().empty()) texts.push_back(label->text());
        // This always returns false, because the walk only visits labels, in drawing order, and
        // skips empty texts.
        return false;
    });
    return texts;
}

std::shared_ptr<ui::Object> outletObject(ui::NibOwner& owner, const std::string& name) {
    for (auto& o : owner.outlets())
        if (o.name == name && o.get) return o.get();
    return nullptr;
}

bool pressAlertButton(const std::string& title) {
    auto alerts = ui::AlertView::visibleAlerts();
    // Alerts are tried from the last in the list to the first. Only the first alert that has a
    // button with that title gets pressed.
    for (auto it = alerts.rbegin(); it != alerts.rend(); ++it)
        if ((*it)->pressButtonWithTitle(title)) return true;
    return false;
}

std::filesystem::path artifactPath(const std::string& name) {
    return std::filesystem::path(MZ_BINARY_DIR) / "artifacts" / (name + ".png");
}

bool saveScreenshot(ui::View& view, const std::string& name) {
    return render::writeScreenshot(view, artifactPath(name));
}

std::size_t pixelsShownBy(ui::View& root, ui::View& part) {
    render::Renderer renderer;
    const auto with = renderer.render(root);
    const bool wasHidden = part.isHidden();
    // The part is hidden only for the second drawing, and its own hidden state is put back
    // afterwards. A part that was already hidden therefore yields two equal drawings and a count
    // of 0.
    part.setHidden(true);
    const auto without = renderer.render(root);
    part.setHidden(wasHidden);
    const double scale = renderer.scale();
    const ui::Rect frame = part.convertRectTo(part.bounds(), &root);
    // The frame is scaled to pixels and clamped to the picture. A frame from (10, 10) to (30, 30)
    // at scale 2 covers pixels 20 to 59 in each direction.
    const int x0 = std::max(0, int(frame.minX() * scale)), y0 = std::max(0, int(frame.minY() * scale));
    const int x1 = std::min(with->pixelWidth(), int(frame.maxX() * scale));
    const int y1 = std::min(with->pixelHeight(), int(frame.maxY() * scale));
    std::size_t changed = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (with->pixel(x, y) != without->pixel(x, y)) ++changed;
    return changed;
}

std::string differenceWhenSkippingCovered(ui::View& view, const std::string& name, double scale) {
    render::Options all;
    all.scale = scale;
    all.skipCovered = false;
    render::Options skip = all;
    skip.skipCovered = true;
    render::Renderer everything(all), skipping(skip);
    const auto expected = everything.render(view);
    // What a covered area held before must not matter: start from a surface full of noise.
    auto actual = std::make_unique<render::Surface>(expected->pixelWidth(), expected->pixelHeight());
    {
        auto* bytes = cairo_image_surface_get_data(actual->cairoSurface());
        const std::size_t size = std::size_t(actual->stride()) * std::size_t(actual->pixelHeight());
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
        // Cairo has to be told after its pixel data is written directly.
        cairo_surface_mark_dirty(actual->cairoSurface());
    }
    skipping.draw(view, *actual);
    std::size_t differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < expected->pixelHeight(); ++y)
        for (int x = 0; x < expected->pixelWidth(); ++x)
            if (expected->pixel(x, y) != actual->pixel(x, y) && differing++ == 0) firstX = x, firstY = y;
    if (differing == 0) return "";
    expected->writePNG(artifactPath(name + "-all"));
    actual->writePNG(artifactPath(name + "-skipping"));
    return std::to_string(differing) + " pixels differ, the first at (" + std::to_string(firstX) + ", " +
           std::to_string(firstY) + ")";
}

}  // namespace testsupport
