#include <csignal>
#include <fstream>
#include <random>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

using foundation::UserDefaults;
using foundation::Value;

class UserDefaultsTest : public testsupport::EnvironmentTest {};

TEST_F(UserDefaultsTest, ValuesSurviveAReopenWithTheirKinds) {
    auto& defaults = UserDefaults::standard();
    defaults.set("int", Value(-5));
    defaults.set("flag", Value(true));
    defaults.set("data", Value(foundation::Bytes{1, 2, 3}));
    defaults.set("date", Value(foundation::Date{1234.5}));
    defaults.set("dict", Value(Value::Dictionary{{"records", Value(Value::Array{Value("a")})}}));
    ASSERT_TRUE(defaults.synchronize());

    UserDefaults reopened(defaults.path());
    EXPECT_EQ(reopened.integer("int"), -5);
    EXPECT_TRUE(reopened.boolean("flag"));
    EXPECT_EQ(reopened.object("data"), Value(foundation::Bytes{1, 2, 3}));
    EXPECT_EQ(reopened.object("date").asDate().secondsSince1970, 1234.5);
    EXPECT_EQ(reopened.object("dict")["records"][0].asString(), "a");
    EXPECT_TRUE(reopened.object("absent").isNull());
}

TEST_F(UserDefaultsTest, FileIsPrivateToTheOwner) {
    auto& defaults = UserDefaults::standard();
    defaults.set("k", Value(1));
    ASSERT_TRUE(defaults.synchronize());
    struct stat file {}, dir {};
    ASSERT_EQ(::stat(defaults.path().c_str(), &file), 0);
    ASSERT_EQ(::stat(defaults.path().parent_path().c_str(), &dir), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
}

TEST_F(UserDefaultsTest, CorruptFileIsMovedAsideAndTheStoreStartsEmpty) {
    const auto file = foundation::paths::configDir() / "user-defaults.cbor";
    foundation::paths::ensureDir(file.parent_path());
    std::ofstream(file) << "\xff\x00garbage";
    foundation::LogCapture capture;
    UserDefaults defaults(file);
    EXPECT_TRUE(defaults.dictionary().empty());
    EXPECT_TRUE(capture.contains("moved aside"));
    int aside = 0;
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos) ++aside;
    EXPECT_EQ(aside, 1);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A child process rewrites the store in a loop; it is killed at random moments. Each time the
// file must read back whole: one complete generation, never a mix or a torn file.
TEST_F(UserDefaultsTest, SurvivesSigkillDuringSynchronize) {
    const auto file = foundation::paths::configDir() / "user-defaults.cbor";
    std::mt19937 random(42);
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            UserDefaults defaults(file);
            for (std::int64_t generation = defaults.integer("generation") + 1;; ++generation) {
                defaults.set("generation", Value(generation));
                defaults.set("payload", Value(std::string(1000 + generation % 5000, 'a' + generation % 26)));
                defaults.synchronize();
            }
        }
        ::usleep(std::uniform_int_distribution<int>(2000, 40000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        foundation::LogCapture capture;
        UserDefaults readBack(file);
        ASSERT_FALSE(capture.contains("moved aside")) << "round " << round;
        if (readBack.dictionary().empty()) continue;  // killed before the first write landed
        const std::int64_t generation = readBack.integer("generation");
        EXPECT_EQ(readBack.object("payload").asString(),
                  std::string(1000 + generation % 5000, 'a' + generation % 26));
    }
}
