// The real window on a real (virtual) X server: it shows the frame, and a click made by the X
// server reaches the button's action. Runs only where Xvfb is installed.
#include <dlfcn.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>
#include <gtest/gtest.h>

#include "HostTestApp.h"
#include "foundation/RunLoop.h"
#include "media/AudioEngine.h"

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

// The pixel the X server holds at x, y of the window (0x00RRGGBB), read through a connection of
// the test's own (XCB, loaded with SDL's X11); nothing when it cannot be read.
std::optional<std::uint32_t> serverPixel(std::uint32_t window, int x, int y) {
    void* xcb = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!xcb) return std::nullopt;
    auto connect = reinterpret_cast<decltype(&xcb_connect)>(::dlsym(xcb, "xcb_connect"));
    auto getImage = reinterpret_cast<decltype(&xcb_get_image)>(::dlsym(xcb, "xcb_get_image"));
    auto imageReply = reinterpret_cast<decltype(&xcb_get_image_reply)>(::dlsym(xcb, "xcb_get_image_reply"));
    auto imageData = reinterpret_cast<decltype(&xcb_get_image_data)>(::dlsym(xcb, "xcb_get_image_data"));
    auto imageLength = reinterpret_cast<decltype(&xcb_get_image_data_length)>(::dlsym(xcb, "xcb_get_image_data_length"));
    auto disconnect = reinterpret_cast<decltype(&xcb_disconnect)>(::dlsym(xcb, "xcb_disconnect"));
    std::optional<std::uint32_t> pixel;
    if (connect && getImage && imageReply && imageData && imageLength && disconnect) {
        xcb_connection_t* c = connect(nullptr, nullptr);
        auto* reply = imageReply(c, getImage(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, std::int16_t(x), std::int16_t(y), 1, 1,
                                             ~0u),
                                 nullptr);
        if (reply && imageLength(reply) >= 4) {
            std::uint32_t value;
            std::memcpy(&value, imageData(reply), 4);
            pixel = value & 0xFFFFFF;
        }
        std::free(reply);
        disconnect(c);
    }
    ::dlclose(xcb);
    return pixel;
}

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
    // The loaded libraries are listed once the audio thread has loaded its own (open() waits for
    // it): the loader orders the two under a lock of its own, which ThreadSanitizer does not see.
    media::AudioEngine::shared().open();
    keepGlDriversLoaded();
    auto turnFor = [&](double seconds, const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < until) host.step();
        return done();
    };
    ASSERT_TRUE(turnFor(5, [&] { return host.framesShown() > 0; }));
    // Frames go to the window's own pixels: SDL made no renderer (an OpenGL texture) for them.
    EXPECT_EQ(SDL_GetRenderer(SDL_GetWindowFromID(host.sdlWindowId())), nullptr);
    turnFor(0.3, [] { return false; });  // let the window map

    // The server shows the first frame (the button's colour), not what the window was painted
    // with while that frame was drawn.
    const ui::Point corner = host.windowPointFor({app->button->frame().x() + 6, app->button->frame().y() + 6});
    if (host.x11WindowId() != 0) {
        const auto pixel = serverPixel(std::uint32_t(host.x11WindowId()), int(corner.x), int(corner.y));
        ASSERT_TRUE(pixel.has_value());
        EXPECT_EQ(*pixel, 0x2878DCu);
    }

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
