#include <csignal>
#include <fstream>
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/Archive.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

using foundation::UserDefaults;
using foundation::Value;

class UserDefaultsTest : public testsupport::EnvironmentTest {
protected:
    std::filesystem::path file() const { return foundation::paths::configDir() / "user-defaults.cbor"; }
    std::vector<std::string> namesInFolder() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(file().parent_path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

namespace {
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Value nested(int levels) {
    Value v("leaf");
    for (int i = 0; i < levels; ++i) v = Value(Value::Array{std::move(v)});
    return v;
}

// Runs `body` in a child process (with an alarm, so a hang fails instead of blocking the suite);
// its exit status is the child's verdict.
int inChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(10);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
}  // namespace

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

// Which file the store's path names now: a write replaces it with a new one (a new inode).
ino_t inodeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(UserDefaultsTest, ChangesAreWrittenTogetherAMomentLaterAndEqualValuesNotAtAll) {
    auto& defaults = UserDefaults::standard();
    auto& loop = foundation::RunLoop::main();
    loop.useManualClock();
    const double delay = UserDefaults::kLazyWriteDelay;
    defaults.set("a", Value(1));
    defaults.set("b", Value("two"));
    defaults.remove("absent");
    EXPECT_TRUE(defaults.hasUnsavedChanges());
    loop.drain();
    loop.advance(delay / 2);
    defaults.set("c", Value(3));  // joins the write already waiting
    EXPECT_FALSE(std::filesystem::exists(file())) << "not before the delay";
    loop.advance(delay / 2);
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    const ino_t first = inodeOf(file());
    ASSERT_NE(first, 0u);
    EXPECT_EQ(UserDefaults(file()).object("b"), Value("two"));
    EXPECT_EQ(UserDefaults(file()).object("c"), Value(3));

    // The same values again, and a removal of what is not there: nothing to write.
    defaults.set("a", Value(1));
    defaults.set("b", Value("two"));
    defaults.set("absent", Value());
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    EXPECT_TRUE(defaults.synchronize());
    loop.advance(delay);
    EXPECT_EQ(inodeOf(file()), first) << "the file was not written again";

    // A change written at once takes the waiting ones along and leaves nothing for later.
    defaults.set("d", Value(4));
    defaults.set("a", Value(2));
    ASSERT_TRUE(defaults.synchronize());
    const ino_t second = inodeOf(file());
    EXPECT_NE(second, first);
    EXPECT_EQ(UserDefaults(file()).object("d"), Value(4));
    loop.advance(delay);
    EXPECT_EQ(inodeOf(file()), second);

    // A removal is a change; so is setting a key back before the write (written once).
    defaults.remove("a");
    defaults.set("b", Value("three"));
    defaults.set("b", Value("two"));
    loop.advance(delay);
    UserDefaults reread(file());
    EXPECT_FALSE(reread.contains("a"));
    EXPECT_EQ(reread.object("b"), Value("two"));

    // A store that goes before its write leaves the scheduled write harmless.
    {
        UserDefaults other(foundation::paths::configDir() / "other.cbor");
        other.set("k", Value(1));
    }
    loop.advance(delay);
    EXPECT_FALSE(std::filesystem::exists(foundation::paths::configDir() / "other.cbor"));

    // A loop that drops its timers drops the write; the next change schedules a new one.
    defaults.set("c", Value(5));
    loop.useManualClock();
    defaults.set("e", Value(6));
    loop.advance(delay);
    EXPECT_EQ(UserDefaults(file()).object("e"), Value(6));
    EXPECT_EQ(UserDefaults(file()).object("c"), Value(5));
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

TEST_F(UserDefaultsTest, AValueTooDeepToReadBackIsRefusedAndTheEarlierOneKept) {
    auto& defaults = UserDefaults::standard();
    defaults.set("UD_CategoryData", nested(3));
    defaults.set("UD_points", Value(40));
    foundation::LogCapture capture;
    defaults.set("UD_CategoryData", nested(foundation::kMaxNestingDepth + 1));
    EXPECT_TRUE(capture.contains("refused the value for \"UD_CategoryData\""));
    EXPECT_EQ(defaults.object("UD_CategoryData"), nested(3));
    defaults.set("UD_deepest", nested(foundation::kMaxNestingDepth));
    ASSERT_TRUE(defaults.synchronize());

    UserDefaults reopened(defaults.path());
    EXPECT_EQ(reopened.dictionary(), defaults.dictionary());
    EXPECT_FALSE(capture.contains("moved aside"));
}

// A file whose entry nests past the limit (as an earlier writer could leave it): that entry is
// left out, every other key is kept, and the file is not moved aside.
TEST_F(UserDefaultsTest, AnUnreadableEntryCostsOnlyThatEntry) {
    nlohmann::json stored = {{"UD_points", 250}, {"installationId", "5A1B"}, {"UD_sound", true}};
    nlohmann::json deep = "x";
    for (int i = 0; i < 64; ++i) deep = nlohmann::json::array({std::move(deep)});
    stored["UD_CategoryData"] = nlohmann::json{{"records", nlohmann::json::array({deep})}};
    foundation::paths::ensureDir(file().parent_path());
    const auto bytes = nlohmann::json::to_cbor(stored);
    std::ofstream(file(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    foundation::LogCapture capture;
    UserDefaults defaults(file());
    EXPECT_EQ(defaults.integer("UD_points"), 250);
    EXPECT_EQ(defaults.object("installationId").asString(), "5A1B");
    EXPECT_TRUE(defaults.boolean("UD_sound"));
    EXPECT_FALSE(defaults.contains("UD_CategoryData"));
    EXPECT_TRUE(capture.contains("\"UD_CategoryData\""));
    EXPECT_FALSE(capture.contains("moved aside"));
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"user-defaults.cbor"});
}

// Only bytes that fail to decode are moved aside. A file that cannot be read, or that is no
// regular file, is left exactly as it is: the store runs on defaults and never saves over it.
TEST_F(UserDefaultsTest, DamagedFilesCostOnlyThemselvesAndUnreadableOnesAreLeftAlone) {
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path&)> make;
        bool movedAside;
        bool asAnotherUser = false;  // read as a user the file is not readable for
    };
    const auto writeBytes = [](foundation::Bytes bytes) {
        return [bytes](const std::filesystem::path& path) {
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        };
    };
    foundation::Bytes deep(200000, 0x81);
    deep.push_back(0x01);
    const std::vector<Case> cases = {
        {"200,000 nested arrays", writeBytes(deep), true},
        {"200,000 nested arrays cut short", writeBytes(foundation::Bytes(200000, 0x81)), true},
        {"a number, not a dictionary", writeBytes(foundation::archive(Value(5))), true},
        {"a named pipe", [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false},
        {"a folder", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); }, false},
        {"no read permission",
         [&](const std::filesystem::path& path) {
             writeBytes(foundation::archiveEntries({{"UD_points", Value(9)}}))(path);
             ::chmod(path.c_str(), 0);
         },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file().parent_path());
        foundation::paths::ensureDir(file().parent_path());
        c.make(file());
        struct stat before {};
        ASSERT_EQ(::lstat(file().c_str(), &before), 0);
        const std::string contentBefore = S_ISREG(before.st_mode) ? readAll(file()) : "";

        const int verdict = inChild([&] {
            if (c.asAnotherUser && ::getuid() == 0) {
                // Root reads anything: read as nobody, who may enter the folder.
                ::chown(file().parent_path().c_str(), 65534, 65534);
                if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 10;
            }
            foundation::LogCapture capture;
            UserDefaults defaults(file());
            if (!defaults.dictionary().empty()) return 11;
            defaults.set("UD_points", Value(1));
            const bool saved = defaults.synchronize();
            if (c.movedAside) return capture.contains("moved aside") && saved ? 0 : 12;
            if (capture.contains("moved aside") || saved) return 13;
            return capture.contains("running on defaults") && capture.contains("not saving over") ? 0 : 14;
        });
        EXPECT_EQ(verdict, 0) << "128 + 14 is the alarm: the open hung";

        const auto names = namesInFolder();
        const bool aside = std::any_of(names.begin(), names.end(),
                                       [](const std::string& n) { return n.find(".corrupt-") != std::string::npos; });
        EXPECT_EQ(aside, c.movedAside);
        if (!c.movedAside) {
            struct stat after {};
            ASSERT_EQ(::lstat(file().c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << "the file is the same one";
            EXPECT_EQ(after.st_mode, before.st_mode);
            if (S_ISREG(after.st_mode)) {
                EXPECT_EQ(readAll(file()), contentBefore);
            }
            EXPECT_EQ(names.size(), 1u);
        }
    }
}

TEST_F(UserDefaultsTest, TemporaryFilesOfKilledWritersGoAtTheNextOpen) {
    foundation::paths::ensureDir(file().parent_path());
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const auto temp = [&](pid_t pid) { return file().string() + ".tmp-" + std::to_string(pid); };
    std::ofstream(temp(gone)) << std::string(1 << 20, 'x');
    std::ofstream(temp(::getppid())) << "a writer that still runs";
    const std::string foreign = file().string() + ".tmp-notes";
    std::ofstream(foreign) << "no writer's name";
    foundation::LogCapture capture;
    UserDefaults defaults(file());
    EXPECT_FALSE(std::filesystem::exists(temp(gone)));
    EXPECT_TRUE(std::filesystem::exists(temp(::getppid())));
    EXPECT_TRUE(std::filesystem::exists(foreign));
    EXPECT_TRUE(capture.contains("stale"));
}

TEST_F(UserDefaultsTest, AFailedWriteIsSaidOnceAndTriedAgainUntilItSucceeds) {
    auto& defaults = UserDefaults::standard();
    auto& loop = foundation::RunLoop::main();
    loop.useManualClock();
    int told = 0;
    defaults.setSaveFailureHandler([&told] { ++told; });
    ASSERT_TRUE(std::filesystem::create_directories(file().parent_path()) || std::filesystem::exists(file().parent_path()));
    // A folder where the writer's temporary file goes: every write fails, as on a full disk.
    auto blocker = file();
    blocker += ".tmp-" + std::to_string(::getpid());
    std::filesystem::create_directory(blocker);

    defaults.set("coins", Value(120));
    EXPECT_FALSE(defaults.synchronize());
    defaults.set("flag", Value(1));
    EXPECT_FALSE(defaults.synchronize());
    loop.advance(UserDefaults::kRetryDelay * 3);
    EXPECT_EQ(told, 1) << "once for the whole run of failures";
    EXPECT_TRUE(defaults.isFailingToSave());
    EXPECT_FALSE(std::filesystem::exists(file()));

    // The cause goes away: the next retry writes both, with nobody asking.
    std::filesystem::remove(blocker);
    loop.advance(UserDefaults::kRetryDelay);
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    EXPECT_FALSE(defaults.isFailingToSave());
    UserDefaults reread(file());
    EXPECT_EQ(reread.object("coins"), Value(120));
    EXPECT_EQ(reread.object("flag"), Value(1));

    // A later run of failures is said again.
    std::filesystem::create_directory(blocker);
    defaults.set("coins", Value(140));
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(told, 2);
    std::filesystem::remove(blocker);
    defaults.setSaveFailureHandler({});
    EXPECT_TRUE(defaults.synchronize());
}
