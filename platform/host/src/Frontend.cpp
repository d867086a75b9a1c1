#include "Frontend.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <malloc.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <xcb/xcb.h>
#endif
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <type_traits>

#include "foundation/RunLoop.h"
#include "host/Host.h"
#include "media/AudioEngine.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace host {

namespace {

// Room the desktop keeps for its panels and the window's title bar.
constexpr int kDesktopMargin = 64;
// Points scrolled per wheel notch.
constexpr double kWheelStep = 40;

// The largest zoom (window pixels per point) that fits the desktop, never above the screen's
// own scale: a phone at scale 2 shows at 2, 1.5 or 1 times its points.
double chooseZoom(ui::Size points, double scale) {
    SDL_Rect usable{0, 0, 1280, 800};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const double width = std::max(usable.w - kDesktopMargin / 2, 320);
    const double height = std::max(usable.h - kDesktopMargin, 320);
    for (double zoom : {3.0, 2.5, 2.0, 1.5, 1.25, 1.0, 0.75}) {
        if (zoom > scale) continue;
        if (points.width * zoom <= width && points.height * zoom <= height) return zoom;
    }
    return 0.5;
}

}  // namespace

std::unique_ptr<Frontend> Frontend::openWindow(Host& host, const std::string& title, ui::Size points, double scale,
                                               std::string& error) {
    std::unique_ptr<Frontend> frontend(new Frontend(host, points, scale));
    if (!frontend->create(title, error)) return nullptr;
    return frontend;
}

Frontend::Frontend(Host& host, ui::Size points, double scale)
    : m_host(host),
      m_points(points),
      m_scale(scale),
      m_pixelWidth(std::max(1, int(std::lround(points.width * scale)))),
      m_pixelHeight(std::max(1, int(std::lround(points.height * scale)))),
      m_drawer(render::Options{scale}) {}

bool Frontend::create(const std::string& title, std::string& error) {
    // The audio output may be opening on its own thread: SDL's start and its hints are not
    // thread-safe, so every hint is set here, under the lock the opening thread holds.
    std::unique_lock sdlLock(media::AudioEngine::sdlSubsystemMutex());
    // The first click on an inactive window is a tap too, as a finger on a phone would be.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // A touch screen's touches arrive as mouse events too, and the mouse is the finger.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = SDL_GetError();
        return false;
    }
    // A display that is named but does not answer also ends in SDL's offscreen driver.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!asked || !*asked) && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error = "no display answers, SDL found only its " + std::string(driver) + " driver";
        return false;
    }
    // The frame goes to the window's own pixels, which on X11 SDL would otherwise keep in an
    // OpenGL texture: with a software rasterizer, drawing that texture over the window costs
    // more than the whole frame took to draw. Shared memory images put the changed rows
    // straight into the window. A choice in SDL_FRAMEBUFFER_ACCELERATION stands.
    if (driver && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    sdlLock.unlock();
    const double zoom = chooseZoom(m_points, m_scale);
    m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                int(std::lround(m_points.width * zoom)), int(std::lround(m_points.height * zoom)),
                                SDL_WINDOW_RESIZABLE);
    if (!m_window) {
        error = SDL_GetError();
        return false;
    }
    return true;
}

bool Frontend::finishOpening(std::string& error) {
    {
        // Making the window's pixels may make a renderer, which adds hint callbacks.
        std::lock_guard lock(media::AudioEngine::sdlSubsystemMutex());
        if (!SDL_GetWindowSurface(m_window)) {
            error = SDL_GetError();
            return false;
        }
    }
    m_copy = std::make_unique<FrameCopy>(m_pixelWidth, m_pixelHeight);
    // Pictures of whole screens (12.6 MB on the tablet) are made and dropped while screens slide
    // and lists scroll. Past glibc's mmap threshold each one is new memory from the kernel, every
    // page faulted in and zeroed as it is first drawn on; kept in the heap it is reused.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);

    m_wakeEvent = SDL_RegisterEvents(1);
    if (m_wakeEvent != std::uint32_t(-1)) {
        foundation::RunLoop::main().setWakeup([type = m_wakeEvent, pending = m_wakePending] {
            if (pending->exchange(true)) return;
            SDL_Event event{};
            event.type = type;
            SDL_PushEvent(&event);
        });
    }
    return true;
}

Frontend::~Frontend() {
    if (m_spareWake) m_spareWake->invalidate();
    if (m_warmUp.joinable()) m_warmUp.join();
    // Returns once no thread is pushing a wake event any more: the event queue goes below.
    foundation::RunLoop::main().setWakeup({});
    m_copy.reset();
    if (m_window) SDL_DestroyWindow(m_window);
    std::lock_guard lock(media::AudioEngine::sdlSubsystemMutex());
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Frontend::setTitle(const std::string& title) {
    if (m_window) SDL_SetWindowTitle(m_window, title.c_str());
}

std::uint32_t Frontend::windowId() const { return m_window ? SDL_GetWindowID(m_window) : 0; }

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// Paints the window once in the margin colour through a connection of its own (XCB's, which
// threads may use; loaded already with SDL's X11), and waits until the server has done it.
void paintWindowOnce(std::uint32_t window, int width, int height) {
    void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!xcb) return;
    auto find = [xcb](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(xcb, name));
        return function != nullptr;
    };
    decltype(&xcb_connect) connect;
    decltype(&xcb_connection_has_error) hasError;
    decltype(&xcb_generate_id) generateId;
    decltype(&xcb_create_gc) createGc;
    decltype(&xcb_poly_fill_rectangle) fill;
    decltype(&xcb_free_gc) freeGc;
    decltype(&xcb_get_input_focus) askFocus;
    decltype(&xcb_get_input_focus_reply) focusReply;
    decltype(&xcb_disconnect) disconnect;
    if (find(connect, "xcb_connect") && find(hasError, "xcb_connection_has_error") &&
        find(generateId, "xcb_generate_id") && find(createGc, "xcb_create_gc") &&
        find(fill, "xcb_poly_fill_rectangle") && find(freeGc, "xcb_free_gc") &&
        find(askFocus, "xcb_get_input_focus") && find(focusReply, "xcb_get_input_focus_reply") &&
        find(disconnect, "xcb_disconnect")) {
        xcb_connection_t* c = connect(nullptr, nullptr);
        if (!hasError(c)) {
            const xcb_gcontext_t gc = generateId(c);
            // A 24-bit true-colour window's pixel is the colour's value.
            createGc(c, gc, window, XCB_GC_FOREGROUND, &kMarginColour);
            const xcb_rectangle_t all{0, 0, std::uint16_t(std::clamp(width, 0, 65535)),
                                      std::uint16_t(std::clamp(height, 0, 65535))};
            fill(c, window, gc, 1, &all);
            freeGc(c, gc);
            // A round trip: what went before it is done (an error, say the window gone, is only
            // an event nobody reads).
            std::free(focusReply(c, askFocus(c), nullptr));
        }
        disconnect(c);
    }
    dlclose(xcb);
}
#endif

}  // namespace

void Frontend::warmUpWindow() {
    // The first frame to reach a new window waits while the X server first fills its pixels (on
    // a server in software, a tablet-sized window took 35 ms, 25 of them that), and while its
    // copy of them here is first touched. Both are done on a thread while that frame is drawn:
    // the drawing asks nothing of the server, which is busy meanwhile.
    m_warmedUp = true;
    SDL_Surface* pixels = SDL_GetWindowSurface(m_window);
    if (!pixels || !pixels->pixels) return;
    const void* start = pixels->pixels;
    const std::size_t bytes = std::size_t(pixels->pitch) * std::size_t(pixels->h);
    const int width = pixels->w, height = pixels->h;
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::uint64_t window = driver && std::strcmp(driver, "x11") == 0 ? x11Window() : 0;
    try {
        m_warmUp = std::thread([start, bytes, window, width, height] {
            mapInPages(start, bytes);
#if defined(SDL_VIDEO_DRIVER_X11)
            if (window) paintWindowOnce(std::uint32_t(window), width, height);
#else
            (void)window, (void)width, (void)height;
#endif
        });
    } catch (const std::system_error&) {
        // No thread: the first frame pays for it.
    }
}

std::uint64_t Frontend::x11Window() const {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (m_window && SDL_GetWindowWMInfo(m_window, &info) && info.subsystem == SDL_SYSWM_X11)
        return std::uint64_t(info.info.x11.window);
#endif
    return 0;
}

SDL_Rect Frontend::destination(int outW, int outH) const {
    const double fit = std::min(outW / m_points.width, outH / m_points.height);
    const int w = int(std::lround(m_points.width * fit));
    const int h = int(std::lround(m_points.height * fit));
    return {(outW - w) / 2, (outH - h) / 2, w, h};
}

ui::Point Frontend::toScreen(int windowX, int windowY) const {
    // Window coordinates may differ from the drawable's pixels on high-density desktops.
    int winW = 0, winH = 0, outW = 0, outH = 0;
    SDL_GetWindowSize(m_window, &winW, &winH);
    SDL_GetWindowSizeInPixels(m_window, &outW, &outH);
    const double px = winW > 0 ? windowX * double(outW) / winW : windowX;
    const double py = winH > 0 ? windowY * double(outH) / winH : windowY;
    const SDL_Rect dst = destination(outW, outH);
    if (dst.w <= 0 || dst.h <= 0) return {};
    return {(px - dst.x) * m_points.width / dst.w, (py - dst.y) * m_points.height / dst.h};
}

ui::Point Frontend::toWindow(ui::Point screenPoint) const {
    int winW = 0, winH = 0, outW = 0, outH = 0;
    SDL_GetWindowSize(m_window, &winW, &winH);
    SDL_GetWindowSizeInPixels(m_window, &outW, &outH);
    const SDL_Rect dst = destination(outW, outH);
    const double px = dst.x + screenPoint.x * dst.w / m_points.width;
    const double py = dst.y + screenPoint.y * dst.h / m_points.height;
    return {outW > 0 ? px * winW / outW : px, outH > 0 ? py * winH / outH : py};
}

void Frontend::pumpEvents(double seconds) {
    SDL_Event event;
    int got;
    if (seconds < 0) got = SDL_WaitEvent(&event);
    else if (seconds == 0) got = SDL_PollEvent(&event);
    else got = SDL_WaitEventTimeout(&event, std::max(1, int(std::ceil(seconds * 1000))));
    if (!got) return;
    handle(event);
    while (SDL_PollEvent(&event)) handle(event);
}

void Frontend::handle(const SDL_Event& event) {
    if (event.type == m_wakeEvent) {
        // The posted work runs in the host's turn; a later post may queue a new wake event.
        m_wakePending->store(false);
        return;
    }
    switch (event.type) {
    case SDL_QUIT:
        m_host.requestClose();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != windowId()) break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            m_host.requestClose();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // The button's release may never come: end the touch as the phone does when it is interrupted.
            if (m_mouseDown) {
                m_mouseDown = false;
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                m_host.pointer(ui::TouchPhase::Cancelled, toScreen(x, y));
            }
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            // The window's pixels may be gone: the next frame is copied whole.
            if (m_copy) m_copy->invalidate();
            m_needsFrame = true;
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
        if (event.key.repeat) break;
        switch (event.key.keysym.sym) {
        case SDLK_h:
            m_host.key(Key::Home);
            break;
        case SDLK_n:
            m_host.key(Key::Network);
            break;
        case SDLK_ESCAPE:
            m_host.key(Key::Leave);
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button != SDL_BUTTON_LEFT || m_mouseDown) break;
        m_mouseDown = true;
        m_host.pointer(ui::TouchPhase::Began, toScreen(event.button.x, event.button.y));
        break;
    case SDL_MOUSEMOTION:
        if (!m_mouseDown) break;
        m_host.pointer(ui::TouchPhase::Moved, toScreen(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT || !m_mouseDown) break;
        m_mouseDown = false;
        m_host.pointer(ui::TouchPhase::Ended, toScreen(event.button.x, event.button.y));
        break;
    case SDL_MOUSEWHEEL: {
        if (m_mouseDown) break;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        const double flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        // Wheel up shows what is above: the content offset goes down.
        m_host.scroll(toScreen(x, y), -event.wheel.preciseX * flip * kWheelStep,
                      -event.wheel.preciseY * flip * kWheelStep);
        break;
    }
    default:
        break;
    }
}

bool Frontend::needsFrame() const {
    if (m_needsFrame) return true;
    if (m_host.isAtHomeScreen()) return false;
    auto window = ui::Application::shared().keyWindow();
    return window && window->needsDisplay();
}

double Frontend::frameWait(double now) const {
    // Nothing to draw: no wake-up (the status bar's time is fixed).
    if (!needsFrame()) return -1;
    if (m_lastFrame < 0) return 0;
    return std::max(0.0, m_lastFrame + Host::kFrameInterval - now);
}

void Frontend::presentIfNeeded(double now) {
    if (!needsFrame()) {
        // The launch's frames are over and nothing moves.
        if (m_frames >= 2) m_copy->mapInSpare();
        return;
    }
    // A frame per interval at most: a burst of mouse motion does not draw a frame per event.
    if (m_lastFrame >= 0 && now < m_lastFrame + Host::kFrameInterval && now >= m_lastFrame) return;

    using Clock = std::chrono::steady_clock;
    const auto drawStart = Clock::now();
    auto window = ui::Application::shared().keyWindow();
    render::Surface& frame = m_copy->target();
    SDL_Surface* pixels = SDL_GetWindowSurface(m_window);
    if (m_frames == 0 && !m_warmedUp) warmUpWindow();
    const SDL_Rect dst = pixels ? destination(pixels->w, pixels->h) : SDL_Rect{};
    // Where the window shows the frame at half size, sliding screens go to it as pictures halved.
    m_leftToWindow.clear();
    if (m_host.isAtHomeScreen()) {
        drawHomeScreen(frame);
    } else if (window) {
        m_drawer.draw(*window, frame, m_copy->halves(pixels, dst) ? &m_leftToWindow : nullptr);
    } else {
        cairo_t* cr = cairo_create(frame.cairoSurface());
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    const auto copyStart = Clock::now();
    // Only the rows that changed go to the window; none when this frame is the last one again.
    if (m_warmUp.joinable()) m_warmUp.join();
    if (pixels) {
        const RowSpan rows = m_copy->copy(pixels, dst, m_leftToWindow);
        if (!rows.empty()) {
            const SDL_Rect band{0, rows.first, pixels->w, rows.end - rows.first};
            if (SDL_UpdateWindowSurfaceRects(m_window, &band, 1) != 0) m_copy->invalidate();
        }
    }
    const auto shown = Clock::now();

    if (window && !m_host.isAtHomeScreen()) window->didDisplay();
    // Pictures copied to where they moved are drawn there once they stay: one frame more.
    m_needsFrame = !m_host.isAtHomeScreen() && window && m_drawer.lastFrame().movedPictures > 0;
    m_lastFrame = now;
    ++m_frames;
    // The branch above for a turn that needs no frame maps in the spare memory. The loop may
    // sleep from the last frame until the player's tap, and come there only then, the worst
    // moment: it is woken a little after each frame until the spare is there.
    if (m_frames >= 2 && !m_copy->spareMappedIn()) {
        if (m_spareWake) m_spareWake->invalidate();
        m_spareWake = foundation::RunLoop::main().after(kSpareWakeDelay, [] {});
    }
    if (m_observer) {
        using Ms = std::chrono::duration<double, std::milli>;
        m_observer({Ms(shown.time_since_epoch()).count(), Ms(copyStart - drawStart).count(),
                    Ms(shown - copyStart).count()});
    }
}

void Frontend::drawHomeScreen(render::Surface& frame) {
    cairo_t* cr = cairo_create(frame.cairoSurface());
    cairo_scale(cr, m_scale, m_scale);
    cairo_set_source_rgb(cr, 0.16, 0.18, 0.24);
    cairo_paint(cr);

    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("WenQuanYi Micro Hei 15");
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout, int((m_points.width - 40) * PANGO_SCALE));
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout, "Home screen\nPress H to return to the app", -1);
    int textW = 0, textH = 0;
    pango_layout_get_pixel_size(layout, &textW, &textH);
    cairo_set_source_rgb(cr, 0.92, 0.92, 0.95);
    cairo_move_to(cr, 20, (m_points.height - textH) / 2);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_destroy(cr);
}

}  // namespace host
