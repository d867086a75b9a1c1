/*
 * Tests the encrypted SQLite store reached through the FMDBManager singleton, from the bytes it
 * writes to disk up to the rows its statement builders read back. The DbTest fixture gives each
 * test its own database path and passphrase. testsupport::resetDataStores drops the open
 * connection so that the next call to sharedInstance opens the file again. Most tests drive the
 * store through one small "items" table and read rows back with raw selects. LogCapture checks the
 * lines the store logs on success and on failure. Other tests damage or replace the file, open it
 * on a worker thread, or race an open against a reset, and check that the open still ends with a
 * usable store.
 */
#include <fstream>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "data/DataSettings.h"
#include "data/FMDBManager.h"
#include "foundation/Config.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "support/DbTestSupport.h"

#include <functional>
#include <regex>
#include <thread>

using foundation::LogCapture;
using foundation::Value;

namespace {

// Wraps a dictionary literal in a Value, because the store's builders take Value arguments rather
// than raw dictionaries.
Value dict(Value::Dictionary entries) { return Value(std::move(entries)); }

// Each test starts from a fresh database location supplied by DbTest, so a file or folder made by
// one test does not reach another.
class FMDBManagerTest : public testsupport::DbTest {
protected:
    // Each call goes through sharedInstance, so after a reset the next call opens the file again
    // instead of reusing a stale reference.
    FMDBManager& store() { return FMDBManager::sharedInstance(); }

    // A small table keyed like "history".
    void createItems() {
        // The table has an integer primary key named k and three other columns. The insert tests
        // depend on "name", "score" and "note" being the only other columns.
        ASSERT_TRUE(store().createTableWithTableName(
            "items", dict({{"k", "INTEGER PRIMARY KEY"}, {"name", "TEXT"}, {"score", "INTEGER"}, {"note", "TEXT"}})));
    }

    // Builds the query by concatenating the integer key, which is only safe because the key is a
    // number. Returns a null Value when no row matches, which lets callers test for absence with
    // isNull.
    Value row(long long key) {
        const auto rows = store().selectWithSQLString("select * from items where k = " + std::to_string(key));
        return rows.empty() ? Value() : rows[0];
    }

    // Uses SQLite's typeof to report the storage class of a column, such as "text" or "integer".
    // This shows how a value was stored, which the row's Value alone may not show. Returns "" when
    // the key has no row.
    std::string typeOf(const std::string& column, long long key) {
        const auto rows = store().selectWithSQLString("select typeof(" + column + ") as t from items where k = " +
                                                      std::to_string(key));
        return rows.empty() ? "" : rows[0]["t"].asString();
    }
};

TEST_F(FMDBManagerTest, FirstUseCreatesTheEncryptedFileInTheDbFolder) {
    // Captures the log from before the first open so the "dataBase is -- <path>" line is recorded.
    LogCapture log;
    // The folder must not exist yet, so the following is_directory check proves that the open
    // created it.
    ASSERT_FALSE(std::filesystem::exists(dbPath().parent_path()));
    ASSERT_TRUE(store().dataBase());
    EXPECT_TRUE(std::filesystem::is_directory(dbPath().parent_path()));
    EXPECT_TRUE(log.contains("dataBase is -- " + dbPath().string()));
    createItems();
    EXPECT_TRUE(store().insertWithTableName("items", dict({{"k", 1}, {"name", "first"}}), "k"));

    // A plain SQLite file begins with the 16-byte header "SQLite format 3" followed by a NUL.
    // Reading those bytes and finding something else shows the page data on disk is encrypted.
    std::ifstream in(dbPath(), std::ios::binary);
    std::string head(16, '\0');
    in.read(head.data(), 16);
    EXPECT_NE(head, std::string("SQLite format 3\0", 16));
    // No captured line may contain the passphrase, including the lines written while opening and
    // keying the file.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find(databasePassphrase()), std::string::npos) << line;

    // A later open with the same passphrase reads it back.
    testsupport::resetDataStores();
    // After the reset, row() opens the file again with the same passphrase and must read the row
    // written before.
    EXPECT_EQ(row(1)["name"], Value("first"));

    // The command-line tool reads it with the key alone: the engine's version-3 defaults.
    testsupport::resetDataStores();
    // Only the key is given to the external tool, with no cipher settings. The file is therefore
    // readable only if the store used the engine's default settings.
    const auto output = testsupport::runSqlcipherTool(
        dbPath(), "PRAGMA key = '" + databasePassphrase() + "';\nselect k, name from items;\n");
    // Skips rather than fails when the tool is absent, because runSqlcipherTool returns an empty
    // optional in that case.
    if (!output) GTEST_SKIP() << "the sqlcipher tool is not installed";
    EXPECT_NE(output->find("1|first"), std::string::npos) << *output;
}

TEST_F(FMDBManagerTest, PassphraseIsASetting) {
    // The passphrase setting maps to an environment variable of this fixed name, so a deployment
    // can supply it without code.
    EXPECT_EQ(foundation::Config::shared().environmentName("dbPassphrase"), "MAZZOLIN_DB_PASSPHRASE");
    const std::string builtin = databasePassphrase();
    // Checks only the shape of the built-in passphrase: 15 characters, the first 11 letters and
    // the last 4 punctuation marks. The value itself is never compared.
    ASSERT_EQ(builtin.size(), 15u);
    for (std::size_t i = 0; i < 15; ++i) {
        const unsigned char c = builtin[i];
        if (i < 11) EXPECT_TRUE(std::isalpha(c)) << i;
        else EXPECT_TRUE(std::ispunct(c)) << i;
    }
    // A Config override takes precedence over the built-in value. databasePassphrase then returns
    // exactly the override string.
    foundation::Config::shared().setOverride("dbPassphrase", "another-phrase");
    EXPECT_EQ(databasePassphrase(), "another-phrase");
}

// The files beside the store whose name begins with "game.sqlite.damaged-".
std::vector<std::filesystem::path> keptAside(const std::filesystem::path& store) {
    // Collects only regular names, so the test can count the files kept aside after a single
    // failed open.
    std::vector<std::filesystem::path> out;
    // Passing an error_code makes a missing folder yield an empty loop instead of throwing.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(store.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 succeeds only when the name starts with "<store name>.damaged-".
        // Names that also contain "-journal" are companion files of a kept-aside store and are
        // skipped, so one damaged store counts once.
        if (name.rfind(store.filename().string() + ".damaged-", 0) == 0 && name.find("-journal") == std::string::npos)
            out.push_back(entry.path());
    }
    return out;
}

// Each case damages a store that holds 40 rows, then opens it again. The open must move the file
// aside under a new name, log both paths, and serve a new empty store.
TEST_F(FMDBManagerTest, AStoreThatFailsItsCheckIsKeptAsideAndAFreshOneServes) {
    struct Case {
        const char* name;
        // Gets the store's path after the connection has been closed and changes the file, or the
        // settings, before the next open.
        std::function<void(const std::filesystem::path&)> damage;
        // Only the wrong-passphrase case leaves the file intact. Only that case checks the size of
        // the kept file and reads it back.
        bool readableAside;  // the right passphrase still reads the file kept aside
    } cases[] = {
        {"another passphrase", [](const auto&) { foundation::Config::shared().setOverride("dbPassphrase", "WrongPassword!!"); }, true},
        {"a byte flipped in a data page",
         [](const auto& file) {
             // Opens for both reading and writing so that one byte can be read and rewritten in
             // place without truncating the file.
             std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
             // Byte 1124 lies past the first 1024 bytes of the file, away from the header bytes.
             io.seekg(1024 + 100);
             char c = 0;
             io.get(c);
             io.seekp(1024 + 100);
             // XOR with 0x20 flips one bit, so the rewritten byte always differs from the original
             // whatever its value.
             io.put(static_cast<char>(c ^ 0x20));
         },
         false},
        {"not a database", [](const auto& file) { std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(4096, 'z'); }, false},
        {"cut short", [](const auto& file) { std::filesystem::resize_file(file, 1024 + 512); }, false},
    };
    // Every case starts from the same state: no overrides, no files kept aside by an earlier case,
    // and no store file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::resetDataStores();
        foundation::Config::shared().clearOverrides();
        for (const auto& old : keptAside(dbPath())) std::filesystem::remove(old);
        std::filesystem::remove(dbPath());
        createItems();
        // Forty rows with 60-character names make the file large enough that the cuts and flips
        // above land inside written data.
        for (int k = 1; k <= 40; ++k)
            store().insertWithTableName("items", dict({{"k", k}, {"name", std::string(60, 'n')}}), "k");
        // Closes the connection so that the damage is done to a closed file and the next open sees
        // it from scratch.
        testsupport::resetDataStores();
        // Records the size and the right passphrase before any damage. The wrong-passphrase case
        // changes the setting, and the size check needs the original size.
        const auto size = std::filesystem::file_size(dbPath());
        const std::string rightPassphrase = databasePassphrase();
        c.damage(dbPath());

        LogCapture log;
        // The open must still succeed, which shows the damaged file does not stop the store from
        // serving.
        ASSERT_TRUE(store().dataBase());
        const auto aside = keptAside(dbPath());
        // Exactly one file is kept aside, because the cases before it removed any earlier ones.
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(log.contains(dbPath().string()));
        EXPECT_TRUE(log.contains(aside[0].string()));
        // The wrong passphrase must not appear in any log line, even while the failed check is
        // being reported.
        for (const auto& line : log.lines()) EXPECT_EQ(line.find("WrongPassword"), std::string::npos) << line;
        if (c.readableAside) {
            // An equal size shows the file was moved aside as it was, not rewritten.
            EXPECT_EQ(std::filesystem::file_size(aside[0]), size);
        }

        // The game plays on with a fresh store.
        createItems();
        EXPECT_TRUE(store().insertWithTableName("items", dict({{"k", 1}, {"name", "fresh"}}), "k"));
        // A row written to the new store reads back, showing the new file holds the new data
        // rather than the damaged file.
        EXPECT_EQ(row(1)["name"], Value("fresh"));

        if (c.readableAside) {
            // Opens the kept file with a separate connection keyed with the passphrase recorded
            // before the damage. All 40 rows must still be there.
            db::Database old(aside[0]);
            ASSERT_TRUE(old.open());
            old.setKey(rightPassphrase);
            auto rows = old.executeQuery("select count(*) from items");
            ASSERT_TRUE(rows && rows->next());
            EXPECT_EQ(rows->columnInt(0), 40);
        }
    }
}

// Puts a directory or a FIFO where the store file should be. The open must move it aside and
// create a new store in its place.
TEST_F(FMDBManagerTest, SomethingOtherThanAFileInTheStoresPlaceIsKeptAsideAndAFreshOneServes) {
    struct Case {
        const char* name;
        // Creates the object at the store's path. The folder holding the store already exists by
        // then.
        std::function<void(const std::filesystem::path&)> make;
    } cases[] = {
        {"a folder", [](const auto& file) { std::filesystem::create_directories(file / "inside"); }},
        {"a named pipe", [](const auto& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::resetDataStores();
        // Uses remove_all because earlier kept-aside objects may be directories.
        for (const auto& old : keptAside(dbPath())) std::filesystem::remove_all(old);
        std::filesystem::remove_all(dbPath());
        // Creates the parent folder, because mkfifo and create_directories at the store's path
        // need it to exist.
        std::filesystem::create_directories(dbPath().parent_path());
        c.make(dbPath());

        LogCapture log;
        ASSERT_TRUE(store().dataBase());
        const auto aside = keptAside(dbPath());
        ASSERT_EQ(aside.size(), 1u);
        // The log must name the kept-aside object. On failure the whole log is printed to help
        // diagnose it.
        EXPECT_TRUE(log.contains(aside[0].string())) << testing::PrintToString(log.lines());
        createItems();
        EXPECT_TRUE(store().insertWithTableName("items", dict({{"k", 1}, {"name", "fresh"}}), "k"));
        EXPECT_EQ(row(1)["name"], Value("fresh"));
    }
}

TEST_F(FMDBManagerTest, AStoreThatCannotBeOpenedSaysWhy) {
    // A file where the db folder should be: the folder cannot be made, the open fails.
    std::filesystem::create_directories(dbPath().parent_path().parent_path());
    // A regular file at the path of the db folder means create_directories cannot succeed, so the
    // open has no place for the database.
    std::ofstream(dbPath().parent_path()) << "in the way";
    LogCapture log;
    EXPECT_FALSE(store().dataBase());
    // The expected line is "database: cannot open <path>: " followed by a reason. Only the prefix
    // is checked, because the reason text comes from the platform.
    EXPECT_TRUE(log.contains("database: cannot open " + dbPath().string() + ": ")) << testing::PrintToString(log.lines());
}

TEST_F(FMDBManagerTest, AFailingStatementLogsTheEnginesMessage) {
    createItems();
    LogCapture log;
    // A failed select returns an empty array. The engine's own error text is logged after the
    // "database: " prefix.
    EXPECT_TRUE(store().selectWithSQLString("select * from missing_table").empty());
    EXPECT_TRUE(log.contains("database: no such table: missing_table")) << testing::PrintToString(log.lines());
    log.clear();
    // A table name containing a space fails to create. Both the builder's "create error" line and
    // an engine message are logged.
    EXPECT_FALSE(store().createTableWithTableName("bad table", dict({{"a", "TEXT"}})));
    EXPECT_TRUE(log.contains("create error"));
    EXPECT_TRUE(log.contains("database: ")) << testing::PrintToString(log.lines());
    log.clear();
    store().insertWithTableName("items", dict({{"k", 1}}), "k");
    // An empty match dictionary targets every row, and writing text into the INTEGER PRIMARY KEY
    // column fails. The result is false and the engine message is logged.
    EXPECT_FALSE(store().updateWithTableName("items", dict({{"k", "not a number"}}), dict({})));
    EXPECT_TRUE(log.contains("database: ")) << testing::PrintToString(log.lines());
    // No error path may echo the passphrase into the log.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find(databasePassphrase()), std::string::npos) << line;
}

TEST_F(FMDBManagerTest, WithoutADatabaseEveryOperationFailsQuietly) {
    // A file where the db folder should be: the folder cannot be made, the open fails.
    std::filesystem::create_directories(dbPath().parent_path().parent_path());
    std::ofstream(dbPath().parent_path()) << "in the way";

    LogCapture log;
    // With the open failing, each method below must return its failure value without throwing.
    EXPECT_FALSE(store().dataBase());
    EXPECT_FALSE(store().createTableWithTableName("items", dict({{"a", "TEXT"}})));
    EXPECT_FALSE(store().insertWithTableName("items", dict({{"a", 1}}), "a"));
    EXPECT_FALSE(store().insertWithTableName("items", Value::Array{dict({{"a", 1}})}, "a"));
    EXPECT_FALSE(store().updateWithTableName("items", dict({{"a", 1}}), dict({})));
    EXPECT_FALSE(store().deleteWithTableName("items", dict({})));
    EXPECT_FALSE(store().dropTableWithName("items"));
    // alterTableWithTableName returns nothing, so its failure is seen only through the "alter
    // error" line checked below.
    store().alterTableWithTableName("items", dict({{"b", 0}}));
    EXPECT_TRUE(store().selectWithSQLString("select 1").empty());
    EXPECT_TRUE(store().showColumnsNameWithTableName("items").empty());
    // The count of a store that never opened is 0, the same value an empty table gives.
    EXPECT_EQ(store().getCountsOfDataWithTableName("items"), 0);
    // Each write path logs its own error line. The update line has no space in "updateError",
    // unlike the others.
    for (const char* line : {"create error", "insert error", "updateError", "delete error", "drop error", "alter error"})
        EXPECT_TRUE(log.contains(line)) << line;
}

// The connection is opened for one thread and has no lock: another thread reaching the store ends
// the program at once instead of racing the main loop.
TEST_F(FMDBManagerTest, TheStoreIsReachedFromTheMainThreadOnly) {
    // In the "threadsafe" style, gtest runs the death statement in a newly started copy of the
    // test binary. The thread started here therefore does not share state left by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process must die with this message when sharedInstance is reached from a thread
    // other than the main one.
    EXPECT_DEATH(std::thread([] { FMDBManager::sharedInstance(); }).join(), "FMDBManager called off the main thread");
}

TEST_F(FMDBManagerTest, CreateTableIfNotExistsChangesNothing) {
    createItems();
    LogCapture log;
    // The table already exists, so the call succeeds and logs "create success" while the column
    // "other" is never added.
    EXPECT_TRUE(store().createTableWithTableName("items", dict({{"other", "TEXT"}})));
    EXPECT_TRUE(log.contains("create success"));
    EXPECT_EQ(store().showColumnsNameWithTableName("items"), (std::vector<std::string>{"k", "name", "note", "score"}));
    // An empty column dictionary cannot form a CREATE statement, so the call fails.
    EXPECT_FALSE(store().createTableWithTableName("broken", dict({})));
}

// insertWithTableName inserts when the key value is absent and updates the named columns when it
// exists. The log line shows which of the two paths ran.
TEST_F(FMDBManagerTest, InsertOrUpdateByKey) {
    createItems();
    LogCapture log;
    // A new row: every column, "" for those the dictionary does not name; other keys ignored.
    EXPECT_TRUE(store().insertWithTableName("items", dict({{"k", 5}, {"name", "five"}, {"unknown", 1}}), "k"));
    EXPECT_TRUE(log.contains("insert success"));
    // Columns the dictionary does not name are stored as the empty string, not as NULL. The
    // following typeof check confirms they are stored as text.
    EXPECT_EQ(row(5)["score"], Value(""));
    EXPECT_EQ(row(5)["note"], Value(""));
    EXPECT_EQ(typeOf("score", 5), "text");

    EXPECT_TRUE(store().updateWithTableName("items", dict({{"score", 3}, {"note", "kept"}}), dict({{"k", 5}})));
    log.clear();
    // An existing key: only the named columns change.
    EXPECT_TRUE(store().insertWithTableName("items", dict({{"k", "5"}, {"name", "FIVE"}}), "k"));
    EXPECT_FALSE(log.contains("insert success"));
    EXPECT_TRUE(log.contains("updateSuccess"));
    EXPECT_EQ(row(5)["name"], Value("FIVE"));
    EXPECT_EQ(row(5)["score"], Value(3));
    EXPECT_EQ(row(5)["note"], Value("kept"));
    EXPECT_EQ(store().getCountsOfDataWithTableName("items"), 1);
    // Nothing but the key: the row is set to itself.
    log.clear();
    // A dictionary holding only the key still takes the update path and leaves the other columns
    // as they were.
    EXPECT_TRUE(store().insertWithTableName("items", dict({{"k", 5}}), "k"));
    EXPECT_TRUE(log.contains("updateSuccess"));
    EXPECT_EQ(row(5)["name"], Value("FIVE"));

    // A key the column refuses: insert error, nothing stored.
    log.clear();
    // Without k in the dictionary, the key column receives "" like any unnamed column. The INTEGER
    // PRIMARY KEY column rejects this, so nothing is stored.
    EXPECT_FALSE(store().insertWithTableName("items", dict({{"name", "no key"}}), "k"));
    EXPECT_TRUE(log.contains("insert error"));
    EXPECT_EQ(store().getCountsOfDataWithTableName("items"), 1);
}

TEST_F(FMDBManagerTest, InsertOrUpdateWithTheKeyGivenApartActsAsWithTheKeyAdded) {
    createItems();
    // Each step as a copy with the key added, then with the key given apart, on the same start:
    // the same rows and the same log lines.
    const std::vector<std::pair<Value, long long>> steps = {
        {dict({{"name", "new"}, {"unknown", 1}}), 7},           // a new row
        {dict({{"name", "again"}, {"score", 2}}), 7},           // the row exists: named columns only
        {dict({{"k", 99}, {"note", "own key ignored"}}), 7},    // the given key wins over the record's
        {dict({}), 7},                                          // nothing but the key
        {dict({{"k", 8}}), 8},                                  // the record names only the key
    };
    // Orders by key so that the snapshots of the two forms compare row by row.
    auto snapshot = [&] { return store().selectWithSQLString("select * from items order by k"); };
    std::vector<std::pair<Value::Array, std::vector<std::string>>> withCopy, apart;
    // Form 0 copies the key into the record. Form 1 passes it as the fourth argument. Both forms
    // replay the same steps from an empty table.
    for (int form = 0; form < 2; ++form) {
        // Empty match dictionary, so every row is deleted and both forms start from the same empty
        // table.
        store().deleteWithTableName("items", dict({}));
        for (const auto& [record, key] : steps) {
            LogCapture log;
            const Value keyValue(key);
            bool ok;
            if (form == 0) {
                Value row = record;
                row.set("k", keyValue);
                ok = store().insertWithTableName("items", row, "k");
            } else {
                ok = store().insertWithTableName("items", record, "k", keyValue);
            }
            EXPECT_TRUE(ok) << form << " " << record.description();
            (form == 0 ? withCopy : apart).emplace_back(snapshot(), log.lines());
        }
    }
    ASSERT_EQ(withCopy.size(), apart.size());
    for (std::size_t i = 0; i < withCopy.size(); ++i) {
        EXPECT_EQ(Value(withCopy[i].first), Value(apart[i].first)) << i;
        EXPECT_EQ(withCopy[i].second, apart[i].second) << i;
    }
    // After the last step the table holds keys 7 and 8.
    EXPECT_EQ(apart.back().first.size(), 2u);
}

TEST_F(FMDBManagerTest, UpdateAndDelete) {
    createItems();
    for (int k : {1, 2, 3}) store().insertWithTableName("items", dict({{"k", k}, {"score", k}}), "k");

    LogCapture log;
    // An empty values dictionary makes the update fail before any statement is built, so nothing
    // is logged.
    EXPECT_FALSE(store().updateWithTableName("items", dict({}), dict({{"k", 1}})));
    EXPECT_TRUE(log.lines().empty());

    // Unknown keys dropped, the others written; the statement is logged.
    EXPECT_TRUE(store().updateWithTableName("items", dict({{"nope", 1}, {"note", "n"}}), dict({{"k", 2}})));
    // Values are bound to "?" placeholders, never written into the statement. The logged statement
    // shows the SQL text with column names only.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"update update items set note = ? where k = ? ", "updateSuccess"}));
    EXPECT_EQ(row(2)["note"], Value("n"));
    EXPECT_EQ(row(1)["note"], Value(""));

    log.clear();
    // When every named column is unknown, the call fails and logs "updateError". An empty values
    // dictionary fails silently instead.
    EXPECT_FALSE(store().updateWithTableName("items", dict({{"nope", 1}}), dict({{"k", 2}})));
    EXPECT_TRUE(log.contains("updateError"));

    // Match values compare as text would; several pairs all apply.
    EXPECT_TRUE(store().updateWithTableName("items", dict({{"name", "x"}}), dict({{"k", "3"}, {"score", 3}})));
    EXPECT_EQ(row(3)["name"], Value("x"));
    // No row has k=3 and score=2, so nothing changes. The call still reports success, because it
    // reflects that the statement ran, not how many rows it changed.
    EXPECT_TRUE(store().updateWithTableName("items", dict({{"name", "y"}}), dict({{"k", 3}, {"score", 2}})));
    EXPECT_EQ(row(3)["name"], Value("x"));

    // An empty match dictionary acts on every row.
    EXPECT_TRUE(store().updateWithTableName("items", dict({{"score", 9}}), dict({})));
    EXPECT_EQ(store().selectWithSQLString("select * from items where score = 9").size(), 3u);

    log.clear();
    EXPECT_TRUE(store().deleteWithTableName("items", dict({{"k", 1}})));
    EXPECT_TRUE(log.contains("delete success"));
    EXPECT_EQ(store().getCountsOfDataWithTableName("items"), 2);
    EXPECT_TRUE(store().deleteWithTableName("items", dict({})));
    EXPECT_EQ(store().getCountsOfDataWithTableName("items"), 0);
}

TEST_F(FMDBManagerTest, InsertManyStoresNewRowsAllOrNone) {
    createItems();
    store().insertWithTableName("items", dict({{"k", 1}, {"name", "one"}, {"score", 1}}), "k");
    LogCapture log;
    // An empty array has nothing to insert or update and returns false.
    EXPECT_FALSE(store().insertWithTableName("items", Value::Array{}, "k"));

    // Only existing keys: updated, YES without an insert line.
    EXPECT_TRUE(store().insertWithTableName("items", Value::Array{dict({{"k", 1}, {"name", "uno"}})}, "k"));
    EXPECT_FALSE(log.contains("insert success"));
    EXPECT_EQ(row(1)["name"], Value("uno"));
    EXPECT_EQ(row(1)["score"], Value(1));

    log.clear();
    // The two new rows produce a single "insert success" line, so they are written by one
    // statement. Quotes in the values are bound, not spliced into the statement.
    EXPECT_TRUE(store().insertWithTableName(
        "items", Value::Array{dict({{"k", 2}, {"name", "it's"}}), dict({{"k", 3}, {"note", "'); drop table items; --"}})},
        "k"));
    EXPECT_EQ(log.count("insert success"), 1u);
    EXPECT_EQ(row(2)["name"], Value("it's"));
    EXPECT_EQ(row(2)["note"], Value(""));
    EXPECT_EQ(row(3)["note"], Value("'); drop table items; --"));

    // Two new rows with one key: the statement fails and neither is stored.
    log.clear();
    // Both records carry key 4. The one statement fails on the duplicate key, so neither row is
    // stored and the count stays 3.
    EXPECT_FALSE(store().insertWithTableName("items", Value::Array{dict({{"k", 4}}), dict({{"k", 4}})}, "k"));
    EXPECT_TRUE(log.contains("insert error"));
    EXPECT_TRUE(row(4).isNull());
    EXPECT_EQ(store().getCountsOfDataWithTableName("items"), 3);
}

TEST_F(FMDBManagerTest, AlterCountDropAndColumns) {
    createItems();
    store().insertWithTableName("items", dict({{"k", 1}}), "k");
    LogCapture log;
    // An empty dictionary adds no column and logs nothing.
    store().alterTableWithTableName("items", dict({}));
    EXPECT_TRUE(log.lines().empty());

    // Of the three columns, "name" already exists. Only two "alter success" lines appear, and the
    // new column level gives the existing row its default of 7.
    store().alterTableWithTableName("items", dict({{"name", 0}, {"level", 7}, {"stars", ""}}));
    EXPECT_EQ(log.count("alter success"), 2u);
    EXPECT_EQ(store().showColumnsNameWithTableName("items"),
              (std::vector<std::string>{"k", "name", "note", "score", "level", "stars"}));
    EXPECT_EQ(row(1)["level"], Value(7));

    // A default that is not a decimal integer never reaches the statement.
    log.clear();
    // Neither a quoted string nor 1.5 is a decimal integer. Both are rejected with "alter error",
    // and the column count stays 6.
    store().alterTableWithTableName("items", dict({{"bad", "0'; drop table items; --"}, {"worse", 1.5}}));
    EXPECT_EQ(log.count("alter error"), 2u);
    EXPECT_EQ(store().showColumnsNameWithTableName("items").size(), 6u);

    EXPECT_EQ(store().getCountsOfDataWithTableName("items"), 1);
    // A missing table counts as 0 and has no columns, not an error value.
    EXPECT_EQ(store().getCountsOfDataWithTableName("missing"), 0);
    EXPECT_TRUE(store().showColumnsNameWithTableName("missing").empty());
    EXPECT_TRUE(store().dropTableWithName("items"));
    EXPECT_TRUE(log.contains("drop success"));
    // Dropping a table that is already gone fails and logs "drop error".
    EXPECT_FALSE(store().dropTableWithName("items"));
    EXPECT_TRUE(log.contains("drop error"));
}

// The builders must list the table's current columns after every schema change, including changes
// made through raw statements, undone by a rollback, or made by another connection.
TEST_F(FMDBManagerTest, TheBuildersSeeEveryColumnAddedOrTakenBack) {
    createItems();
    ASSERT_TRUE(store().insertWithTableName("items", dict({{"k", 1}, {"name", "one"}}), "k"));
    const auto database = store().dataBase();
    {
        // A savepoint opened directly on the shared connection. When it goes out of scope without
        // release, its changes are rolled back.
        db::Savepoint page(database.get(), "page");
        ASSERT_TRUE(store().insertWithTableName("items", dict({{"k", 2}}), "k"));
        // A column added by the builder, then one added by a statement of its own.
        store().alterTableWithTableName("items", dict({{"level", 0}}));
        ASSERT_TRUE(store().insertWithTableName("items", dict({{"k", 3}, {"level", 3}}), "k"));
        // A column added by a raw statement rather than by the builder. The update on the next
        // line must still be able to name it.
        ASSERT_TRUE(database->executeUpdate("alter table items add column extra TEXT"));
        ASSERT_TRUE(store().updateWithTableName("items", dict({{"extra", "x"}}), dict({{"k", 1}})));
        EXPECT_EQ(row(1)["extra"], Value("x"));
        EXPECT_EQ(row(3)["level"], Value(3));
        {
            db::Savepoint dropped(database.get(), "dropped");
            ASSERT_TRUE(database->executeUpdate("alter table items add column gone TEXT"));
            // The row naming "gone" is written inside the inner savepoint, which is rolled back at
            // the end of its scope.
            ASSERT_TRUE(store().insertWithTableName("items", dict({{"k", 4}, {"gone", "g"}}), "k"));
        }  // rolled back: the column is gone again, and a new row must not name it
        // Another column at once: the schema version comes back to the number it had with "gone".
        ASSERT_TRUE(database->executeUpdate("alter table items add column other TEXT"));
        // The schema now has "other" where it briefly had "gone", at the same schema version. The
        // insert must name "other", and must not name "gone", to succeed.
        EXPECT_TRUE(store().insertWithTableName("items", dict({{"k", 5}, {"name", "five"}, {"other", "o"}}), "k"));
        // Releasing the outer savepoint keeps its work, so row 5 remains after the scope ends.
        EXPECT_TRUE(page.release());
    }
    EXPECT_EQ(row(5)["name"], Value("five"));
    EXPECT_EQ(row(5)["other"], Value("o"));

    // A column added through another connection between two writes.
    db::Database other(dbPath());
    ASSERT_TRUE(other.open());
    other.setKey(databasePassphrase());
    ASSERT_TRUE(other.executeUpdate("alter table items add column later TEXT"));
    // The update must see the column "later" added by the other connection and set it on row 5.
    EXPECT_TRUE(store().updateWithTableName("items", dict({{"later", "l"}}), dict({{"k", 5}})));
    EXPECT_EQ(row(5)["later"], Value("l"));
    EXPECT_EQ(store().showColumnsNameWithTableName("items"),
              (std::vector<std::string>{"k", "name", "note", "score", "level", "extra", "other", "later"}));
}

// Values containing quotes and SQL keywords are bound as parameters, so they are compared as plain
// text and never alter the statement.
TEST_F(FMDBManagerTest, OutsideValuesNeverChangeTheStatement) {
    createItems();
    for (int k : {1, 2, 3}) store().insertWithTableName("items", dict({{"k", k}, {"name", "n" + std::to_string(k)}}), "k");
    const std::vector<std::string> hostile = {"1 or 1=1", "5'; drop table items; --", "it's \"quoted\"", "1' or '1'='1"};
    for (const auto& value : hostile) {
        SCOPED_TRACE(value);
        // No key equals these strings, so the update and the delete succeed while touching no row.
        EXPECT_TRUE(store().updateWithTableName("items", dict({{"name", "changed"}}), dict({{"k", value}})));
        EXPECT_TRUE(store().deleteWithTableName("items", dict({{"k", value}})));
        // The two-argument select binds each element of the list to a "?" in order.
        EXPECT_TRUE(store().selectWithSQLString("select * from items where k = ?", {value}).empty());
        // As a key value: the existence test finds nothing and the key column refuses it.
        EXPECT_FALSE(store().insertWithTableName("items", dict({{"k", value}, {"name", "intruder"}}), "k"));
    }
    // All three original rows remain, and none was renamed or added.
    EXPECT_EQ(store().getCountsOfDataWithTableName("items"), 3);
    EXPECT_TRUE(store().selectWithSQLString("select * from items where name in ('changed', 'intruder')").empty());

    // Text with quotes is stored as it is.
    EXPECT_TRUE(store().updateWithTableName("items", dict({{"note", hostile[1]}}), dict({{"k", 2}})));
    // A value containing quotes and a semicolon reads back unchanged.
    EXPECT_EQ(row(2)["note"], Value(hostile[1]));
    EXPECT_EQ(row(1)["note"], Value(""));
}

// Opening on a worker changes nothing of what the open does: the same lines in the same order,
// the same file kept aside, the same rows.
TEST_F(FMDBManagerTest, AnOpenOnAWorkerDoesWhatTheOpenOnTheMainThreadDoes) {
    // Each case prepares the store and then opens it twice: once on the main thread and once
    // through openInBackground. Both runs must log the same lines, keep the same number of files
    // aside and return the same rows.
    struct Case {
        const char* name;
        // When withRow is set, a real row is written and the connection closed before prepare
        // runs, so damage cases act on a populated file.
        bool withRow;  // a row stored by an earlier run
        std::function<void(const std::filesystem::path&)> prepare;
        bool opens;
        // The number of files expected to be kept aside after the open.
        std::size_t keptAside;
    } cases[] = {
        {"a fresh home", false, [](const auto&) {}, true, 0},
        {"a stored row", true, [](const auto&) {}, true, 0},
        {"another passphrase", true,
         [](const auto&) { foundation::Config::shared().setOverride("dbPassphrase", "WrongPassword!!"); }, true, 1},
        {"not a database", true,
         [](const auto& file) { std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(4096, 'z'); },
         true, 1},
        {"a folder", false, [](const auto& file) { std::filesystem::create_directories(file / "inside"); }, true, 1},
        {"no db folder possible", false,
         [](const auto& file) {
             std::filesystem::create_directories(file.parent_path().parent_path());
             std::ofstream(file.parent_path()) << "in the way";
         },
         false, 0},
    };
    // The dated names of the files kept aside differ from one open to the other.
    const auto withoutStamps = [](std::vector<std::string> lines) {
        // Replaces the digits and dashes after ".damaged-" with "*", so names kept aside at
        // different times compare equal.
        static const std::regex stamp(R"(\.damaged-[0-9-]+)");
        for (auto& line : lines) line = std::regex_replace(line, stamp, ".damaged-*");
        return lines;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines[2];
        std::vector<std::string> names[2];
        // Opens on the main thread first, then on the worker, each from a cleaned state.
        for (const bool onWorker : {false, true}) {
            testsupport::resetDataStores();
            foundation::Config::shared().clearOverrides();
            // Removes the whole db folder, including any files kept aside, so both runs start
            // alike.
            std::filesystem::remove_all(dbPath().parent_path());
            if (c.withRow) {
                createItems();
                store().insertWithTableName("items", dict({{"k", 1}, {"name", "kept"}}), "k");
                testsupport::resetDataStores();
            }
            c.prepare(dbPath());

            LogCapture log;
            if (onWorker) {
                int ready = 0;
                // The callback is queued and must not run inside this call, even if the open
                // finishes quickly.
                FMDBManager::openInBackground([&] { ++ready; });
                EXPECT_TRUE(FMDBManager::isOpening());
                EXPECT_EQ(ready, 0) << "told from the main loop, never inside the call";
                // Runs the main loop until the callback has run, with 10 as the runUntil limit.
                ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return ready > 0; }, 10));
                EXPECT_FALSE(FMDBManager::isOpening());
                EXPECT_TRUE(FMDBManager::isReady());
                // Draining the loop after the open finishes shows the callback is not queued a
                // second time.
                foundation::RunLoop::main().drain();
                EXPECT_EQ(ready, 1);
            }
            // On the main-thread run this call performs the open. On the worker run the connection
            // already exists.
            EXPECT_EQ(store().dataBase() != nullptr, c.opens);
            lines[onWorker] = withoutStamps(log.lines());
            EXPECT_EQ(keptAside(dbPath()).size(), c.keptAside);
            for (const auto& row : store().selectWithSQLString("select name from items"))
                names[onWorker].push_back(row["name"].description());
        }
        EXPECT_EQ(lines[1], lines[0]);
        EXPECT_EQ(names[1], names[0]);
        // Only the intact stored row survives. In the wrong-passphrase and not-a-database cases
        // the row is in the file kept aside, and the new store is empty.
        EXPECT_EQ(names[1].size(), std::string(c.name) == "a stored row" ? 1u : 0u);
    }
}

// Whatever needs the store while a worker opens it waits for that open: one connection, and the
// screen that started it is still told.
TEST_F(FMDBManagerTest, TheStoreAskedForDuringAnOpenOnAWorkerWaitsForIt) {
    // Two background opens are queued before sharedInstance is reached on the main thread. That
    // call waits for the open under way instead of starting a second one.
    LogCapture log;
    int ready = 0;
    FMDBManager::openInBackground([&] { ++ready; });
    FMDBManager::openInBackground([&] { ready += 10; });
    auto& first = FMDBManager::sharedInstance();
    ASSERT_TRUE(first.dataBase());
    // One "dataBase is -- " line shows a single open took place.
    EXPECT_EQ(log.count("dataBase is -- "), 1u);
    createItems();
    EXPECT_TRUE(store().insertWithTableName("items", dict({{"k", 1}, {"name", "first"}}), "k"));
    // Each callback runs once: 1 from the first and 10 from the second give 11.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return ready == 11; }, 10));
    // The instance is the same object before and after the queued callbacks run.
    EXPECT_EQ(&FMDBManager::sharedInstance(), &first);
    EXPECT_EQ(log.count("dataBase is -- "), 1u);

    // Asked for once it is open, the store is ready at once and the call comes from the loop.
    FMDBManager::openInBackground([&] { ready = 100; });
    // With the store already open, the callback is still only queued. It runs when the loop is
    // drained.
    EXPECT_EQ(ready, 11);
    foundation::RunLoop::main().drain();
    EXPECT_EQ(ready, 100);

    // A reset waits for an open under way and drops its calls.
    testsupport::resetDataStores();
    // An open is started between two resets. The second reset waits for it and drops its queued
    // callback.
    FMDBManager::openInBackground([&] { ready = -1; });
    testsupport::resetDataStores();
    EXPECT_FALSE(FMDBManager::isOpening());
    // Runs the loop for 0.2 without a stop condition. The dropped callback must not set ready to
    // -1.
    foundation::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(ready, 100);
    // Row 1 written earlier is still readable after the resets.
    EXPECT_EQ(row(1)["name"], Value("first"));
}

// A fresh file is keyed by its first write: the worker writes its header, so the key is derived
// there and the first table made on the main loop finds it keyed.
TEST_F(FMDBManagerTest, AnOpenOnAWorkerLeavesAFreshFileKeyed) {
    // Only the background open touches the file before the header check below.
    bool ready = false;
    FMDBManager::openInBackground([&] { ready = true; });
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return ready; }, 10));
    // A non-empty file shows the worker wrote its first page.
    ASSERT_GT(std::filesystem::file_size(dbPath()), 0u);
    std::ifstream in(dbPath(), std::ios::binary);
    std::string head(16, '\0');
    in.read(head.data(), 16);
    // The header is not the plain SQLite header, so the worker wrote that page encrypted.
    EXPECT_NE(head, std::string("SQLite format 3\0", 16));
    // The key is already in effect, so the main loop can read the schema, which holds no tables
    // yet.
    EXPECT_TRUE(store().selectWithSQLString("select name from sqlite_master").empty());
}

// removeTheCharacter strips the suffix only when the input ends with it, and only once.
TEST(FMDBManagerTrailingText, RemovesOnlyATrailingOccurrence) {
    struct Case {
        std::string suffix, input, expected;
    };
    // The ",," case strips both commas as one suffix, giving "x". The " where band = ? " case
    // stays as it is, because "and " inside "band" is not at the end. An empty input stays empty.
    const std::vector<Case> cases = {
        {",", "a INTEGER,b TEXT,", "a INTEGER,b TEXT"},
        {",", "a,b", "a,b"},
        {"and ", " where a = ? and b = ? and ", " where a = ? and b = ? "},
        {"and ", " where band = ? ", " where band = ? "},
        {",", "", ""},
        {",,", "x,,", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(FMDBManager::removeTheCharacter(c.suffix, c.input), c.expected) << c.input;
}

}  // namespace
