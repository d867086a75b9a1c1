// Frames of the game's screens (home, game) on the tablet at scale 2 (1536 x 2048 pixels), each drawn twice
// in the same iteration: as the host draws it (leaving out what is covered) and with every view
// painted. "frame_ms" is the former, "all_ms" the latter, "ratio" the one over the other and
// "budget_share" the frame over the goal of a quarter of 60 Hz (4.17 ms).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include "BenchSupport.h"
#include "app/AppDelegate.h"
#include "render/Renderer.h"
#include "screens/game/GamePlayScreen.h"
#include "screens/home/CategoryCell.h"
#include "screens/home/HomeScreen.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

constexpr double kBudgetMs = 1000.0 / 60 / 4;

// The game launched on the tablet in a fresh home, its home screen showing the categories with
// their logos in.
struct RunningGame {
    bench::TempHome home;
    std::shared_ptr<AppDelegate> delegate;
    bool ready = false;

    RunningGame() {
        if (!bench::prepareProcess("tablet")) return;
        bench::freshInstallation(home);
        delegate = std::make_shared<AppDelegate>();
        ui::Application::shared().launch(delegate);
        auto homeScreen = std::dynamic_pointer_cast<HomeScreen>(delegate->rootNav()->topViewController());
        if (!homeScreen) return;
        auto& loop = foundation::RunLoop::main();
        ready = loop.runUntil(
            [&] {
                auto grid = homeScreen->myCollectionView();
                if (homeScreen->categoryArray().empty() || !grid) return false;
                grid->layoutIfNeeded();
                auto cell = std::dynamic_pointer_cast<CategoryCell>(grid->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0)));
                return cell && cell->logoImageView()->image() != nullptr;
            },
            10.0);
        // The logos' fade-in.
        loop.runUntil([] { return false; }, 1.0);
        delegate->window()->layoutIfNeeded();
    }
    ~RunningGame() {
        bench::finishPictureWork();
        ui::Application::shared().reset();
        delegate.reset();
        foundation::RunLoop::main().drain();
    }
};

void drawBothWays(benchmark::State& state, ui::Window& window) {
    render::Renderer skipping({2});
    render::Options all{2};
    all.skipCovered = false;
    render::Renderer everything(all);
    const auto pixels = ui::Screen::main().currentModeSize();
    render::Surface surface(int(pixels.width), int(pixels.height));
    for (int i = 0; i < 5; ++i) skipping.draw(window, surface);  // warm the caches and the surface's pages

    double frameMs = 0, allMs = 0;
    for (auto _ : state) {
        auto start = bench::Clock::now();
        skipping.draw(window, surface);
        cairo_surface_flush(surface.cairoSurface());
        const double frame = bench::millisecondsSince(start);
        start = bench::Clock::now();
        everything.draw(window, surface);
        cairo_surface_flush(surface.cairoSurface());
        allMs += bench::millisecondsSince(start);
        frameMs += frame;
        state.SetIterationTime(frame / 1000);
        benchmark::ClobberMemory();
    }
    const double n = double(state.iterations());
    state.counters["frame_ms"] = frameMs / n;
    state.counters["all_ms"] = allMs / n;
    state.counters["ratio"] = frameMs / allMs;
    state.counters["budget_share"] = frameMs / n / kBudgetMs;
    const auto& stats = skipping.lastFrame();
    state.counters["views"] = stats.views;
    state.counters["left_out"] = stats.skippedTrees;
}

void BM_TabletHomeFrame(benchmark::State& state) {
    RunningGame game;
    if (!game.ready) {
        state.SkipWithError("the home screen did not fill (local server or sample data missing?)");
        return;
    }
    drawBothWays(state, *game.delegate->window());
}
BENCHMARK(BM_TabletHomeFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The game screen of the first category, its first puzzle shown (and its picture, when it has
// one), the push finished.
void BM_TabletGameFrame(benchmark::State& state) {
    RunningGame game;
    if (!game.ready) {
        state.SkipWithError("the home screen did not fill (local server or sample data missing?)");
        return;
    }
    auto& loop = foundation::RunLoop::main();
    auto home = std::dynamic_pointer_cast<HomeScreen>(game.delegate->rootNav()->topViewController());
    auto grid = home->myCollectionView();
    home->didSelectItemAtIndexPath(*grid, ui::IndexPath::forItem(0, 0));
    std::shared_ptr<GamePlayScreen> screen;
    const bool shown = loop.runUntil(
        [&] {
            screen = std::dynamic_pointer_cast<GamePlayScreen>(game.delegate->rootNav()->topViewController());
            if (!screen || !screen->puzzleObj()) return false;
            return screen->puzzleObj()->imageSrc.empty() || screen->puzzleImageView()->image() != nullptr;
        },
        10.0);
    if (!shown) {
        state.SkipWithError("the game screen did not show its first puzzle");
        return;
    }
    loop.runUntil([] { return false; }, 1.0);  // the push and the picture's fade-in
    game.delegate->window()->layoutIfNeeded();
    drawBothWays(state, *game.delegate->window());
}
BENCHMARK(BM_TabletGameFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
