// The encrypted store: a page of 100 puzzles stored and its category read back, and opening
// the database, each next to the same work done by raw SQLCipher calls in the same run.
// "floor_ms" is that raw figure and "ratio" our time over it; for a page also "ratio_median", the
// median of the ratios of each page to the raw one stored right after it. The store logs as the
// game does, to a stderr that is a pipe or a terminal (stderr_tty:1) someone reads.
#include <pty.h>
#include <sqlcipher/sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <thread>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "data/ConvertToNSData.h"
#include "data/DataSettings.h"
#include "data/FMDBManager.h"
#include "data/HistoryObjManager.h"
#include "data/PuzzleObjManager.h"
#include "foundation/Config.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"

using foundation::Value;
using Clock = std::chrono::steady_clock;

namespace {

// A fresh home for the run, removed at exit.
class BenchHome {
public:
    BenchHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mazzolin-bench-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
        foundation::paths::configure("mazzolin", m_path);
        registerDataSettings();
    }
    ~BenchHome() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

BenchHome& home() {
    static BenchHome h;
    return h;
}

Value record(long long id) {
    Value::Array answers;
    for (int i = 0; i < 3; ++i)
        answers.push_back(Value(Value::Dictionary{
            {"id", id * 10 + i}, {"puzzle_id", id}, {"answer", "答案 " + std::to_string(i)}, {"correct", i == 1 ? 1 : 0}}));
    return Value(Value::Dictionary{
        {"id", id},
        {"category_id", 3},
        {"category_name", "脑筋急转弯"},
        {"title", "什么东西越洗越脏？ Puzzle " + std::to_string(id)},
        {"difficulty", static_cast<int>(id % 5)},
        {"image", "/pics/" + std::to_string(id) + ".png"},
        {"analysis", "水。洗东西的水越洗越脏，这是一道脑筋急转弯。"},
        {"answers", std::move(answers)},
    });
}

Value page(long long first) {
    Value::Array records;
    for (long long id = first; id < first + 100; ++id) records.push_back(record(id));
    return Value(std::move(records));
}

// While alive, stderr is a pipe or a terminal whose other end a thread reads and drops.
class StderrReader {
public:
    explicit StderrReader(bool terminal) {
        int readEnd = -1, writeEnd = -1;
        if (terminal) {
            if (::openpty(&readEnd, &writeEnd, nullptr, nullptr, nullptr) != 0) return;
        } else {
            int ends[2];
            if (::pipe(ends) != 0) return;
            readEnd = ends[0];
            writeEnd = ends[1];
        }
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(writeEnd, STDERR_FILENO);
        ::close(writeEnd);
        m_readEnd = readEnd;
        m_reader = std::thread([fd = readEnd] {
            char buffer[65536];
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
        });
    }
    ~StderrReader() {
        if (m_saved < 0) return;
        // The lines still on their way go to this stderr, not to the one restored below.
        foundation::flushLog();
        std::fflush(stderr);
        // The reader sees the end once the last writing descriptor closes (a terminal: an error).
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_reader.join();
        ::close(m_readEnd);
    }
    StderrReader(const StderrReader&) = delete;
    StderrReader& operator=(const StderrReader&) = delete;

private:
    int m_saved = -1;
    int m_readEnd = -1;
    std::thread m_reader;
};

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The floor: the same rows written with one prepared insert in one transaction, then the
// category read back, on a connection keyed with the same passphrase.
class RawStore {
public:
    explicit RawStore(const std::filesystem::path& file) {
        sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        const std::string passphrase = databasePassphrase();
        sqlite3_key(m_db, passphrase.data(), static_cast<int>(passphrase.size()));
        sqlite3_exec(m_db,
                     "create table if not exists history (id INTEGER, actual_category_id TEXT, category_id INTEGER,"
                     " category_name TEXT, title TEXT, difficulty INTEGER, image TEXT, analysis TEXT, answers BLOB,"
                     " isPlayed INTEGER, type INTEGER, isCollect INTEGER, collect_time TEXT,"
                     " only_id INTEGER PRIMARY KEY)",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(m_db,
                           "insert or replace into history (id, actual_category_id, category_id, category_name, title,"
                           " difficulty, image, analysis, answers, isPlayed, type, isCollect, collect_time, only_id)"
                           " values (?,?,?,?,?,?,?,?,?,'','','','',?)",
                           -1, &m_insert, nullptr);
        sqlite3_prepare_v2(m_db, "select * from history where actual_category_id = ? order by id", -1, &m_select,
                           nullptr);
    }
    ~RawStore() {
        sqlite3_finalize(m_insert);
        sqlite3_finalize(m_select);
        sqlite3_close(m_db);
    }

    std::size_t storeAndRead(const Value& records, const std::string& category) {
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        for (const auto& r : records.asArray()) {
            const auto blob = convertObjToNSData(r["answers"]);
            const std::string text[] = {r["category_name"].asString(), r["title"].asString(), r["image"].asString(),
                                        r["analysis"].asString()};
            sqlite3_bind_int64(m_insert, 1, r["id"].asInt());
            sqlite3_bind_text(m_insert, 2, category.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(m_insert, 3, r["category_id"].asInt());
            sqlite3_bind_text(m_insert, 4, text[0].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(m_insert, 5, text[1].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(m_insert, 6, r["difficulty"].asInt());
            sqlite3_bind_text(m_insert, 7, text[2].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(m_insert, 8, text[3].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(m_insert, 9, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(m_insert, 10, std::stoll(category + r["id"].description()));
            sqlite3_step(m_insert);
            sqlite3_reset(m_insert);
        }
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        std::size_t rows = 0;
        sqlite3_bind_text(m_select, 1, category.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(m_select) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(m_select); ++i) {
                benchmark::DoNotOptimize(sqlite3_column_name(m_select, i));
                if (sqlite3_column_type(m_select, i) == SQLITE_BLOB) {
                    benchmark::DoNotOptimize(sqlite3_column_blob(m_select, i));
                } else {
                    benchmark::DoNotOptimize(sqlite3_column_text(m_select, i));
                }
            }
            ++rows;
        }
        sqlite3_reset(m_select);
        return rows;
    }

    void remove(const std::string& category) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_db, "delete from history where actual_category_id = ?", -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, category.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(statement);
        sqlite3_finalize(statement);
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_select = nullptr;
};

void reportAgainstFloor(benchmark::State& state, double oursMs, double floorMs) {
    state.counters["floor_ms"] = benchmark::Counter(floorMs / static_cast<double>(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(oursMs / floorMs);
}

// The median of the per-iteration ratios, each ours over the floor run right after it: a
// slow disk sync in one iteration moves it less than the ratio of the sums.
void reportPairedMedian(benchmark::State& state, std::vector<double> ratios) {
    if (ratios.empty()) return;
    const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
    std::nth_element(ratios.begin(), middle, ratios.end());
    state.counters["ratio_median"] = benchmark::Counter(*middle);
}

// A new page (rows inserted, removed again outside the timing) or the same page again (rows
// rewritten), in a table that already holds a few categories.
void storePage(benchmark::State& state, bool samePage) {
    home();
    StderrReader stderrReader(state.range(0) != 0);
    HistoryObjManager::resetForTesting();
    FMDBManager::resetForTesting();
    auto& history = HistoryObjManager::sharedInstance();
    RawStore raw(home().path() / (samePage ? "raw-same.sqlite" : "raw-new.sqlite"));
    const std::string categoryId = samePage ? "900" : "901";
    for (const char* other : {"101", "102", "103", "104", "105", "900"}) {
        const Value records = page(1);
        history.savePageRecords(records, other);
        raw.storeAndRead(records, other);
    }
    const Value records = page(1);

    double oursMs = 0, floorMs = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        history.savePageRecords(records, categoryId);
        const auto rows = history.getCurrentPuzzleWithCategoryId(categoryId);
        const double ours = millisecondsSince(start);
        benchmark::DoNotOptimize(rows.data());

        start = Clock::now();
        const auto rawRows = raw.storeAndRead(records, categoryId);
        const double floor = millisecondsSince(start);

        if (rows.size() != 100 || rawRows != 100) state.SkipWithError("a page was not stored whole");
        state.SetIterationTime(ours / 1000);
        oursMs += ours;
        floorMs += floor;
        ratios.push_back(ours / floor);
        if (!samePage) {
            FMDBManager::sharedInstance().deleteWithTableName("history",
                                                             Value(Value::Dictionary{{"actual_category_id", categoryId}}));
            raw.remove(categoryId);
        }
    }
    reportAgainstFloor(state, oursMs, floorMs);
    reportPairedMedian(state, std::move(ratios));
}

void BM_StoreNewPageAndReadBack(benchmark::State& state) { storePage(state, false); }
void BM_StoreSamePageAgainAndReadBack(benchmark::State& state) { storePage(state, true); }

// Opening, keying (the key derivation runs at the first statement) and creating the table.
void BM_OpenAndKey(benchmark::State& state) {
    home();
    StderrReader stderrReader(false);
    HistoryObjManager::resetForTesting();
    FMDBManager::resetForTesting();
    HistoryObjManager::sharedInstance();  // the file exists from here on
    const auto file = home().path() / "data" / "db" / "game.sqlite";
    const std::string passphrase = databasePassphrase();

    double oursMs = 0, floorMs = 0;
    for (auto _ : state) {
        HistoryObjManager::resetForTesting();
        FMDBManager::resetForTesting();
        auto start = Clock::now();
        HistoryObjManager::sharedInstance();
        const double ours = millisecondsSince(start);

        start = Clock::now();
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_key(db, passphrase.data(), static_cast<int>(passphrase.size()));
        sqlite3_exec(db, "create table if not exists history (only_id INTEGER PRIMARY KEY)", nullptr, nullptr, nullptr);
        const double floor = millisecondsSince(start);
        sqlite3_close(db);

        state.SetIterationTime(ours / 1000);
        oursMs += ours;
        floorMs += floor;
    }
    reportAgainstFloor(state, oursMs, floorMs);
}

// Rows of a category to puzzle records, answers unarchived.
void BM_ConvertRowsToPuzzles(benchmark::State& state) {
    home();
    StderrReader stderrReader(false);
    HistoryObjManager::resetForTesting();
    FMDBManager::resetForTesting();
    auto& history = HistoryObjManager::sharedInstance();
    history.savePageRecords(page(1), "77");
    const auto rows = history.getCurrentPuzzleWithCategoryId("77");
    for (auto _ : state) {
        auto puzzles = PuzzleObjManager::sharedInstance().convertToObjArrayWithDictArray(rows);
        benchmark::DoNotOptimize(puzzles.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(rows.size()));
}

}  // namespace

BENCHMARK(BM_StoreNewPageAndReadBack)->UseManualTime()->Unit(benchmark::kMillisecond)->ArgName("stderr_tty")->Arg(0)->Arg(1);
BENCHMARK(BM_StoreSamePageAgainAndReadBack)->UseManualTime()->Unit(benchmark::kMillisecond)->ArgName("stderr_tty")->Arg(0)->Arg(1);
BENCHMARK(BM_OpenAndKey)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ConvertRowsToPuzzles)->Unit(benchmark::kMicrosecond);
