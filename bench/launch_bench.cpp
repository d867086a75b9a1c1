// Launch to the first drawn frame of the home screen with the categories on it, headless, against
// the local puzzle server in this process (sample data); next to it, in the same iterations, the
// floor of what such a launch must do: the same bare start (a fresh home, the application
// launched, a window with an empty screen), one request for the category list over loopback
// through the same HTTP client, its answer kept with one durable settings write, one frame drawn.
#include <benchmark/benchmark.h>

#include <optional>

#include "BenchSupport.h"
#include "app/AppDelegate.h"
#include "data/UserDataBasic.h"
#include "net/HttpClient.h"
#include "render/Renderer.h"
#include "screens/home/HomeScreen.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

using bench::Clock;
using bench::millisecondsSince;

void drawFrame(ui::Window& window, render::Renderer& renderer, render::Surface& surface) {
    window.layoutIfNeeded();
    renderer.draw(window, surface);
    benchmark::DoNotOptimize(surface.data());
}

class FloorDelegate : public ui::ApplicationDelegate {
public:
    bool didFinishLaunching(const foundation::Value&) override {
        window = ui::Window::create(ui::Screen::main().bounds());
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        net::HttpClient::shared().get(PuzzleServerProtocol::categoryListUrl(), [this](const net::HttpResponse& answer) {
            if (!answer.succeeded()) return;
            auto& defaults = foundation::UserDefaults::standard();
            defaults.set(UDKey::CategoryData, foundation::Value::fromJson(answer.body).value_or(foundation::Value()));
            stored = defaults.synchronize();
        });
        return true;
    }
    std::shared_ptr<ui::Window> window;
    bool stored = false;
};

// The bare start alone: the floor without its request and its write.
double bareStart(render::Renderer& renderer, render::Surface& surface) {
    bench::TempHome home;
    bench::freshInstallation(home);
    const auto start = Clock::now();
    auto window = ui::Window::create(ui::Screen::main().bounds());
    class Bare : public ui::ApplicationDelegate {
    public:
        explicit Bare(std::shared_ptr<ui::Window> w) : window(std::move(w)) {}
        bool didFinishLaunching(const foundation::Value&) override {
            window->setRootViewController(std::make_shared<ui::ViewController>());
            window->makeKeyAndVisible();
            return true;
        }
        std::shared_ptr<ui::Window> window;
    };
    ui::Application::shared().launch(std::make_shared<Bare>(window));
    foundation::RunLoop::main().drain();
    drawFrame(*window, renderer, surface);
    const double elapsed = millisecondsSince(start);
    ui::Application::shared().reset();
    return elapsed;
}

// The floor; nothing when the answer did not arrive.
std::optional<double> floorLaunch(render::Renderer& renderer, render::Surface& surface) {
    bench::TempHome home;
    bench::freshInstallation(home);
    auto& loop = foundation::RunLoop::main();
    const auto start = Clock::now();
    auto delegate = std::make_shared<FloorDelegate>();
    ui::Application::shared().launch(delegate);
    std::optional<double> elapsed;
    if (loop.runUntil([&] { return delegate->stored; }, 10.0)) {
        drawFrame(*delegate->window, renderer, surface);
        elapsed = millisecondsSince(start);
    }
    ui::Application::shared().reset();
    loop.drain();
    return elapsed;
}

struct LaunchTimes {
    double total = 0;  // launch to the drawn frame
    double draw = 0;   // of which the frame itself
};

// The game: launched in a fresh home, until the category list has filled the grid and the frame
// with the tiles is drawn. Nothing when the list did not arrive.
std::optional<LaunchTimes> launchToCategoriesDrawn(render::Renderer& renderer, render::Surface& surface) {
    bench::TempHome home;
    bench::freshInstallation(home);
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
    bench::finishPictureWork();
    return times;
}

// Each iteration launches the game and, next to it, the floor; "floor_ms" is the floor's mean,
// "ratio" the game's time over it (the goal is 1.5 at most), "draw_ms" the game's frame itself;
// "bare_ms" is the bare start alone and "ratio_to_bare" the game's time over that.
void BM_LaunchToCategoriesDrawn(benchmark::State& state) {
    if (!bench::prepareProcess("phone")) {
        state.SkipWithError("the local puzzle server did not start (sample data missing?)");
        return;
    }
    const auto pixels = ui::Screen::main().currentModeSize();
    render::Surface surface(int(pixels.width), int(pixels.height));

    double oursMs = 0, floorMs = 0, drawMs = 0, bareMs = 0;
    for (auto _ : state) {
        // A renderer of its own for each launch, as a new process has: nothing drawn by an earlier
        // launch is kept for the next.
        render::Renderer oursRenderer, floorRenderer, bareRenderer;
        const auto ours = launchToCategoriesDrawn(oursRenderer, surface);
        const auto floor = floorLaunch(floorRenderer, surface);
        bareMs += bareStart(bareRenderer, surface);
        if (!ours || !floor) {
            state.SkipWithError("the category list did not arrive");
            return;
        }
        state.SetIterationTime(ours->total / 1000);
        oursMs += ours->total;
        drawMs += ours->draw;
        floorMs += *floor;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = benchmark::Counter(floorMs / n);
    state.counters["draw_ms"] = benchmark::Counter(drawMs / n);
    state.counters["ratio"] = benchmark::Counter(oursMs / floorMs);
    state.counters["bare_ms"] = benchmark::Counter(bareMs / n);
    state.counters["ratio_to_bare"] = benchmark::Counter(oursMs / bareMs);
}
BENCHMARK(BM_LaunchToCategoriesDrawn)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
