// The launch as a player meets it: the game started as a whole new process on a fresh home until
// it shows its first frame of the home screen with the category tiles (it prints a line then and
// ends, under MAZZOLIN_EXIT_AT_HOME_FRAME), against launch_floor doing the least such a launch
// does, on the same puzzle server. In the window (phone and tablet, on $DISPLAY) and headless.
// Game and floor take turns (game first in one pair, floor first in the next), so both meet the
// same machine. Counters: medians in ms with the 25th and 75th percentiles ("_p25", "_p75"),
// "ratio" the median of the pairs' ratios (goal 1.5 at most in the window), with its quartiles.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ui/Device.h"

extern char** environ;

namespace {

using bench::Clock;
using bench::millisecondsSince;

constexpr int kPairs = 15;

// The local server on a port of the benchmarks' own range.
puzzleserver::PuzzleServer* launchServer() {
    static std::unique_ptr<puzzleserver::PuzzleServer> instance = [] {
        auto data = puzzleserver::PuzzleData::loadFolder(MZ_SAMPLE_DATA_DIR);
        if (!data) return std::unique_ptr<puzzleserver::PuzzleServer>();
        for (int port = 39400; port < 39500; ++port) {
            puzzleserver::PuzzleServer::Options options;
            options.port = port;
            auto s = std::make_unique<puzzleserver::PuzzleServer>(*data, options);
            if (s->start()) return s;
        }
        return std::unique_ptr<puzzleserver::PuzzleServer>();
    }();
    return instance.get();
}

// Starts the program with the arguments and the extra environment, stdout to a pipe, stderr
// where the game's log would go; milliseconds until its "shown" line, nothing when it ended or
// took ten seconds without it.
std::optional<double> timeToShown(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    envText.insert(envText.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t pid = -1;
    const auto start = Clock::now();
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::optional<double> elapsed;
    if (spawned == 0) {
        std::string seen;
        char buffer[256];
        for (;;) {
            pollfd p{out[0], POLLIN, 0};
            const int remaining = 10000 - int(millisecondsSince(start));
            if (remaining <= 0 || ::poll(&p, 1, remaining) <= 0) break;
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, std::size_t(n));
            if (seen.find("home frame shown\n") != std::string::npos) {
                elapsed = millisecondsSince(start);
                break;
            }
        }
        if (!elapsed) ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(out[0]);
    return elapsed;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const double at = p * double(values.size() - 1);
    const auto low = std::size_t(at);
    const auto high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - double(low));
}

void report(benchmark::State& state, const std::string& name, const std::vector<double>& values) {
    state.counters[name + "_ms"] = percentile(values, 0.5);
    state.counters[name + "_p25"] = percentile(values, 0.25);
    state.counters[name + "_p75"] = percentile(values, 0.75);
}

// device: a profile name; empty for headless (the phone's profile).
void launchPairs(benchmark::State& state, const std::string& device) {
    auto* server = launchServer();
    if (!server) {
        state.SkipWithError("the local puzzle server did not start (sample data missing, or no free port 39400-39499?)");
        return;
    }
    const bool windowed = !device.empty();
    if (windowed && !std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY: run under Xvfb (./run bench starts one)");
        return;
    }
    ui::Device::current().selectProfile(windowed ? device : "phone");
    const auto points = ui::Screen::main().bounds().size;
    const double scale = ui::Screen::main().scale();

    const std::vector<std::string> gameEnv = {"MAZZOLIN_PUZZLE_BASE=" + server->puzzleBase(),
                                              "MAZZOLIN_PICTURE_HOST=" + server->pictureHost(),
                                              "MAZZOLIN_EXIT_AT_HOME_FRAME=1"};

    std::vector<double> game, floor, ratio;
    int pair = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i, ++pair) {
            bench::TempHome gameHome, floorHome;
            std::vector<std::string> gameArgs = {MZ_GAME_PROGRAM, "--home", gameHome.path().string(), "--device",
                                                 windowed ? device : "phone"};
            if (!windowed) gameArgs.push_back("--headless");
            std::vector<std::string> floorArgs = {MZ_LAUNCH_FLOOR, "--url", server->puzzleBase() + "category/list",
                                                  "--home", floorHome.path().string()};
            if (windowed) {
                floorArgs.insert(floorArgs.end(), {"--points", std::to_string(points.width),
                                                   std::to_string(points.height), "--scale", std::to_string(scale)});
            }
            std::optional<double> ours, bare;
            if (pair % 2 == 0) {
                ours = timeToShown(gameArgs, gameEnv);
                bare = timeToShown(floorArgs, {});
            } else {
                bare = timeToShown(floorArgs, {});
                ours = timeToShown(gameArgs, gameEnv);
            }
            if (!ours || !bare) {
                state.SkipWithError(ours ? "the floor program did not finish" : "the game did not show its home frame");
                return;
            }
            game.push_back(*ours);
            floor.push_back(*bare);
            ratio.push_back(*ours / *bare);
        }
        state.SetIterationTime(percentile(game, 0.5) / 1000);
    }
    report(state, "game", game);
    report(state, "floor", floor);
    state.counters["ratio"] = percentile(ratio, 0.5);
    state.counters["ratio_p25"] = percentile(ratio, 0.25);
    state.counters["ratio_p75"] = percentile(ratio, 0.75);
}

void BM_ProcessLaunchWindowPhone(benchmark::State& state) { launchPairs(state, "phone"); }
void BM_ProcessLaunchWindowTablet(benchmark::State& state) { launchPairs(state, "tablet"); }
void BM_ProcessLaunchHeadless(benchmark::State& state) { launchPairs(state, ""); }

}  // namespace

BENCHMARK(BM_ProcessLaunchWindowPhone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProcessLaunchWindowTablet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProcessLaunchHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
