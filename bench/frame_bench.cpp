// Frames as a player meets them: the game in a real SDL window (Xvfb on a server, DISPLAY set),
// on the phone and the tablet at their scales, each frame timed from the start of its drawing
// to its copy to the window shown. The phases of one run:
//   first   the launch's frames to the home screen with its tiles and their logos (cold: nothing
//           drawn before; "first_ms" is the very first frame);
//   slide   a tile tapped, the game screen sliding in (0.35 s) until the puzzle shows whole;
//   favs    the favourites list with 1,000 rows scrolled, a step a frame;
//   tips    the analysis screen with a long analysis text scrolled, a step a frame.
// Each phase reports per-frame median, 10th and 90th percentiles, worst and the count over the
// goal of a quarter of 60 Hz (4.17 ms), and the medians of the drawing and the copy alone.
#include <benchmark/benchmark.h>

#include "WindowRun.h"
#include "data/PuzzleObj.h"
#include "screens/analysis/ShowTipsScreen.h"
#include "screens/favourites/MyCollectScreen.h"
#include "screens/game/GamePlayScreen.h"
#include "screens/goToVC.h"

namespace {

using bench::FrameFigures;
using bench::WindowRun;

constexpr int kFavourites = 1000;
constexpr int kScrollFrames = 90;
constexpr double kScrollStep = 24;  // points a frame: a brisk flick

std::shared_ptr<PuzzleObj> samplePuzzle(int index, std::string analysis = "水越洗越脏：洗东西的是水。") {
    auto p = std::make_shared<PuzzleObj>();
    p->puzzleId = std::to_string(1000 + index);
    p->categoryId = "1";
    p->categoryName = "脑筋急转弯";
    p->difficult = 3;
    p->title = "第" + std::to_string(index + 1) + "题：什么东西越洗越脏？";
    p->analysis = std::move(analysis);
    p->type = index % 3;
    p->collectTime = "2026-12-14 9:" + std::to_string(index % 60);
    for (int i = 0; i < 3; ++i) {
        auto a = std::make_shared<answerObj>();
        a->answer = "答案 " + std::to_string(i + 1);
        a->isCorrect = i == 0;
        p->answersArray.push_back(a);
    }
    return p;
}

bool transitionDone(WindowRun& run) {
    auto nav = run.nav();
    return nav && !nav->isTransitioning();
}

template <class Screen>
std::shared_ptr<Screen> top(WindowRun& run) {
    auto nav = run.nav();
    return nav ? std::dynamic_pointer_cast<Screen>(nav->topViewController()) : nullptr;
}

void BM_WindowFrames(benchmark::State& state, const std::string& device) {
    const bool tablet = device == "tablet";
    FrameFigures first, launch, slide, favs, tips;
    for (auto _ : state) {
        WindowRun run(device, bench::answerLaunchDialogs);
        if (!run.ok()) {
            state.SkipWithError(run.error().c_str());
            return;
        }
        // Launch: the home screen filled and its logos faded in.
        if (!run.turnUntil([&] { return run.homeFilled(); }, 10.0)) {
            state.SkipWithError("the home screen did not fill");
            return;
        }
        run.turnFor(0.6);
        if (!run.frames().empty()) first.add(run.frames().front());
        launch.add(run.frames());

        // The slide-in of the game screen, until its puzzle shows whole.
        std::size_t from = run.frames().size();
        run.tapFirstTile();
        const bool shown = run.turnUntil(
            [&] {
                auto game = top<GamePlayScreen>(run);
                return game && game->puzzleObj() && transitionDone(run);
            },
            10.0);
        if (!shown) {
            state.SkipWithError("the game screen did not show its first puzzle");
            return;
        }
        if (run.window().needsDisplay()) run.nextFrame();
        slide.add({run.frames().begin() + std::ptrdiff_t(from), run.frames().end()});
        run.turnFor(0.5);

        // The favourites list, filled with rows and scrolled.
        if (tablet) goToVC::sharedInstance().goToMyCollectD();
        else goToVC::sharedInstance().goToMyCollect();
        auto list = top<MyCollectScreen>(run);
        if (!list || !run.turnUntil([&] { return transitionDone(run); }, 5.0)) {
            state.SkipWithError("the favourites list did not open");
            return;
        }
        PuzzleObjArray rows;
        for (int i = 0; i < kFavourites; ++i) rows.push_back(samplePuzzle(i));
        list->setCollectArray(std::move(rows));
        list->emptyLabel()->setHidden(true);
        list->myTableView()->setHidden(false);
        list->myTableView()->reloadData();
        run.turnFor(0.3);
        favs.add(run.scrollFrames(kScrollStep, kScrollFrames));

        // The analysis of a puzzle with a long text, scrolled.
        std::string longText;
        for (int i = 0; i < 120; ++i) longText += "这道题的圈套在于字面意思，答案藏在问题里。";
        if (tablet) goToVC::sharedInstance().goToShowTipsDWithPuzzleObj(samplePuzzle(0, longText));
        else goToVC::sharedInstance().goToShowTipsWithPuzzleObj(samplePuzzle(0, longText));
        if (!top<ShowTipsScreen>(run) || !run.turnUntil([&] { return transitionDone(run); }, 5.0)) {
            state.SkipWithError("the analysis screen did not open");
            return;
        }
        run.turnFor(0.3);
        tips.add(run.scrollFrames(kScrollStep, kScrollFrames / 2));
        tips.add(run.scrollFrames(-kScrollStep, kScrollFrames / 2));
    }
    state.counters["first_ms"] = FrameFigures::quantile(first.total, 0.5);
    launch.report(state, "launch");
    slide.report(state, "slide");
    favs.report(state, "favs");
    tips.report(state, "tips");
}
BENCHMARK_CAPTURE(BM_WindowFrames, phone, std::string("phone"))->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_WindowFrames, tablet, std::string("tablet"))->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
