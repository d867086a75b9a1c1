#pragma once
// The game run by the desktop host in a real SDL window (the X display in DISPLAY, Xvfb on a
// server), on a fresh home against the local puzzle server, turned one loop turn at a time, with
// each frame shown in the window recorded: when it showed, its drawing and its copy to the window.
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "app/AppDelegate.h"
#include "data/UserDataBasic.h"
#include "host/Host.h"
#include "views/CartoonFont.h"
#include "screens/home/CategoryCell.h"
#include "screens/home/HomeScreen.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace bench {

constexpr double kFrameBudgetMs = 1000.0 / 60 / 4;

// A player who has taken the daily reward and answered the rating prompt: no dialog at the
// activation stands between the launch and a tap on a tile.
inline void answerLaunchDialogs() {
    auto& defaults = foundation::UserDefaults::standard();
    for (const char* key : {UDKey::EverydayFirstLaunchFirstRunDate, UDKey::EverydayFirstLaunchDate,
                            UDKey::GoToAppStoreFirstRunDate, UDKey::GoToAppStoreDate})
        defaults.set(key, foundation::Value(std::int64_t(1)));
    defaults.set(UDKey::EverydayFirstLaunch, foundation::Value("has"));
    defaults.set(UDKey::GoToAppStore, foundation::Value("has"));
}

inline double steadyNowMs() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

class WindowRun {
public:
    // Opens the window and launches the game, `beforeLaunch` run on the fresh home first; ok() is
    // false when it could not (the reason in error()).
    explicit WindowRun(const std::string& device, const std::function<void()>& beforeLaunch = {}) {
        if (!::getenv("DISPLAY")) {
            m_error = "no X display (run under Xvfb with DISPLAY set)";
            return;
        }
        if (!prepareProcess(device)) {
            m_error = "the local puzzle server did not start (sample data missing?)";
            return;
        }
        freshInstallation(m_home);
        if (beforeLaunch) beforeLaunch();
        host::Options options;
        options.device = device;
        options.home = m_home.path();
        m_host = std::make_unique<host::Host>(host::AppInfo{"mazzolin", "Mazzolin", "bench", MZ_SOURCE_DIR "/resources", {kCartoonFamily}},
                                              options);
        m_host->setFrameObserver([this](const host::FrameTiming& frame) { m_frames.push_back(frame); });
        if (!m_host->start([this] {
                m_delegate = std::make_shared<AppDelegate>();
                return m_delegate;
            })) {
            m_error = "the window did not open";
            m_host.reset();
        }
    }
    ~WindowRun() {
        if (m_host) {
            m_host->requestClose();
            while (m_host->step()) {
            }
        }
        finishPictureWork();
        ui::Application::shared().reset();
        m_delegate.reset();
        m_host.reset();
        foundation::RunLoop::main().drain();
    }
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    bool ok() const { return m_host != nullptr; }
    const std::string& error() const { return m_error; }
    host::Host& host() { return *m_host; }
    AppDelegate& delegate() { return *m_delegate; }
    std::shared_ptr<ui::NavigationController> nav() { return m_delegate ? m_delegate->rootNav() : nullptr; }
    ui::Window& window() { return *m_delegate->window(); }
    // Every frame shown since the window opened.
    const std::vector<host::FrameTiming>& frames() const { return m_frames; }

    // Turns the loop until `done` holds or `seconds` of real time have passed; whether it held.
    bool turnUntil(const std::function<bool()>& done, double seconds) {
        const double end = steadyNowMs() + seconds * 1000;
        while (!done()) {
            if (steadyNowMs() > end || !m_host->step()) return false;
        }
        return true;
    }
    // Turns the loop until the next frame has shown.
    bool nextFrame(double seconds = 1.0) {
        const std::size_t before = m_frames.size();
        return turnUntil([&] { return m_frames.size() > before; }, seconds);
    }
    // Turns the loop for `seconds` of real time.
    void turnFor(double seconds) { turnUntil([] { return false; }, seconds); }

    std::shared_ptr<HomeScreen> homeScreen() {
        auto n = nav();
        return n ? std::dynamic_pointer_cast<HomeScreen>(n->topViewController()) : nullptr;
    }
    // The home screen shows its category tiles with the first tile's logo in.
    bool homeFilled() {
        auto home = homeScreen();
        auto grid = home ? home->myCollectionView() : nullptr;
        if (!grid || home->categoryArray().empty()) return false;
        auto cell = std::dynamic_pointer_cast<CategoryCell>(grid->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0)));
        return cell && cell->logoImageView()->image() != nullptr;
    }
    // A finger down and up on the home screen's first tile.
    bool tapFirstTile() {
        auto home = homeScreen();
        auto grid = home ? home->myCollectionView() : nullptr;
        if (!grid) return false;
        const ui::Rect tile = grid->convertRectTo(grid->frameForItemAtIndexPath(ui::IndexPath::forItem(0, 0)), nullptr);
        m_host->pointer(ui::TouchPhase::Began, tile.center());
        m_host->pointer(ui::TouchPhase::Ended, tile.center());
        return true;
    }
    // Scrolls the scroll view under the middle of the screen by `dy` points each frame, `frames`
    // times; the frames it drew.
    std::vector<host::FrameTiming> scrollFrames(double dy, int frames) {
        const ui::Rect screen = window().bounds();
        const ui::Point middle = screen.center();
        const std::size_t first = m_frames.size();
        for (int i = 0; i < frames; ++i) {
            m_host->scroll(middle, 0, dy);
            if (!nextFrame()) break;
        }
        return {m_frames.begin() + std::ptrdiff_t(first), m_frames.end()};
    }

private:
    TempHome m_home;
    std::unique_ptr<host::Host> m_host;
    std::shared_ptr<AppDelegate> m_delegate;
    std::vector<host::FrameTiming> m_frames;
    std::string m_error;
};

// Per-frame figures of a set of frames, a frame being its drawing and its copy to the window.
struct FrameFigures {
    std::vector<double> total, draw, copy;
    void add(const host::FrameTiming& f) {
        total.push_back(f.drawMs + f.copyMs);
        draw.push_back(f.drawMs);
        copy.push_back(f.copyMs);
    }
    void add(const std::vector<host::FrameTiming>& frames) {
        for (const auto& f : frames) add(f);
    }
    static double quantile(std::vector<double> values, double q) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        const double at = q * double(values.size() - 1);
        const auto lo = std::size_t(std::floor(at)), hi = std::size_t(std::ceil(at));
        return values[lo] + (values[hi] - values[lo]) * (at - double(lo));
    }
    // Counters named after the phase: median, 10th and 90th percentiles (the spread), worst and
    // the count over the 4.17 ms goal of the whole frame; the median drawing and copy.
    void report(benchmark::State& state, const std::string& phase) const {
        int over = 0;
        for (double t : total) over += t > kFrameBudgetMs;
        state.counters[phase + "_n"] = double(total.size());
        state.counters[phase + "_med"] = quantile(total, 0.5);
        state.counters[phase + "_p10"] = quantile(total, 0.1);
        state.counters[phase + "_p90"] = quantile(total, 0.9);
        state.counters[phase + "_worst"] = total.empty() ? 0 : *std::max_element(total.begin(), total.end());
        state.counters[phase + "_over"] = over;
        state.counters[phase + "_draw"] = quantile(draw, 0.5);
        state.counters[phase + "_copy"] = quantile(copy, 0.5);
    }
};

}  // namespace bench
