#pragma once
// The desktop host: runs an application of the ui layer as a phone would, in an SDL2 window
// (or without one), on the main loop.
//
// A run: the app's folders and device profile are set, the application launches
// (didFinishLaunching, then didBecomeActive), and the loop turns: input from the window, the
// main loop's posted work and timers, and a new frame only when the screen changed or an
// animation runs. Leaving (closing the window, Esc, --quit-after, SIGINT/SIGTERM headless) is
// what a phone does when the player leaves and the app is later ended: resign active, enter the
// background, keep the loop turning while network work is outstanding (at most 5 s), then
// will-terminate, the screenshot if asked for, and the end.
//
// The host reads time from foundation::RunLoop::main(): on the system clock it waits for events
// and timers in real time; on a manual clock (tests) each turn moves the clock by at most one
// frame instead of waiting, so a scripted run costs no real time.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <thread>

#include "host/Options.h"
#include "ui/Application.h"
#include "ui/Geometry.h"
#include "ui/View.h"

namespace host {

// What the program tells the host about itself.
struct AppInfo {
    std::string name;         // the folder name under the XDG bases (lower case, no spaces)
    std::string displayName;  // window title and --version
    std::string version;
    std::filesystem::path resourceRoot;  // the bundle; empty leaves foundation's root as it is
    // The families the app's text uses besides the system font: set up while the window opens.
    std::vector<std::string> fontFamilies = {};
};

// True once the app shows what it launched for. With a window, the first frame waits for it
// while requests are in flight (half a second at most). With MAZZOLIN_EXIT_AT_HOME_FRAME set
// (launch measurements), the first frame shown after it is true (without a window: laid out)
// prints "home frame shown" on stdout and ends the process at once.
using LaunchShownCheck = std::function<bool()>;

// Makes the application delegate; called once, after the folders and the device are set.
using DelegateFactory = std::function<std::shared_ptr<ui::ApplicationDelegate>()>;

enum class Key { Home, Network, Leave };

// One frame shown in the window: when (steady clock, milliseconds) and what it cost to draw and
// to copy to the window and show (benchmarks).
struct FrameTiming {
    double shownAtMs = 0;
    double drawMs = 0;
    double copyMs = 0;
};

class Frontend;

class Host {
public:
    // How long the loop runs on after the player left while network work is outstanding.
    static constexpr double kClosingGrace = 5.0;
    // Frame interval while something animates.
    static constexpr double kFrameInterval = 1.0 / 60.0;

    Host(AppInfo info, Options options);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The whole run: start, turn until finished. Returns the exit code (0, or 1 when the home is
    // in use by another copy, a layout file is missing or damaged, the window
    // could not open or the screenshot could not be written).
    int run(const DelegateFactory& makeDelegate);

    // The pieces of run(), for tests. start() is false (logged) when the window cannot open, or
    // when another copy already runs with the same home: the data folder is locked from the
    // start to the end of a run.
    bool start(const DelegateFactory& makeDelegate);
    void setLaunchShownCheck(LaunchShownCheck check) { m_launchShown = std::move(check); }
    // One turn of the loop; false once the run has finished.
    bool step();
    // The player leaves: the closing sequence starts (nothing when it already has).
    void requestClose();
    bool isClosing() const { return m_phase == Phase::Closing; }
    bool isFinished() const { return m_phase == Phase::Finished; }
    int exitCode() const { return m_exitCode; }

    // Input in points of the device screen: what the window turns the mouse into.
    void pointer(ui::TouchPhase phase, ui::Point location);
    // Scrolls the innermost scroll view under the point by (dx, dy) points.
    void scroll(ui::Point location, double dx, double dy);
    void key(Key key);

    bool isAtHomeScreen() const { return m_atHome; }
    bool isNetworkCut() const { return m_networkCut; }
    // True while network work keeps a closing run alive: requests in flight or the network
    // activity indicator.
    bool hasOutstandingWork() const;

    const AppInfo& appInfo() const { return m_info; }
    const Options& options() const { return m_options; }

    // The window, when there is one (tests).
    bool hasWindow() const;
    std::uint32_t sdlWindowId() const;
    // The native X11 window id, 0 elsewhere.
    std::uint64_t x11WindowId() const;
    // A point of the device screen in the window's coordinates (where the mouse would be).
    ui::Point windowPointFor(ui::Point screenPoint) const;
    // Frames shown since the start.
    std::uint64_t framesShown() const;
    // Called after each frame shown in the window (set before start() to see the first).
    void setFrameObserver(std::function<void(const FrameTiming&)> observer);

private:
    enum class Phase { Idle, Running, Closing, Finished };

    double plannedWait() const;
    bool holdsFirstFrame() const;
    bool closingIsIdle() const;
    void afterTurn();
    void cancelTouch();
    void finish();
    void updateTitle();
    bool lockHome();
    void releaseHome();
    // Logs why the window did not open and ends the start; false.
    bool windowFailed(const std::string& error);

    AppInfo m_info;
    Options m_options;
    Phase m_phase = Phase::Idle;
    int m_exitCode = 0;
    std::unique_ptr<Frontend> m_frontend;
    double m_quitAt = -1;
    double m_closeDeadline = -1;
    bool m_atHome = false;
    bool m_networkCut = false;
    ui::Point m_lastPointer;
    bool m_installedSignals = false;
    LaunchShownCheck m_launchShown;
    bool m_exitAtShownLaunch = false;
    double m_firstFrameHeldUntil = -1;
    std::thread m_fontWarmup;
    int m_homeLock = -1;
    std::function<void(const FrameTiming&)> m_frameObserver;
};

// The program's main: parses the command line (--help and --version print and return 0; a bad
// command line prints the error and returns 2; no display without --headless says how to run
// and returns 1), then runs a Host.
int runMain(int argc, char** argv, const AppInfo& info, const DelegateFactory& makeDelegate,
            const LaunchShownCheck& launchShown = {});

}  // namespace host
