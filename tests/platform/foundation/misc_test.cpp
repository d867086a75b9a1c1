/*
 * Tests the smaller foundation services: UUIDs, calendar conversion in a fixed time zone with a
 * replaceable clock, and the Config lookup order. It also covers the data, config and cache
 * folders, resource lookup kept inside a root, and the log. Each test runs under EnvironmentTest,
 * whose env gives the home folder the paths are compared with. The log tests rely on ordering:
 * lines come out in logging order across batches and threads, flushLog leaves stderr complete, and
 * exit or fork leaves no line lost and no lock held.
 */
#include <cstdlib>
#include <regex>
#include <fstream>
#include <set>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

#include "foundation/Calendar.h"
#include "foundation/Config.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Resources.h"
#include "foundation/Uuid.h"
#include "support/TestEnvironment.h"

class FoundationMisc : public testsupport::EnvironmentTest {};

TEST_F(FoundationMisc, UuidsAreUppercaseVersion4AndDistinct) {
    // Version 4 puts a literal 4 at the start of the third group and one of 8, 9, A or B at the
    // start of the fourth. Only uppercase hex digits match.
    const std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto u = foundation::makeUuid();
        EXPECT_TRUE(std::regex_match(u, shape)) << u;
        seen.insert(u);
    }
    // 200 entries in the set means no two generated ids were equal.
    EXPECT_EQ(seen.size(), 200u);
}

TEST_F(FoundationMisc, CalendarUsesLocalComponentsAndASettableNow) {
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    // Components are read as local time in Asia/Shanghai, UTC+8, so 09:05:07 on 3 May 2015 is
    // 01:05:07 UTC, the instant checked below.
    const foundation::Date d = foundation::calendar::fromComponents({2015, 5, 3, 9, 5, 7});
    // With the now source replaced, calendar::now() returns d, so its components can be compared
    // with fixed numbers.
    foundation::calendar::setNowSource([d] { return d; });
    const auto c = foundation::calendar::components(foundation::calendar::now());
    EXPECT_EQ(c.year, 2015);
    EXPECT_EQ(c.day, 3);
    EXPECT_EQ(foundation::calendar::format(d, "yyyyMMdd"), "20150503");
    // Single letters print without padding, so month 5 and minute 5 stay one digit.
    EXPECT_EQ(foundation::calendar::format(d, "yyyy-M-d H:m"), "2015-5-3 9:5");
    // Doubled letters pad to two digits, yy keeps the last two digits of the year, and text in
    // single quotes is copied as is.
    EXPECT_EQ(foundation::calendar::format(d, "HH:mm:ss 'at' yy"), "09:05:07 at 15");
    // 2015-05-03 01:05:07 UTC
    EXPECT_DOUBLE_EQ(d.secondsSince1970, 1430615107);
    ::unsetenv("TZ");
    ::tzset();
}

TEST_F(FoundationMisc, SettingsComeFromOverrideThenEnvironmentThenBuiltIn) {
    auto& config = foundation::Config::shared();
    config.define("puzzleBase", "http://builtin/");
    // The variable name comes from the key: camel case split into upper-case words joined by
    // underscores, behind a fixed prefix.
    EXPECT_EQ(config.environmentName("puzzleBase"), "MAZZOLIN_PUZZLE_BASE");
    EXPECT_EQ(config.get("puzzleBase"), "http://builtin/");
    ::setenv("MAZZOLIN_PUZZLE_BASE", "http://env/", 1);
    EXPECT_EQ(config.get("puzzleBase"), "http://env/");
    // The override wins even though the environment variable is still set.
    config.setOverride("puzzleBase", "http://cli/");
    EXPECT_EQ(config.get("puzzleBase"), "http://cli/");
    ::unsetenv("MAZZOLIN_PUZZLE_BASE");
    // A key that was never defined reads as an empty string.
    EXPECT_EQ(config.get("undeclared"), "");
}

TEST_F(FoundationMisc, FoldersLiveUnderTheHomeOrTheXdgBases) {
    // Under the home from the test environment, the three folders are fixed children of it.
    EXPECT_EQ(foundation::paths::dataDir(), env.home() / "data");
    EXPECT_EQ(foundation::paths::configDir(), env.home() / "config");
    EXPECT_EQ(foundation::paths::cacheDir(), env.home() / "cache");
    // Given only the app name, the folders come from the XDG variables, with the app name
    // appended.
    foundation::paths::configure("mazzolin");
    ::setenv("XDG_DATA_HOME", "/srv/xdg-data", 1);
    EXPECT_EQ(foundation::paths::dataDir(), std::filesystem::path("/srv/xdg-data/mazzolin"));
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);  // relative values are invalid by the standard
    // A relative XDG_DATA_HOME is ignored and the default under .local/share is used.
    EXPECT_NE(foundation::paths::dataDir().string().find(".local/share/mazzolin"), std::string::npos);
    ::unsetenv("XDG_DATA_HOME");
    // Puts back the test home for the tests that follow.
    foundation::paths::configure("mazzolin", env.home());
}

TEST_F(FoundationMisc, BundleFindsFilesByNameAndTypeButNeverOutsideItsRoot) {
    testsupport::TempDir root;
    std::filesystem::create_directories(root.path() / "sounds");
    std::ofstream(root.path() / "sounds" / "enter.wav") << "x";
    foundation::resources::setRoot(root.path());
    // A name and a type are joined with a dot, and the file is found in a subfolder of the root.
    EXPECT_EQ(foundation::resources::pathFor("enter", "wav"), root.path() / "sounds" / "enter.wav");
    // The type may also already be part of the name.
    EXPECT_EQ(foundation::resources::pathFor("enter.wav"), root.path() / "sounds" / "enter.wav");
    EXPECT_FALSE(foundation::resources::pathFor("enter", "mp3"));
    // A name that leads out of the root with .. finds nothing.
    EXPECT_FALSE(foundation::resources::pathFor("../etc/passwd"));

    // Deeper folders are searched too, the server's sample data never.
    std::filesystem::create_directories(root.path() / "art" / "tiles");
    std::ofstream(root.path() / "art" / "tiles" / "disc.png") << "x";
    // Files under sample-data are skipped, both directly in it and in deeper folders.
    std::filesystem::create_directories(root.path() / "sample-data" / "images");
    std::ofstream(root.path() / "sample-data" / "only-sample.png") << "x";
    std::ofstream(root.path() / "sample-data" / "images" / "deep-sample.png") << "x";
    EXPECT_EQ(foundation::resources::pathFor("disc", "png"), root.path() / "art" / "tiles" / "disc.png");
    EXPECT_FALSE(foundation::resources::pathFor("only-sample", "png"));
    EXPECT_FALSE(foundation::resources::pathFor("deep-sample", "png"));
}

TEST_F(FoundationMisc, ALogBatchWritesEveryLineInOrderWhenItEnds) {
    foundation::LogCapture capture(false);
    testing::internal::CaptureStderr();
    foundation::log("before");
    {
        foundation::LogBatch outer;
        foundation::log("one");
        // A line from another thread while the batch is open still comes out after "one" and
        // before "two".
        std::thread([] { foundation::log("from a worker"); }).join();
        {
            foundation::LogBatch inner;
            foundation::log("two");
        }
        EXPECT_EQ(capture.lines(), (std::vector<std::string>{"before", "one", "from a worker", "two"}))
            << "captures see each line at once";
        foundation::log("three");
    }
    foundation::log("after");
    // flushLog returns once the writer is done, so the captured stderr is complete when it is
    // read.
    foundation::flushLog();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "before\none\nfrom a worker\ntwo\nthree\nafter\n");
}

TEST_F(FoundationMisc, EverythingLoggedIsWrittenBeforeTheProcessExits) {
    // Flushing first leaves nothing pending that the child's copy of the log would also write into
    // the pipe.
    foundation::flushLog();
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child sends stderr into the pipe and logs a batch, a plain line and a line in a batch
    // left open. Then it calls std::exit, which unlike _exit runs static destructors and atexit
    // handlers.
    if (child == 0) {
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        {
            foundation::LogBatch batch;
            for (int i = 0; i < 2000; ++i) foundation::log("batched " + std::to_string(i));
        }
        foundation::log("last");
        foundation::LogBatch open;
        foundation::log("in a batch still open");
        std::exit(0);  // with the writer most likely still at work, and a batch open
    }
    ::close(ends[1]);
    std::string written;
    char buffer[4096];
    // End of file only comes once the child, the last holder of the write end, has exited.
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string expected;
    for (int i = 0; i < 2000; ++i) expected += "batched " + std::to_string(i) + "\n";
    // Even the line from the batch that never closed must appear, after everything logged before
    // it.
    EXPECT_EQ(written, expected + "last\nin a batch still open\n");
}

// A fork while a batch is being written leaves the child a log that works: the child has no
// writer thread, so it must not start with one counted as running or with the lock held.
TEST_F(FoundationMisc, AForkWhileABatchIsBeingWrittenLeavesTheChildLogging) {
    foundation::flushLog();
    const pid_t outer = ::fork();
    ASSERT_GE(outer, 0);
    if (outer == 0) {
        // Its stderr is a pipe read slowly, so the writer is still at work when it forks.
        int ends[2];
        // Exit code 2 marks a failed pipe, apart from 1 (child stuck) and 3 (child failed).
        if (::pipe(ends) != 0) std::_Exit(2);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
        std::thread reader([fd = ends[0]] {
            char buffer[4096];
            while (::read(fd, buffer, sizeof buffer) > 0) ::usleep(200);
        });
        // Detached because this process ends with _Exit and never joins it.
        reader.detach();
        {
            foundation::LogBatch batch;
            for (int i = 0; i < 4000; ++i) foundation::log("batched " + std::to_string(i) + std::string(60, '.'));
        }
        // The fork comes right after the batch closes, while 4000 lines of about 70 bytes each are
        // still being written.
        const pid_t child = ::fork();
        if (child == 0) {
            // Logging and flushing here would hang if the child had a writer counted as running or
            // the lock held.
            foundation::log("from the child");
            foundation::flushLog();
            std::_Exit(0);
        }
        int status = 0;
        // Polls every 10 ms up to 500 times, about five seconds, before the child counts as stuck.
        for (int waited = 0; waited < 500 && ::waitpid(child, &status, WNOHANG) == 0; ++waited) ::usleep(10000);
        if (::waitpid(child, &status, WNOHANG) == 0) {
            ::kill(child, SIGKILL);
            std::_Exit(1);
        }
        // Passes on 0 only when the child exited normally with 0, else 3.
        std::_Exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(outer, &status, 0), outer);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the child was stuck on its log";
}

TEST_F(FoundationMisc, LinesLoggedWhileABatchIsBeingWrittenFollowItInOrder) {
    testing::internal::CaptureStderr();
    std::string expected;
    const auto logged = [&](const std::string& line) {
        foundation::log(line);
        expected += line + "\n";
    };
    {
        foundation::LogBatch batch;
        // Several times the backlog that goes out while the batch is still open.
        for (int i = 0; i < 4000; ++i) logged("batched " + std::to_string(i) + std::string(60, '.'));
    }
    // These lines are logged while the backlog is probably still being written, and must follow it
    // without interleaving.
    for (int i = 0; i < 200; ++i) logged("after " + std::to_string(i));
    std::thread([&] { logged("from a worker"); }).join();
    logged("last");
    foundation::flushLog();
    // The expected text is built in the same calls that log, so the worker's line sits exactly
    // where it was logged.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}
