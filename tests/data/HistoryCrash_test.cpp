// A process killed in the middle of page writes must leave only whole rows behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "data/ConvertToNSData.h"
#include "data/FMDBManager.h"
#include "data/HistoryObjManager.h"
#include "support/DbTestSupport.h"

using foundation::Value;

namespace {

class HistoryCrashTest : public testsupport::DbTest {};

// The child: page writes in a loop until it is killed. Pages come round again, so rows are
// both inserted and rewritten.
[[noreturn]] void writePagesForever(int readyFd) {
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0) ::dup2(devNull, STDERR_FILENO);  // the store's lines
    auto& history = HistoryObjManager::sharedInstance();
    for (long long i = 0;; ++i) {
        const long long first = (i / 4 % 6) * 100 + 1;
        std::vector<long long> ids;
        for (long long id = first; id < first + 100; ++id) ids.push_back(id);
        history.savePageRecords(testsupport::puzzlePage(ids), std::to_string(1 + i % 4));
        // Ready once a page has landed, so every round kills a writer that has stored rows.
        const char ready = 1;
        if (i == 0 && ::write(readyFd, &ready, 1) != 1) ::_exit(2);
    }
}

TEST_F(HistoryCrashTest, EveryStoredRowHasItsAnswersArchive) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMicroseconds(0, 60000);

    testsupport::resetDataStores();  // no connection of ours crosses the fork
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            writePagesForever(pipeFds[1]);
        }
        ::close(pipeFds[1]);
        char ready = 0;
        ASSERT_EQ(::read(pipeFds[0], &ready, 1), 1);
        ::close(pipeFds[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own";
    }

    // Opening again rolls back whatever page was cut short.
    const auto rows = FMDBManager::sharedInstance().selectWithSQLString("select * from history");
    ASSERT_FALSE(rows.empty()) << "the writer stored nothing before it was killed";
    for (const auto& row : rows) {
        SCOPED_TRACE("row " + row["only_id"].description());
        ASSERT_TRUE(row["answers"].isData()) << row["answers"].description();
        const Value answers = convertNSDataToObj(row["answers"]);
        ASSERT_EQ(answers.size(), 3u);
        EXPECT_EQ(answers[1]["puzzle_id"], row["id"]);
        EXPECT_NE(row["actual_category_id"], Value(""));
    }
}

}  // namespace
