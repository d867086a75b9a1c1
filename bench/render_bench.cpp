// Drawing one frame of the demo layout (every kind of view) and of the game screen (a long question
// over six answers, one highlighted) at scale 2, beside the floor: one cairo fill of the same
// surface. The targets: a frame well inside the 16.7 ms of 60 Hz; the game screen under 4 ms.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>

#include "app/AppSettings.h"
#include "data/PuzzleObj.h"
#include "foundation/Resources.h"
#include "foundation/RunLoop.h"
#include "render/Renderer.h"
#include "support/UiTestSupport.h"
#include "screens/game/GamePlayVC.h"
#include "ui/Ui.h"

namespace {

struct DemoWindow {
    std::shared_ptr<testsupport::DemoScreen> demo = std::make_shared<testsupport::DemoScreen>();
    std::shared_ptr<ui::Window> window;

    DemoWindow() {
        foundation::resources::setRoot(std::filesystem::path(MZ_SOURCE_DIR) / "resources");
        foundation::RunLoop::main().useManualClock();
        ui::Device::current().selectProfile("phone");
        window = ui::Window::create(ui::Screen::main().bounds());
        window->setRootViewController(demo);
        window->makeKeyAndVisible();
        foundation::RunLoop::main().drain();
        window->layoutIfNeeded();
    }
};

double fillSeconds(render::Surface& surface, int rounds) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        cairo_t* cr = cairo_create(surface.cairoSurface());
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface.cairoSurface());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// Draws the window at scale 2 once per iteration, time moving a frame on each time (so a spinner
// turns as it would on screen), and reports the frame's time beside a plain fill of the same
// surface and as a share of the goal.
void measureFrames(benchmark::State& state, ui::Window& window, double goalSeconds, const char* goalName) {
    render::Renderer renderer({2});
    render::Surface surface(750, 1334);
    fillSeconds(surface, 50);  // warm the surface's pages first
    const double floor = fillSeconds(surface, 500);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        foundation::RunLoop::main().advance(1.0 / 60);
        renderer.draw(window, surface);
        cairo_surface_flush(surface.cairoSurface());
        benchmark::ClobberMemory();
    }
    const double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                         double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["frame_ms"] = frame * 1e3;
    state.counters["fill_floor_ms"] = floor * 1e3;
    state.counters["frame_per_floor"] = frame / floor;
    state.counters[goalName] = frame / goalSeconds;
}

void BM_DemoFrameAtScale2(benchmark::State& state) {
    DemoWindow demo;
    measureFrames(state, *demo.window, 1.0 / 60, "budget_share");
}
BENCHMARK(BM_DemoFrameAtScale2)->Unit(benchmark::kMillisecond);

// The phone's game screen showing one puzzle (view mode: no server, no store), in a navigation
// controller as the game has it.
struct GameWindow {
    std::shared_ptr<GamePlayVC> screen = std::make_shared<GamePlayVC>("GamePlayVC");
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;

    GameWindow() {
        foundation::resources::setRoot(std::filesystem::path(MZ_SOURCE_DIR) / "resources");
        foundation::RunLoop::main().useManualClock();
        ui::Device::current().selectProfile("phone");
        AppSettings::registerAppSettings();
        auto puzzle = std::make_shared<PuzzleObj>();
        puzzle->categoryName = "脑筋急转弯";
        puzzle->difficult = 3;
        puzzle->title = "一个人从二十层楼的窗户跳了出去，却一点伤也没有，既没有降落伞也没有安全网。这是为什么？";
        for (const char* text : {"他跳进了屋里", "他会飞", "他运气好", "楼下有床垫", "他是超人", "这是梦"}) {
            auto answer = std::make_shared<answerObj>();
            answer->answer = text;
            puzzle->answersArray.push_back(answer);
        }
        screen->setCollectPuzzleObj(puzzle);
        navigation = ui::NavigationController::create(screen);
        navigation->setNavigationBarHidden(true, false);
        window = ui::Window::create(ui::Screen::main().bounds());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        foundation::RunLoop::main().advance(1);
        window->layoutIfNeeded();
        screen->didSelectRowAtIndexPath(*screen->myTableView(), ui::IndexPath(0, 1));
    }
};

void BM_GameFrameAtScale2(benchmark::State& state) {
    GameWindow game;
    measureFrames(state, *game.window, 0.004, "goal_share");
}
BENCHMARK(BM_GameFrameAtScale2)->Unit(benchmark::kMillisecond);

void BM_CairoFillFloor(benchmark::State& state) {
    render::Surface surface(750, 1334);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface.cairoSurface());
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface.cairoSurface());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CairoFillFloor)->Unit(benchmark::kMillisecond);

}  // namespace
