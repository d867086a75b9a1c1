#pragma once
// A clean world for one test: a fresh temporary home for the three app folders, the manual
// clock, fresh user defaults, no settings overrides and no notification observers.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "foundation/Value.h"

namespace testsupport {

// A temporary folder removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    const std::filesystem::path& home() const { return m_home.path(); }
    // The repository's resources folder (the bundle).
    static std::filesystem::path resourceRoot();

private:
    TempDir m_home;
};

// A moment given by its local (TZ) calendar components.
foundation::Date localDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// A fixture that gives each test its own TestEnvironment.
class EnvironmentTest : public ::testing::Test {
protected:
    TestEnvironment env;
};

}  // namespace testsupport
