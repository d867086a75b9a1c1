#pragma once
// A thin object interface over SQLCipher: one connection to one file, keyed right after it
// opens, updates and queries with arguments bound to "?" marks, rows as dictionaries of Value.
// Prepared statements are kept for reuse by their text, so repeated statements skip parsing.
// One thread at a time; the connection is not shared between threads.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Statement.h"
#include "foundation/Value.h"

namespace db {

namespace detail {
struct Connection;
}

// The rows of one query. It keeps the connection's statement until it goes away (or close()),
// then hands it back for reuse.
class ResultSet {
public:
    ~ResultSet();
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;

    // Steps to the next row: true while a row is available.
    bool next();
    // The same, also giving the engine's message when the step failed (empty otherwise).
    bool nextWithError(std::string* error);
    foundation::Value rowDictionary() const;
    foundation::Value columnValue(int index) const;
    std::string columnText(int index) const;
    std::int32_t columnInt(int index) const;
    int columnCount() const;
    std::string columnName(int index) const;
    void close();

private:
    friend class Database;
    ResultSet(std::shared_ptr<detail::Connection> connection, std::string sql,
              std::unique_ptr<Statement> statement);

    std::shared_ptr<detail::Connection> m_connection;
    std::string m_sql;
    std::unique_ptr<Statement> m_statement;
    bool m_done = false;
};

class Database {
public:
    // No file access yet.
    explicit Database(std::filesystem::path path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // How long a statement waits for another connection's lock before it fails busy.
    static constexpr int kBusyTimeoutMs = 2000;

    // Opens the file read-write, creating it when missing. A lock held elsewhere is waited for
    // (kBusyTimeoutMs) rather than failing at once.
    bool open();
    // As open(); on failure *error holds the engine's reason.
    bool open(std::string* error);
    bool isOpen() const;
    // Finalizes the kept statements and closes; result sets still alive finish the close when
    // they go away.
    void close();

    // Hands the passphrase's bytes to the engine's key operation. No cipher setting is issued,
    // so the engine's defaults apply. Call right after open(), before any statement.
    bool setKey(std::string_view passphrase);

    // Runs one statement to completion with the arguments bound in order. False on any error,
    // including a count of arguments that differs from the statement's "?" marks.
    bool executeUpdate(std::string_view sql, const foundation::Value::Array& arguments = {});
    // The same with the arguments where they already are (none may be null): a page of rows
    // binds its values without copying them.
    bool executeUpdateBinding(std::string_view sql, const std::vector<const foundation::Value*>& arguments);
    // Nothing when the statement does not prepare or an argument does not bind.
    std::unique_ptr<ResultSet> executeQuery(std::string_view sql,
                                            const foundation::Value::Array& arguments = {});

    // One step of a query, for a look-up that needs its first row at most: Found with the row's
    // first column in *first (when given), NoRow, or Failed (the engine's message in *error,
    // when given). Arguments as for executeUpdateBinding.
    enum class Step { Found, NoRow, Failed };
    Step queryFirst(std::string_view sql, const std::vector<const foundation::Value*>& arguments,
                    foundation::Value* first = nullptr, std::string* error = nullptr);

    // The engine's schema version (PRAGMA schema_version), nothing when it cannot be read.
    // Inside a transaction it is read once: the schema changes there only through this
    // connection's own statements, after which it is read again.
    std::optional<std::int64_t> schemaVersion();
    // How many rollbacks (whole or to a savepoint) this connection has seen. A rollback puts the
    // schema version back, so that a number seen before can come back meaning another schema:
    // what is kept by schema version is kept by both.
    std::uint64_t rollbacks() const;

    enum class Integrity {
        Ok,
        Damaged,  // the engine's quick check fails, or the file is no database under this key
        Unknown,  // the check itself could not run (busy, I/O, memory): no verdict on the file
    };
    // The engine's quick integrity check (PRAGMA quick_check); what it found in *detail.
    Integrity checkIntegrity(std::string* detail = nullptr);

    int lastErrorCode() const;
    std::string lastErrorMessage() const;
    // Rows changed by the last insert, update or delete.
    std::int64_t changes() const;
    bool inTransaction() const;

    // On by default.
    void setShouldCacheStatements(bool cache);

    // The engine's handle, for code that needs the C interface itself; null when closed.
    sqlite3* handle() const;

private:
    std::unique_ptr<Statement> prepared(std::string_view sql);

    std::filesystem::path m_path;
    std::shared_ptr<detail::Connection> m_connection;
};

// A savepoint for as long as it lives: released by release(), rolled back and released when it
// goes away without that. Savepoints nest; the outermost one is a transaction of its own.
class Savepoint {
public:
    Savepoint(Database* database, std::string name);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    // False when the savepoint could not be started (no database, or the engine refused).
    bool active() const { return m_active; }
    bool release();
    void rollback();

private:
    Database* m_database;
    std::string m_name;
    bool m_active = false;
};

}  // namespace db
