#pragma once
// What the game's benchmarks share: a fresh home per launch, the local puzzle server with the
// sample data in this process, the process set up once on the system clock.
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/AppSettings.h"
#include "foundation/Config.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "foundation/Resources.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "net/HttpClient.h"
#include "net/ImageLoader.h"
#include "network/PuzzleServerProtocol.h"
#include "puzzleserver/PuzzleServer.h"
#include "ui/Application.h"
#include "ui/Device.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class TempHome {
public:
    // mkdtemp picks a name nobody holds and makes the folder in one step, readable by us alone.
    TempHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mazzolin-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "cannot make a temporary home");
        m_path = pattern;
    }
    ~TempHome() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The local server with the sample data, started once for the process; nullptr when it cannot.
inline puzzleserver::PuzzleServer* server() {
    static std::unique_ptr<puzzleserver::PuzzleServer> instance = [] {
        std::string error;
        auto data = puzzleserver::PuzzleData::loadFolder(MZ_SAMPLE_DATA_DIR, &error);
        if (!data) return std::unique_ptr<puzzleserver::PuzzleServer>();
        auto s = std::make_unique<puzzleserver::PuzzleServer>(std::move(*data));
        if (!s->start(&error)) return std::unique_ptr<puzzleserver::PuzzleServer>();
        return s;
    }();
    return instance.get();
}

// The system clock, the bundle, the settings pointed at the local server; the device profile.
// False when the server did not start.
inline bool prepareProcess(const std::string& device) {
    static bool done = [] {
        foundation::RunLoop::main().useSystemClock();
        foundation::resources::setRoot(MZ_SOURCE_DIR "/resources");
        AppSettings::registerAppSettings();
        return true;
    }();
    (void)done;
    ui::Device::current().selectProfile(device);
    auto* srv = server();
    if (!srv) return false;
    foundation::Config::shared().setOverride(PuzzleServerProtocol::kPuzzleBaseSetting, srv->puzzleBase());
    foundation::Config::shared().setOverride(PuzzleServerProtocol::kPictureHostSetting, srv->pictureHost());
    return true;
}

// A fresh installation, as a new process finds it: its own home, defaults read from there, no
// application running, nobody observing its notifications, no pictures in memory and no timers
// on the main loop (what an earlier launch left would otherwise serve a later one, whatever its
// delegate, or fire in the middle of it).
inline void freshInstallation(const TempHome& home) {
    ui::Application::shared().reset();
    foundation::RunLoop::main().useSystemClock();
    foundation::NotificationCenter::defaultCenter().reset();
    net::ImageLoader::shared().clearMemory();
    foundation::paths::configure("mazzolin", home.path());
    foundation::UserDefaults::resetStandard();
}

// Lets the shared picture loader finish its downloads and disk writes, so that none lands in a
// home after it is removed, nor runs into the next measured launch.
inline void finishPictureWork() {
    auto& loader = net::ImageLoader::shared();
    auto& loop = foundation::RunLoop::main();
    // Each step hands the next one over through the main loop: a disk look-up may start a
    // download, a download is decoded, and a decoded picture is written to disk.
    for (int round = 0; round < 20; ++round) {
        loop.runUntil([&] { return loader.httpClient().activeCount() == 0; }, 10.0);
        for (int step = 0; step < 2; ++step) {
            loop.drain();
            loader.waitForQueues();
        }
        loop.drain();
        if (loader.httpClient().activeCount() == 0) break;
    }
}

}  // namespace bench
