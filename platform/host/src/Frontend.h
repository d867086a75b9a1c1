#pragma once
// The SDL2 side of the host: the window, its pixels and the event pump. It turns
// window events into the host's input calls and shows frames drawn by the renderer.
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/RunLoop.h"
#include "host/FrameCopy.h"
#include "host/Host.h"
#include "render/Renderer.h"
#include "ui/Geometry.h"

namespace host {

class Host;

class Frontend {
public:
    // Opens the video subsystem and a window for a screen of `points` at `scale`; nothing
    // (with the reason in `error`) when that fails. finishOpening() then makes what draws into
    // it (the slower part, which the app's launch may run before).
    static std::unique_ptr<Frontend> openWindow(Host& host, const std::string& title, ui::Size points, double scale,
                                                std::string& error);
    // The window's pixels and the frames drawn for them; false (with the reason) when the window
    // has no pixels to give.
    bool finishOpening(std::string& error);
    ~Frontend();
    Frontend(const Frontend&) = delete;
    Frontend& operator=(const Frontend&) = delete;

    // Waits up to `seconds` of real time (negative: until something arrives; 0: not at all)
    // for window events or posted work, then hands every queued event to the host.
    void pumpEvents(double seconds);
    // Seconds until the next frame is due: the frame slot when something needs drawing, else
    // -1 (nothing to wake for).
    double frameWait(double now) const;
    // Shows a frame when one is needed and its slot has come.
    void presentIfNeeded(double now);
    // Something only the host knows changed (home screen shown or left).
    void setNeedsFrame() { m_needsFrame = true; }
    void setTitle(const std::string& title);

    std::uint32_t windowId() const;
    std::uint64_t x11Window() const;
    ui::Point toWindow(ui::Point screenPoint) const;
    ui::Point toScreen(int windowX, int windowY) const;
    std::uint64_t framesShown() const { return m_frames; }
    void setFrameObserver(std::function<void(const FrameTiming&)> observer) { m_observer = std::move(observer); }

private:
    Frontend(Host& host, ui::Size points, double scale);
    bool create(const std::string& title, std::string& error);
    void handle(const SDL_Event& event);
    bool needsFrame() const;
    // Has the window's pixels laid out on a thread while the first frame is drawn.
    void warmUpWindow();
    void drawHomeScreen(render::Surface& frame);
    // Where the device screen sits in a drawable of that many pixels, letterboxed.
    SDL_Rect destination(int outW, int outH) const;

    Host& m_host;
    ui::Size m_points;
    double m_scale;
    int m_pixelWidth;
    int m_pixelHeight;
    SDL_Window* m_window = nullptr;
    std::unique_ptr<FrameCopy> m_copy;
    render::Renderer m_drawer;
    std::vector<render::HalfCopy> m_leftToWindow;  // what the frame being shown left to the window
    std::uint32_t m_wakeEvent = 0;
    // Coalesces wake-ups: one queued wake event at a time, whatever the number of posts.
    std::shared_ptr<std::atomic<bool>> m_wakePending = std::make_shared<std::atomic<bool>>(false);
    bool m_needsFrame = true;
    bool m_mouseDown = false;
    double m_lastFrame = -1;
    std::uint64_t m_frames = 0;
    std::function<void(const FrameTiming&)> m_observer;
    std::thread m_warmUp;  // joined before the first frame goes to the window
    static constexpr double kSpareWakeDelay = 0.1;
    std::shared_ptr<foundation::Timer> m_spareWake;
    bool m_warmedUp = false;
};

}  // namespace host
