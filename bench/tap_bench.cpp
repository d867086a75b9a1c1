// A tile tap on the home screen to the game screen's first drawn puzzle, against the local
// puzzle server in this process, on the phone: on a fresh home (the store's first open and its
// table made, page 0 fetched, stored and read back, the first-visit points stored) and on a
// resumed category (a second run of that home: the store's first open, the rows read back, no
// request). Next to them, in the same iterations, the store's key derivation alone: a new
// encrypted database opened and keyed, and its first table made. The cipher settings the
// stored files rely on fix that cost; "fresh_per_key" and "resumed_per_key" are the taps over it.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <optional>

#include "BenchSupport.h"
#include "app/AppDelegate.h"
#include "data/DataSettings.h"
#include "data/FMDBManager.h"
#include "data/HistoryObjManager.h"
#include "data/UserDataBasic.h"
#include "foundation/Log.h"
#include "render/Renderer.h"
#include "screens/game/GamePlayScreen.h"
#include "screens/home/HomeScreen.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

using bench::Clock;
using bench::millisecondsSince;

void forgetRun() {
    HistoryObjManager::resetForTesting();
    FMDBManager::resetForTesting();
}

// One run of the game on the home: launched, the grid filled; then the first tile tapped and
// the time to the drawn frame with the puzzle measured. Nothing when something did not arrive.
std::optional<double> tapFirstTile(const bench::TempHome& home, render::Renderer& renderer, render::Surface& surface) {
    bench::freshInstallation(home);
    forgetRun();
    // A player who has taken the daily reward and answered the rating prompt: no dialog at the
    // activation stands between the tap and the tile.
    auto& defaults = foundation::UserDefaults::standard();
    for (const char* key : {UDKey::EverydayFirstLaunchFirstRunDate, UDKey::EverydayFirstLaunchDate,
                            UDKey::GoToAppStoreFirstRunDate, UDKey::GoToAppStoreDate})
        defaults.set(key, foundation::Value(std::int64_t(1)));
    defaults.set(UDKey::EverydayFirstLaunch, foundation::Value("has"));
    defaults.set(UDKey::GoToAppStore, foundation::Value("has"));
    auto& loop = foundation::RunLoop::main();
    auto delegate = std::make_shared<AppDelegate>();
    ui::Application::shared().launch(delegate);
    auto homeScreen = std::dynamic_pointer_cast<HomeScreen>(delegate->rootNav()->topViewController());
    std::optional<double> elapsed;
    auto grid = homeScreen ? homeScreen->myCollectionView() : nullptr;
    if (grid && loop.runUntil([&] { return !homeScreen->categoryArray().empty(); }, 10.0)) {
        auto window = delegate->window();
        window->layoutIfNeeded();
        const ui::Rect tile =
            grid->convertRectTo(grid->frameForItemAtIndexPath(ui::IndexPath::forItem(0, 0)), nullptr);
        const auto start = Clock::now();
        window->sendTouch(ui::TouchPhase::Began, tile.center());
        window->sendTouch(ui::TouchPhase::Ended, tile.center());
        std::shared_ptr<GamePlayScreen> game;
        const bool shown = loop.runUntil(
            [&] {
                game = std::dynamic_pointer_cast<GamePlayScreen>(delegate->rootNav()->topViewController());
                return game && game->puzzleObj() != nullptr;
            },
            10.0);
        if (shown) {
            window->layoutIfNeeded();
            renderer.draw(*window, surface);
            benchmark::DoNotOptimize(surface.data());
            elapsed = millisecondsSince(start);
        }
    }
    bench::finishPictureWork();
    ui::Application::shared().reset();
    delegate.reset();
    loop.drain();
    forgetRun();
    return elapsed;
}

// A new database keyed with the game's passphrase, up to its first write (an empty file is keyed
// only when a page is first written).
double keyDerivation(const bench::TempHome& home) {
    const auto file = home.path() / "key-only.sqlite";
    std::error_code ec;
    std::filesystem::remove(file, ec);
    const std::string passphrase = databasePassphrase();
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_key(db, passphrase.data(), static_cast<int>(passphrase.size()));
    sqlite3_exec(db, "create table keyed (x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return millisecondsSince(start);
}

void BM_TileTapToFirstPuzzle(benchmark::State& state) {
    if (!bench::prepareProcess("phone")) {
        state.SkipWithError("the local puzzle server did not start (sample data missing?)");
        return;
    }
    registerDataSettings();
    foundation::LogCapture quiet;  // the store logs a line per record
    render::Renderer renderer;
    const auto pixels = ui::Screen::main().currentModeSize();
    render::Surface surface(int(pixels.width), int(pixels.height));

    double freshMs = 0, resumedMs = 0, keyMs = 0;
    for (auto _ : state) {
        bench::TempHome home;
        const auto fresh = tapFirstTile(home, renderer, surface);
        const auto resumed = tapFirstTile(home, renderer, surface);
        if (!fresh || !resumed) {
            state.SkipWithError("the category or its first page did not arrive");
            return;
        }
        const double key = keyDerivation(home);
        state.SetIterationTime(*fresh / 1000);
        freshMs += *fresh;
        resumedMs += *resumed;
        keyMs += key;
    }
    const double n = double(state.iterations());
    state.counters["fresh_ms"] = freshMs / n;
    state.counters["resumed_ms"] = resumedMs / n;
    state.counters["key_ms"] = keyMs / n;
    state.counters["fresh_per_key"] = freshMs / keyMs;
    state.counters["resumed_per_key"] = resumedMs / keyMs;
}
BENCHMARK(BM_TileTapToFirstPuzzle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
