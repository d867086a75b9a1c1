/*
 * Builds a fresh world for each test. TempDir gives a uniquely named folder that is removed
 * afterwards, and ScopedEnv swaps one environment variable and restores it. TestEnvironment points
 * the app's paths at its temporary home. It resets the shared config, user defaults,
 * notifications, clock source and run loop on construction, and resets them again when it goes.
 */
#include "support/TestEnvironment.h"

#include <cstdlib>
#include <random>

#include "foundation/Calendar.h"
#include "foundation/Config.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "foundation/Resources.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"

namespace testsupport {

TempDir::TempDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory fails when the name is already taken, so the loop draws new random names
    // until one is free.
    for (;;) {
        m_path = base / ("mazzolin-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(m_path, ec)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

// m_name keeps the caller's pointer, so the name must outlive the object.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    // The old value is copied at once, because the pointer getenv returns may not survive setenv.
    if (const char* old = std::getenv(name)) m_old = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_old) ::setenv(m_name, m_old->c_str(), 1);
    else ::unsetenv(m_name);
}

foundation::Date localDate(int year, int month, int day, int hour, int minute, int second) {
    return foundation::calendar::fromComponents({year, month, day, hour, minute, second});
}

std::filesystem::path TestEnvironment::resourceRoot() { return std::filesystem::path(MZ_SOURCE_DIR) / "resources"; }

TestEnvironment::TestEnvironment() {
    // The home is set first. The destructor does not undo it, and the TempDir member is removed
    // only after the destructor body has run.
    foundation::paths::configure("mazzolin", m_home.path());
    foundation::resources::setRoot(resourceRoot());
    foundation::Config::shared().setEnvironmentPrefix("MAZZOLIN_");
    foundation::Config::shared().clearOverrides();
    foundation::UserDefaults::resetStandard();
    foundation::NotificationCenter::defaultCenter().reset();
    foundation::calendar::setNowSource({});
    foundation::RunLoop::main().useManualClock();
}

TestEnvironment::~TestEnvironment() {
    foundation::RunLoop::main().useManualClock();  // drops timers that point into the test
    foundation::NotificationCenter::defaultCenter().reset();
    foundation::UserDefaults::resetStandard();
    foundation::Config::shared().clearOverrides();
    foundation::calendar::setNowSource({});
}

}  // namespace testsupport
