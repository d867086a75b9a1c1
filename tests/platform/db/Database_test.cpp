/*
 * These tests cover db::Database, a connection over the SQLCipher build of SQLite. They cover
 * encryption on disk, passphrase checks, binding Value kinds and reading rows back, recovery after
 * errors, kept statements, savepoints that roll back unless released, a three-way single-row
 * lookup, the schema version, waiting on locks, and the integrity check. Each test gets a fresh
 * file in a temporary directory. openKeyed opens the file and sets the key before any statement
 * runs, which is the order every test follows.
 */
#include "db/Database.h"

#include <sqlcipher/sqlite3.h>

#include <cstring>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/DbTestSupport.h"
#include "support/TestEnvironment.h"

using db::Database;
using foundation::Bytes;
using foundation::Value;

namespace {

constexpr const char* kPassphrase = "abcdefghijk!?#&";

class DatabaseTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::filesystem::path file = dir.path() / "test.sqlite";

    // Uses EXPECT rather than ASSERT, so the connection is returned even when opening or keying
    // fails, and the test's own checks report the failure.
    std::unique_ptr<Database> openKeyed(const std::string& passphrase = kPassphrase) {
        auto database = std::make_unique<Database>(file);
        EXPECT_TRUE(database->open());
        EXPECT_TRUE(database->setKey(passphrase));
        return database;
    }

    // Reads up to n bytes from the start of the file, trimmed to what was actually read, so a
    // short file gives a shorter string.
    std::string firstBytes(std::size_t n) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes(n, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(n));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        return bytes;
    }
};

TEST_F(DatabaseTest, FileIsEncryptedAndReopensOnlyWithItsPassphrase) {
    {
        auto database = openKeyed();
        ASSERT_TRUE(database->executeUpdate("create table t (a TEXT)"));
        ASSERT_TRUE(database->executeUpdate("insert into t values (?)", {"secret text"}));
    }
    const std::string head = firstBytes(16);
    ASSERT_EQ(head.size(), 16u);
    // The file does not start with the plain SQLite header, and the inserted text appears nowhere
    // in it.
    EXPECT_NE(head, std::string("SQLite format 3\0", 16));
    std::ifstream in(file, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(whole.find("secret text"), std::string::npos);

    {
        auto database = openKeyed();
        auto rows = database->executeQuery("select a from t");
        ASSERT_TRUE(rows);
        ASSERT_TRUE(rows->next());
        EXPECT_EQ(rows->columnText(0), "secret text");
    }
    {
        // Another passphrase: open and key succeed, every statement then fails.
        auto database = openKeyed("ABCDEFGHIJK!?#&");
        EXPECT_TRUE(database->isOpen());
        EXPECT_FALSE(database->executeQuery("select a from t"));
        EXPECT_FALSE(database->executeUpdate("insert into t values ('x')"));
        // The key is checked only when a statement reads the file, and it fails with
        // SQLITE_NOTADB.
        EXPECT_EQ(database->lastErrorCode(), SQLITE_NOTADB);
    }
}

TEST_F(DatabaseTest, CommandLineToolReadsTheFileWithTheKeyAlone) {
    {
        auto database = openKeyed();
        ASSERT_TRUE(database->executeUpdate("create table t (a TEXT, b INTEGER)"));
        ASSERT_TRUE(database->executeUpdate("insert into t values (?, ?)", {"hello", 42}));
    }
    const auto output =
        testsupport::runSqlcipherTool(file, std::string("PRAGMA key = '") + kPassphrase + "';\nselect a, b from t;\n");
    // Skipped when the tool is not installed.
    if (!output) GTEST_SKIP() << "the sqlcipher tool is not installed";
    EXPECT_NE(output->find("hello|42"), std::string::npos) << *output;

    const auto wrong = testsupport::runSqlcipherTool(file, "PRAGMA key = 'nope';\nselect a from t;\n");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->find("hello"), std::string::npos);
}

TEST_F(DatabaseTest, ArgumentsBindByKindAndColumnsReadBack) {
    auto database = openKeyed();
    // A column with no declared type applies no affinity, so typeof shows the kind each value was
    // bound as.
    ASSERT_TRUE(database->executeUpdate("create table t (v)"));  // no affinity: kinds stay
    const Value::Array values = {
        Value(),
        Value(Bytes{0, 1, 2, 255}),
        Value(Bytes{}),
        Value(true),
        Value(9007199254740993LL),
        Value(2.5),
        Value("it's \"quoted\"; drop table t; --"),
        Value(Value::Array{1, "two"}),
    };
    for (const auto& value : values) ASSERT_TRUE(database->executeUpdate("insert into t values (?)", {value}));

    auto rows = database->executeQuery("select v, typeof(v) as kind from t order by rowid");
    ASSERT_TRUE(rows);
    std::vector<Value> read;
    std::vector<std::string> kinds;
    while (rows->next()) {
        const Value row = rows->rowDictionary();
        read.push_back(row["v"]);
        kinds.push_back(row["kind"].asString());
    }
    ASSERT_EQ(read.size(), values.size());
    // A bool is bound as an integer and an empty blob stays a blob. An array is bound as text, and
    // the last check compares that text with its description.
    EXPECT_EQ(kinds, (std::vector<std::string>{"null", "blob", "blob", "integer", "integer", "real", "text", "text"}));
    EXPECT_TRUE(read[0].isNull());
    EXPECT_EQ(read[1], values[1]);
    EXPECT_TRUE(read[2].isData());
    EXPECT_EQ(read[2].size(), 0u);
    EXPECT_EQ(read[3], Value(1));
    EXPECT_EQ(read[4].asInt(), 9007199254740993LL);
    EXPECT_EQ(read[5], Value(2.5));
    EXPECT_EQ(read[6], values[6]);
    EXPECT_EQ(read[7].asString(), values[7].description());

    // Names in any order; a name given twice keeps the later column.
    rows = database->executeQuery("select 1 as b, 2 as a, 3 as c, 4 as a, 5 as \"\"");
    ASSERT_TRUE(rows && rows->next());
    EXPECT_EQ(rows->rowDictionary(), Value(Value::Dictionary{{"a", 4}, {"b", 1}, {"c", 3}, {"", 5}}));
}

TEST_F(DatabaseTest, ErrorsLeaveTheConnectionUsable) {
    auto database = openKeyed();
    ASSERT_TRUE(database->executeUpdate("create table t (a)"));
    // Each failing call returns false and leaves the connection usable, as the insert that follows
    // shows.
    EXPECT_FALSE(database->executeUpdate("create table t (a)"));       // exists
    EXPECT_FALSE(database->executeUpdate("insert into t values (?)"));  // too few arguments
    EXPECT_FALSE(database->executeUpdate("insert into t values (?)", {1, 2}));
    EXPECT_FALSE(database->executeQuery("select nonsense from"));
    EXPECT_FALSE(database->executeQuery("select * from t where a = ?", {}));
    EXPECT_TRUE(database->executeUpdate("insert into t values (?)", {7}));
    auto rows = database->executeQuery("select a from t");
    ASSERT_TRUE(rows && rows->next());
    EXPECT_EQ(rows->columnInt(0), 7);
    std::string error = "stale";
    // At the end of the rows, nextWithError returns false and clears the error text, since running
    // out of rows is not an error.
    EXPECT_FALSE(rows->nextWithError(&error));
    EXPECT_EQ(error, "");
}

TEST_F(DatabaseTest, KeptStatementsStayCorrect) {
    auto database = openKeyed();
    ASSERT_TRUE(database->executeUpdate("create table t (a)"));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(database->executeUpdate("insert into t values (?)", {i}));

    // The same text while a result set of it is still open gets a statement of its own.
    auto outer = database->executeQuery("select a from t order by a");
    ASSERT_TRUE(outer && outer->next());
    auto inner = database->executeQuery("select a from t order by a");
    ASSERT_TRUE(inner && inner->next() && inner->next());
    EXPECT_EQ(inner->columnInt(0), 1);
    EXPECT_EQ(outer->columnInt(0), 0);
    inner.reset();
    outer.reset();

    // A kept statement sees a column added since it was prepared.
    auto columns = [&] {
        std::vector<std::string> names;
        auto rows = database->executeQuery("PRAGMA table_info(t)");
        while (rows && rows->next()) names.push_back(rows->columnText(1));
        return names;
    };
    EXPECT_EQ(columns(), std::vector<std::string>{"a"});
    ASSERT_TRUE(database->executeUpdate("alter table t add column b"));
    EXPECT_EQ(columns(), (std::vector<std::string>{"a", "b"}));

    // A result set may outlive the connection's close.
    auto late = database->executeQuery("select a from t");
    database->close();
    EXPECT_FALSE(database->isOpen());
    // The result set keeps working after close.
    EXPECT_TRUE(late->next());
    late.reset();
    // This fails because the connection is closed; the table now has two columns, so the statement
    // itself is valid.
    EXPECT_FALSE(database->executeUpdate("insert into t values (1, 2)"));
}

TEST_F(DatabaseTest, SavepointsCommitOnReleaseAndRollBackOtherwise) {
    auto database = openKeyed();
    ASSERT_TRUE(database->executeUpdate("create table t (a)"));
    auto count = [&] {
        auto rows = database->executeQuery("select count(*) from t");
        return rows && rows->next() ? rows->columnInt(0) : -1;
    };
    {
        // Savepoints nest. One destroyed without release is rolled back, so the count ends at 2,
        // from values 1 and 3.
        db::Savepoint outer(database.get(), "outer");
        ASSERT_TRUE(outer.active());
        EXPECT_TRUE(database->inTransaction());
        database->executeUpdate("insert into t values (1)");
        {
            db::Savepoint inner(database.get(), "inner");
            database->executeUpdate("insert into t values (2)");
        }  // rolled back
        {
            db::Savepoint inner(database.get(), "inner");
            database->executeUpdate("insert into t values (3)");
            EXPECT_TRUE(inner.release());
        }
        EXPECT_TRUE(outer.release());
    }
    EXPECT_FALSE(database->inTransaction());
    EXPECT_EQ(count(), 2);
    {
        db::Savepoint dropped(database.get(), "dropped");
        database->executeUpdate("insert into t values (4)");
    }
    EXPECT_EQ(count(), 2);

    Database closed(dir.path() / "never-opened.sqlite");
    // On a connection that was never opened, the savepoint is inactive and release fails.
    db::Savepoint none(&closed, "none");
    EXPECT_FALSE(none.active());
    EXPECT_FALSE(none.release());
}

TEST_F(DatabaseTest, AOneStepLookUpTellsARowFromNoneAndFromAnError) {
    auto database = openKeyed();
    ASSERT_TRUE(database->executeUpdate("create table t (k integer primary key, v)"));
    ASSERT_TRUE(database->executeUpdate("insert into t values (1, 'one'), (2, 'two')"));
    const Value one(1), nine(9);
    Value first;
    std::string error;
    // Found fills the first column of the first row into the output. NoRow and Failed tell an
    // empty result apart from an error, and the error text names the missing table.
    EXPECT_EQ(database->queryFirst("select v from t where k = ?", {&one}, &first, &error), Database::Step::Found);
    EXPECT_EQ(first, Value("one"));
    EXPECT_EQ(database->queryFirst("select v from t where k = ?", {&nine}, &first), Database::Step::NoRow);
    // Again with the statement kept: its earlier run left nothing behind.
    EXPECT_EQ(database->queryFirst("select v from t where k = ?", {&one}), Database::Step::Found);
    EXPECT_EQ(database->queryFirst("select v from missing", {}, nullptr, &error), Database::Step::Failed);
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    // A "?" left unbound counts as a failure, not as an empty result.
    EXPECT_EQ(database->queryFirst("select v from t where k = ?", {}), Database::Step::Failed);  // a "?" unbound
    // With several rows, only the first is taken.
    EXPECT_EQ(database->queryFirst("select v from t order by k", {}, &first), Database::Step::Found);
    EXPECT_EQ(first, Value("one"));
}

TEST_F(DatabaseTest, TheSchemaVersionFollowsEveryChange) {
    auto database = openKeyed();
    ASSERT_TRUE(database->executeUpdate("create table t (a)"));
    // The second connection is keyed only after the file exists, so it reads the file's salt.
    auto other = openKeyed();  // keyed once the file exists, so that it reads the file's salt
    const auto first = database->schemaVersion();
    ASSERT_TRUE(first);

    // Outside a transaction another connection's change is seen at once.
    ASSERT_TRUE(other->executeUpdate("alter table t add column b")) << other->lastErrorMessage();
    const auto second = database->schemaVersion();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);

    {
        db::Savepoint page(database.get(), "page");
        // Inside the savepoint, the version stays at what was read before it opened, until this
        // connection changes the schema.
        EXPECT_EQ(database->schemaVersion(), second);
        // Inside one, this connection's own changes, and a rollback of them, are seen.
        ASSERT_TRUE(database->executeUpdate("alter table t add column c"));
        const auto third = database->schemaVersion();
        EXPECT_NE(third, second);
        {
            db::Savepoint inner(database.get(), "inner");
            ASSERT_TRUE(database->executeUpdate("create table u (x)"));
            EXPECT_NE(database->schemaVersion(), third);
        }  // rolled back
        // Rolling back the inner savepoint brings back the version from before the rolled-back
        // table.
        EXPECT_EQ(database->schemaVersion(), third);
        EXPECT_TRUE(page.release());
    }
    const auto committed = database->schemaVersion();

    // After the transaction ends, another connection's change is seen again.
    ASSERT_TRUE(other->executeUpdate("alter table t add column d"));
    {
        db::Savepoint later(database.get(), "later");
        // A new transaction sees the other connection's committed change again.
        EXPECT_NE(database->schemaVersion(), committed);
    }

    database->close();
    // A closed connection has no schema version.
    EXPECT_FALSE(database->schemaVersion());
}

TEST_F(DatabaseTest, ALockHeldElsewhereIsWaitedForNotFailedAtOnce) {
    auto holder = openKeyed();
    ASSERT_TRUE(holder->executeUpdate("create table t (a integer)"));
    auto waiter = openKeyed();
    EXPECT_EQ(waiter->checkIntegrity(), Database::Integrity::Ok);

    // The holder's exclusive lock lasts 300 ms. The waiter's insert must wait for it, finishing
    // after at least 250 ms rather than failing as busy.
    ASSERT_TRUE(holder->executeUpdate("begin exclusive"));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder->executeUpdate("commit");
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(waiter->executeUpdate("insert into t values (1)"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    release.join();

    // Held past the wait, the check gives no verdict rather than calling the file damaged.
    ASSERT_TRUE(holder->executeUpdate("begin exclusive"));
    std::string detail;
    EXPECT_EQ(waiter->checkIntegrity(&detail), Database::Integrity::Unknown);
    EXPECT_NE(detail.find("locked"), std::string::npos) << detail;
    holder->executeUpdate("commit");
}

TEST_F(DatabaseTest, TheIntegrityCheckTellsADamagedFileFromAGoodOne) {
    {
        auto database = openKeyed();
        ASSERT_TRUE(database->executeUpdate("create table t (a text)"));
        // Fifty 100-byte rows make a file larger than the offset written below.
        for (int i = 0; i < 50; ++i) database->executeUpdate("insert into t values (?)", {std::string(100, 'x')});
        EXPECT_EQ(database->checkIntegrity(), Database::Integrity::Ok);
    }
    // A wrong key makes the check report Damaged.
    EXPECT_EQ(openKeyed("another-key!!!!")->checkIntegrity(), Database::Integrity::Damaged);
    {
        std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
        // Changing one byte 2058 bytes into the encrypted file is enough for the check to report
        // Damaged with a detail.
        io.seekp(2048 + 10);
        io.put('\x5a');
    }
    std::string detail;
    EXPECT_EQ(openKeyed()->checkIntegrity(&detail), Database::Integrity::Damaged);
    EXPECT_FALSE(detail.empty());
}

}  // namespace
