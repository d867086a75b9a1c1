// The real window on a real (virtual) X server: a click made by the X server reaches the
// button's action. Runs only where Xvfb is installed.
#include <dlfcn.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <vector>
#include <gtest/gtest.h>

#include "HostTestApp.h"
#include "foundation/RunLoop.h"

extern char** environ;

namespace {

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string rest = path;
    for (std::size_t start = 0; start <= rest.size();) {
        std::size_t end = rest.find(':', start);
        if (end == std::string::npos) end = rest.size();
        const std::string dir = rest.substr(start, end - start);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// An Xvfb on a display number it picks itself (-displayfd), stopped with the object.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                              nullptr};
        if (::posix_spawnp(&m_pid, "Xvfb", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) m_pid = 0;
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (m_pid && ::poll(&p, 1, 10000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) m_display = ":" + number;
    }
    ~VirtualDisplay() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = 0;
    std::string m_display;
};

// Mesa unloads the GL driver it loaded for the window when the X display closes; blocks that the
// driver's globals still pointed to then look leaked, in a library nobody can name any more.
// Kept loaded to the end, they stay what they are: the driver's own data for the process.
void keepGlDriversLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.ends_with("_dri.so")) static_cast<std::vector<std::string>*>(out)->emplace_back(name);
            return 0;
        },
        &drivers);
    for (const auto& path : drivers) ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

using hosttest::ScopedEnv;

class XvfbWindowTest : public hosttest::HostTest {};

TEST_F(XvfbWindowTest, AClickOnTheButtonRunsItsAction) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    VirtualDisplay xvfb;
    ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
    ScopedEnv display("DISPLAY", xvfb.display());
    ScopedEnv driver("SDL_VIDEODRIVER", "x11");

    // Real time, as in the program: the host waits on SDL's events and the loop's timers.
    auto& loop = foundation::RunLoop::main();
    loop.useSystemClock();
    // Bounds every wait, so a lost click fails the test instead of hanging it.
    auto heartbeat = loop.schedule(0.05, true, [] {});

    host::Host host(appInfo(), windowed());
    ASSERT_TRUE(host.start(factory()));
    keepGlDriversLoaded();
    auto turnFor = [&](double seconds, const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < until) host.step();
        return done();
    };
    ASSERT_TRUE(turnFor(5, [&] { return host.framesShown() > 0; }));
    turnFor(0.3, [] { return false; });  // let the window map

    const ui::Point at = host.windowPointFor(app->button->frame().center());
    if (onPath("xdotool") && host.x11WindowId() != 0) {
        // The X server makes the click, as a real mouse would.
        const std::string command = "xdotool mousemove --window " + std::to_string(host.x11WindowId()) + " " +
                                    std::to_string(int(at.x)) + " " + std::to_string(int(at.y)) + " click 1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    } else {
        for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
            SDL_Event event{};
            event.type = type;
            event.button.windowID = host.sdlWindowId();
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.x = int(at.x);
            event.button.y = int(at.y);
            SDL_PushEvent(&event);
        }
    }
    EXPECT_TRUE(turnFor(10, [&] { return *app->taps > 0; })) << "the click did not reach the button";
    EXPECT_EQ(*app->taps, 1);

    host.requestClose();
    EXPECT_TRUE(turnFor(10, [&] { return host.isFinished(); }));
    heartbeat->invalidate();
    EXPECT_EQ(app->callNames().back(), "willTerminate");
}

}  // namespace
