// Launch to the first drawn frame of the home screen with the categories on it, headless, against
// the local puzzle server in this process (sample data); next to it, in the same iterations, the
// floor: the same start (a fresh home, the application launched, a window drawn once) with a
// screen that does no work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "foundation/Config.h"
#include "foundation/Paths.h"
#include "foundation/Resources.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "network/PuzzleServerProtocol.h"
#include "puzzleserver/PuzzleServer.h"
#include "render/Renderer.h"
#include "screens/home/HomeScreen.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

class TempHome {
public:
    TempHome() {
        std::random_device rd;
        for (;;) {
            m_path = std::filesystem::temp_directory_path() / ("mazzolin-bench-" + std::to_string(rd()));
            std::error_code ec;
            if (std::filesystem::create_directory(m_path, ec)) break;
        }
    }
    ~TempHome() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The local server with the sample data, started once for the process.
puzzleserver::PuzzleServer* server() {
    static std::unique_ptr<puzzleserver::PuzzleServer> instance = [] {
        std::string error;
        auto data = puzzleserver::PuzzleData::loadFolder(MZ_SAMPLE_DATA_DIR, &error);
        if (!data) return std::unique_ptr<puzzleserver::PuzzleServer>();
        auto s = std::make_unique<puzzleserver::PuzzleServer>(std::move(*data));
        if (!s->start(&error)) return std::unique_ptr<puzzleserver::PuzzleServer>();
        return s;
    }();
    return instance.get();
}

void prepareProcess() {
    static bool done = [] {
        foundation::RunLoop::main().useSystemClock();
        foundation::resources::setRoot(MZ_SOURCE_DIR "/resources");
        AppSettings::registerAppSettings();
        ui::Device::current().selectProfile("phone");
        return true;
    }();
    (void)done;
}

// A fresh installation: its own home, defaults read from there, no application running.
void freshInstallation(const TempHome& home) {
    ui::Application::shared().reset();
    foundation::paths::configure("mazzolin", home.path());
    foundation::UserDefaults::resetStandard();
}

void drawFrame(ui::Window& window, render::Renderer& renderer, render::Surface& surface) {
    window.layoutIfNeeded();
    renderer.draw(window, surface);
    benchmark::DoNotOptimize(surface.data());
}

// The floor: a window with an empty screen, shown and drawn once.
class IdleDelegate : public ui::ApplicationDelegate {
public:
    bool didFinishLaunching(const foundation::Value&) override {
        m_window = ui::Window::create(ui::Screen::main().bounds());
        m_window->setRootViewController(std::make_shared<ui::ViewController>());
        m_window->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<ui::Window> m_window;
};

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The floor: launching a window with an empty screen and drawing it once.
double startWithNoWork(render::Renderer& renderer, render::Surface& surface) {
    TempHome home;
    freshInstallation(home);
    const auto start = Clock::now();
    auto delegate = std::make_shared<IdleDelegate>();
    ui::Application::shared().launch(delegate);
    foundation::RunLoop::main().drain();
    drawFrame(*delegate->m_window, renderer, surface);
    const double elapsed = millisecondsSince(start);
    ui::Application::shared().reset();
    return elapsed;
}

struct LaunchTimes {
    double total = 0;  // launch to the drawn frame
    double draw = 0;   // of which the frame itself
};

// The game: launched in a fresh home, until the category list has filled the grid and the frame
// with the tiles is drawn. Nothing when the list did not arrive.
std::optional<LaunchTimes> launchToCategoriesDrawn(render::Renderer& renderer, render::Surface& surface) {
    TempHome home;
    freshInstallation(home);
    auto& loop = foundation::RunLoop::main();
    const auto start = Clock::now();
    auto delegate = std::make_shared<AppDelegate>();
    ui::Application::shared().launch(delegate);
    auto homeScreen = std::dynamic_pointer_cast<HomeScreen>(delegate->rootNav()->topViewController());
    const bool arrived = homeScreen && loop.runUntil([&] { return !homeScreen->categoryArray().empty(); }, 10.0);
    std::optional<LaunchTimes> times;
    if (arrived) {
        const auto drawStart = Clock::now();
        drawFrame(*delegate->window(), renderer, surface);
        times = LaunchTimes{millisecondsSince(start), millisecondsSince(drawStart)};
    }
    ui::Application::shared().reset();
    delegate.reset();
    loop.drain();
    return times;
}

// Each iteration launches the game and, next to it, the floor; "floor_ms" is the floor's mean,
// "ratio" the game's time over it, "draw_ms" the share of the frame itself.
void BM_LaunchToCategoriesDrawn(benchmark::State& state) {
    prepareProcess();
    auto* srv = server();
    if (!srv) {
        state.SkipWithError("the local puzzle server did not start (sample data missing?)");
        return;
    }
    foundation::Config::shared().setOverride(PuzzleServerProtocol::kPuzzleBaseSetting, srv->puzzleBase());
    foundation::Config::shared().setOverride(PuzzleServerProtocol::kPictureHostSetting, srv->pictureHost());
    render::Renderer renderer;
    const auto pixels = ui::Screen::main().currentModeSize();
    render::Surface surface(int(pixels.width), int(pixels.height));

    double oursMs = 0, floorMs = 0, drawMs = 0;
    for (auto _ : state) {
        const auto ours = launchToCategoriesDrawn(renderer, surface);
        if (!ours) {
            state.SkipWithError("the category list did not arrive");
            return;
        }
        const double floor = startWithNoWork(renderer, surface);
        state.SetIterationTime(ours->total / 1000);
        oursMs += ours->total;
        drawMs += ours->draw;
        floorMs += floor;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = benchmark::Counter(floorMs / n);
    state.counters["draw_ms"] = benchmark::Counter(drawMs / n);
    state.counters["ratio"] = benchmark::Counter(oursMs / floorMs);
}
BENCHMARK(BM_LaunchToCategoriesDrawn)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
