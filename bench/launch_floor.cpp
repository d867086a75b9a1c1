// The floor of a launch as a whole process, for launch_process_bench: the least a program does to
// show what the game's launch shows. With a window: open one of the game's size (the same zoom
// rule), one loopback request for the category list, one durable write of the answer (write,
// fsync, rename, folder fsync), one frame shown in the window's own pixels. Headless: the request
// and the write.
// Then "home frame shown" on stdout and the end, as the game does under MAZZOLIN_EXIT_AT_HOME_FRAME.
//
//   launch_floor --url URL --home DIR [--points W H --scale S]
#include <SDL.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The host's zoom rule: the largest that fits the desktop, never above the screen's scale.
double chooseZoom(double width, double height, double scale) {
    SDL_Rect usable{0, 0, 1280, 800};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const double room[2] = {std::max(usable.w - 32, 320) * 1.0, std::max(usable.h - 64, 320) * 1.0};
    for (double zoom : {3.0, 2.5, 2.0, 1.5, 1.25, 1.0, 0.75}) {
        if (zoom > scale) continue;
        if (width * zoom <= room[0] && height * zoom <= room[1]) return zoom;
    }
    return 0.5;
}

size_t collect(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

bool fetch(const std::string& url, std::string& body) {
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    long status = 0;
    const bool ok = curl_easy_perform(curl) == CURLE_OK &&
                    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
    curl_easy_cleanup(curl);
    return ok;
}

bool durableWrite(const std::string& folder, const std::string& data) {
    const std::string file = folder + "/settings", temporary = file + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, data.data(), data.size()) == ssize_t(data.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) return false;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool synced = ::fsync(dir) == 0;
    ::close(dir);
    return synced;
}

}  // namespace

int main(int argc, char** argv) {
    std::string url, home;
    double width = 0, height = 0, scale = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--url" && i + 1 < argc) url = argv[++i];
        else if (arg == "--home" && i + 1 < argc) home = argv[++i];
        else if (arg == "--points" && i + 2 < argc) width = std::atof(argv[++i]), height = std::atof(argv[++i]);
        else if (arg == "--scale" && i + 1 < argc) scale = std::atof(argv[++i]);
        else {
            std::fprintf(stderr, "launch_floor: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (url.empty() || home.empty()) {
        std::fprintf(stderr, "usage: launch_floor --url URL --home DIR [--points W H --scale S]\n");
        return 2;
    }
    const bool windowed = width > 0 && height > 0;

    SDL_Window* window = nullptr;
    if (windowed) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
        // The frame goes to the window's own pixels, as the game's do (no OpenGL context on X11).
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        const double zoom = chooseZoom(width, height, scale);
        window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(std::lround(width * zoom)),
                                  int(std::lround(height * zoom)), SDL_WINDOW_RESIZABLE);
        if (!window || !SDL_GetWindowSurface(window)) return 1;
    }

    std::string body;
    if (!fetch(url, body) || !durableWrite(home, body)) return 1;

    if (windowed) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        SDL_Surface* pixels = SDL_GetWindowSurface(window);
        if (!pixels || SDL_FillRect(pixels, nullptr, SDL_MapRGB(pixels->format, 0xf4, 0xef, 0xe6)) != 0 ||
            SDL_UpdateWindowSurface(window) != 0)
            return 1;
    }
    std::fputs("home frame shown\n", stdout);
    std::fflush(stdout);
    std::_Exit(0);
}
