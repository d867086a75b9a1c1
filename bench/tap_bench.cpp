// A tile tap on the home screen to the first frame that shows the game screen's puzzle whole (the
// 0.35 s slide-in over, the puzzle loaded and drawn), in a real SDL window (DISPLAY set, Xvfb on
// a server) on a fresh home against the local puzzle server in this process: the store's first
// open and its table made, page 0 fetched, stored and read back, the first-visit points stored.
// Three figures per device: "start", the tap to the slide's first frame (the game screen made; its
// store opens on a worker meanwhile); "gap", the longest wait between two frames of the slide-in
// (where the key derivation or the page store would show if they ran on the main loop); "tap", the
// tap to the first frame with the puzzle whole (a page answered during the slide is stored and
// shown once it has ended). Next to them, in the same iterations, the store's key derivation
// alone: a new encrypted database opened and keyed, and its first table made.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <typeinfo>

#include "WindowRun.h"
#include "data/DataSettings.h"
#include "data/FMDBManager.h"
#include "data/HistoryObjManager.h"
#include "screens/game/GamePlayScreen.h"
#include "ui/NavigationController.h"

namespace {

using bench::Clock;
using bench::millisecondsSince;

void forgetRun() {
    HistoryObjManager::resetForTesting();
    FMDBManager::resetForTesting();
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

// One launch: the grid filled, then the first tile tapped; the time from the tap to the first
// frame with the puzzle whole and the longest gap between frames meanwhile. False when something
// did not arrive.
int s_runs = 0;

bool tapFirstTile(const std::string& device, double& tapMs, double& startMs, double& gapMs, std::string& error) {
    ++s_runs;
    forgetRun();
    bench::WindowRun run(device, bench::answerLaunchDialogs);
    if (!run.ok()) {
        error = run.error();
        return false;
    }
    if (!run.turnUntil([&] { return run.homeFilled(); }, 10.0)) {
        error = "the home screen did not fill";
        return false;
    }
    run.turnFor(0.6);  // the logos' fade-in
    const std::size_t from = run.frames().size();
    const double tapAt = bench::steadyNowMs();
    run.tapFirstTile();
    double slideEnd = -1;
    const bool whole = run.turnUntil(
        [&] {
            auto nav = run.nav();
            auto game = nav ? std::dynamic_pointer_cast<GamePlayScreen>(nav->topViewController()) : nullptr;
            if (slideEnd < 0 && game && !nav->isTransitioning()) slideEnd = bench::steadyNowMs();
            return game && game->puzzleObj() && !nav->isTransitioning();
        },
        10.0);
    // The last frame shown has it, unless something changed since (or its slot had not come).
    if (!whole || (run.window().needsDisplay() && !run.nextFrame())) {
        auto nav = run.nav();
        auto top = nav ? nav->topViewController() : nullptr;
        auto game = std::dynamic_pointer_cast<GamePlayScreen>(top);
        error = std::string("the game screen did not show its first puzzle (on top: ") +
                (top ? typeid(*top).name() : "nothing") + (game && !game->puzzleObj() ? ", no puzzle" : "") +
                (nav && nav->isTransitioning() ? ", still sliding" : "") + ", run " + std::to_string(s_runs) + ")";
        return false;
    }
    tapMs = run.frames().back().shownAtMs - tapAt;
    // The slide's frames: from the first after the tap to the last before it ended.
    gapMs = 0;
    startMs = from < run.frames().size() ? run.frames()[from].shownAtMs - tapAt : 0;
    for (std::size_t i = from + 1; i < run.frames().size() && run.frames()[i].shownAtMs <= slideEnd; ++i)
        gapMs = std::max(gapMs, run.frames()[i].shownAtMs - run.frames()[i - 1].shownAtMs);
    return true;
}

void BM_TileTapToPuzzleShown(benchmark::State& state, const std::string& device) {
    registerDataSettings();
    bench::TempHome keyHome;
    std::vector<double> taps, starts, gaps, keys;
    for (auto _ : state) {
        double tap = 0, start = 0, gap = 0;
        std::string error;
        if (!tapFirstTile(device, tap, start, gap, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        keys.push_back(keyDerivation(keyHome));
        state.SetIterationTime(tap / 1000);
        taps.push_back(tap);
        starts.push_back(start);
        gaps.push_back(gap);
    }
    forgetRun();
    using bench::FrameFigures;
    state.counters["tap_med"] = FrameFigures::quantile(taps, 0.5);
    state.counters["tap_p10"] = FrameFigures::quantile(taps, 0.1);
    state.counters["tap_p90"] = FrameFigures::quantile(taps, 0.9);
    state.counters["start_med"] = FrameFigures::quantile(starts, 0.5);
    state.counters["start_p90"] = FrameFigures::quantile(starts, 0.9);
    state.counters["gap_med"] = FrameFigures::quantile(gaps, 0.5);
    state.counters["gap_p90"] = FrameFigures::quantile(gaps, 0.9);
    state.counters["gap_worst"] = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
    state.counters["key_ms"] = FrameFigures::quantile(keys, 0.5);
}
BENCHMARK_CAPTURE(BM_TileTapToPuzzleShown, phone, std::string("phone"))
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_TileTapToPuzzleShown, tablet, std::string("tablet"))
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
