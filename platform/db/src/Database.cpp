#include "db/Database.h"

#include <sqlcipher/sqlite3.h>

#include <cctype>
#include <climits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace db {

using foundation::Value;

namespace detail {

// The engine's handle and the idle prepared statements, shared with the live result sets so
// that a statement handed back after close() is finalized instead of kept.
struct Connection {
    sqlite3* handle = nullptr;
    bool cacheStatements = true;
    std::size_t idleCount = 0;
    std::map<std::string, std::vector<std::unique_ptr<Statement>>, std::less<>> idle;

    // Moves on whenever the schema version read last may no longer hold: a transaction ended
    // (or none was open), or a statement of ours changed the schema.
    std::uint64_t schemaEpoch = 0;
    std::optional<std::int64_t> schemaVersion;
    std::uint64_t schemaVersionEpoch = 0;
    // Moves on at every rollback, which may undo schema changes: a schema version seen before
    // can then come back meaning another schema.
    std::uint64_t rollbacks = 0;

    // Enough for every statement text the game repeats; beyond it statements are not kept.
    static constexpr std::size_t maxIdle = 64;

    ~Connection() { close(); }

    static int transactionEnded(void* connection) {
        ++static_cast<Connection*>(connection)->schemaEpoch;
        return 0;  // a commit goes ahead
    }
    static void transactionRolledBack(void* connection) {
        auto* self = static_cast<Connection*>(connection);
        ++self->schemaEpoch;
        ++self->rollbacks;
    }

    void attach(sqlite3* opened) {
        handle = opened;
        // Transactions driven through the engine's handle directly end here too.
        sqlite3_commit_hook(handle, &Connection::transactionEnded, this);
        sqlite3_rollback_hook(handle, &Connection::transactionRolledBack, this);
    }

    // After every run of a statement of ours.
    void ran(std::string_view sql) {
        if (!handle) return;
        // A rollback to a savepoint does not reach the rollback hook.
        if (startsWith(sql, "rollback")) ++rollbacks;
        if (sqlite3_get_autocommit(handle) || mayChangeSchema(sql)) ++schemaEpoch;
    }

    // Schema statements, and a rollback to a savepoint, which may undo some.
    static bool mayChangeSchema(std::string_view sql) {
        return startsWith(sql, "create") || startsWith(sql, "alter") || startsWith(sql, "drop") ||
               startsWith(sql, "rollback");
    }
    // Whether the statement's first word (any case) begins with the lower-case word.
    static bool startsWith(std::string_view sql, std::string_view word) {
        std::size_t at = 0;
        while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
        if (sql.size() - at < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(sql[at + i])) != word[i]) return false;
        return true;
    }

    std::unique_ptr<Statement> take(std::string_view sql) {
        auto it = idle.find(sql);
        if (it == idle.end() || it->second.empty()) return nullptr;
        auto statement = std::move(it->second.back());
        it->second.pop_back();
        --idleCount;
        return statement;
    }

    void giveBack(std::string_view sql, std::unique_ptr<Statement> statement) {
        if (!statement) return;
        ran(sql);
        statement->reset();
        if (!handle || !cacheStatements || idleCount >= maxIdle) return;  // finalized here
        // A text seen before has its slot already: no copy of the text per run.
        auto it = idle.find(sql);
        if (it == idle.end()) it = idle.emplace(std::string(sql), std::vector<std::unique_ptr<Statement>>{}).first;
        it->second.push_back(std::move(statement));
        ++idleCount;
    }

    void dropIdle() {
        idle.clear();
        idleCount = 0;
    }

    void close() {
        dropIdle();
        schemaVersion.reset();
        if (handle) {
            // A statement still held by a result set keeps the engine's connection alive until
            // it is finalized.
            sqlite3_close_v2(handle);
            handle = nullptr;
        }
    }
};

}  // namespace detail

// ---- ResultSet ----

ResultSet::ResultSet(std::shared_ptr<detail::Connection> connection, std::string sql,
                     std::unique_ptr<Statement> statement)
    : m_connection(std::move(connection)), m_sql(std::move(sql)), m_statement(std::move(statement)) {}

ResultSet::~ResultSet() { close(); }

void ResultSet::close() {
    if (m_statement) m_connection->giveBack(m_sql, std::move(m_statement));
    m_statement.reset();
    m_done = true;
}

bool ResultSet::next() { return nextWithError(nullptr); }

bool ResultSet::nextWithError(std::string* error) {
    if (error) error->clear();
    if (!m_statement || m_done) return false;
    const int rc = m_statement->step();
    if (rc == SQLITE_ROW) return true;
    m_done = true;
    if (rc != SQLITE_DONE && error) {
        const char* message = m_connection->handle ? sqlite3_errmsg(m_connection->handle) : nullptr;
        *error = message ? message : sqlite3_errstr(rc);
    }
    return false;
}

Value ResultSet::rowDictionary() const { return m_statement ? m_statement->rowDictionary() : Value(); }
Value ResultSet::columnValue(int index) const { return m_statement ? m_statement->columnValue(index) : Value(); }
std::string ResultSet::columnText(int index) const { return m_statement ? m_statement->columnText(index) : ""; }
std::int32_t ResultSet::columnInt(int index) const { return m_statement ? m_statement->columnInt(index) : 0; }
int ResultSet::columnCount() const { return m_statement ? m_statement->columnCount() : 0; }
std::string ResultSet::columnName(int index) const { return m_statement ? m_statement->columnName(index) : ""; }

// ---- Database ----

Database::Database(std::filesystem::path path)
    : m_path(std::move(path)), m_connection(std::make_shared<detail::Connection>()) {}

Database::~Database() { close(); }

bool Database::open() { return open(nullptr); }

bool Database::open(std::string* error) {
    if (m_connection->handle) return true;
    sqlite3* handle = nullptr;
    // One thread at a time uses a connection, so the engine need not lock it around every call.
    const int rc = sqlite3_open_v2(m_path.c_str(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        sqlite3_close_v2(handle);
        return false;
    }
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    m_connection->attach(handle);
    return true;
}

bool Database::isOpen() const { return m_connection->handle != nullptr; }

void Database::close() {
    // Result sets still alive hold the old connection state; give later calls a fresh one.
    m_connection->close();
    auto fresh = std::make_shared<detail::Connection>();
    fresh->cacheStatements = m_connection->cacheStatements;
    m_connection = std::move(fresh);
}

bool Database::setKey(std::string_view passphrase) {
    if (!m_connection->handle || passphrase.size() > static_cast<std::size_t>(INT_MAX)) return false;
    return sqlite3_key(m_connection->handle, passphrase.data(), static_cast<int>(passphrase.size())) ==
           SQLITE_OK;
}

std::unique_ptr<Statement> Database::prepared(std::string_view sql) {
    if (!m_connection->handle) return nullptr;
    if (auto statement = m_connection->take(sql)) return statement;
    auto statement = std::make_unique<Statement>(m_connection->handle, sql);
    if (!statement->valid()) return nullptr;
    return statement;
}

bool Database::executeUpdate(std::string_view sql, const Value::Array& arguments) {
    std::vector<const Value*> places;
    places.reserve(arguments.size());
    for (const auto& argument : arguments) places.push_back(&argument);
    return executeUpdateBinding(sql, places);
}

bool Database::executeUpdateBinding(std::string_view sql, const std::vector<const Value*>& arguments) {
    auto statement = prepared(sql);
    if (!statement) return false;
    // The arguments outlive the run and the reset below: the engine need not copy them.
    bool ok = statement->bindAll(arguments, Statement::Binding::InPlace);
    if (ok) {
        int rc;
        while ((rc = statement->step()) == SQLITE_ROW) {
        }
        ok = rc == SQLITE_DONE;
    }
    m_connection->giveBack(sql, std::move(statement));
    return ok;
}

std::unique_ptr<ResultSet> Database::executeQuery(std::string_view sql, const Value::Array& arguments) {
    auto statement = prepared(sql);
    if (!statement) return nullptr;
    if (!statement->bindAll(arguments)) {
        m_connection->giveBack(sql, std::move(statement));
        return nullptr;
    }
    return std::unique_ptr<ResultSet>(new ResultSet(m_connection, std::string(sql), std::move(statement)));
}

std::uint64_t Database::rollbacks() const { return m_connection->rollbacks; }

std::optional<std::int64_t> Database::schemaVersion() {
    auto& connection = *m_connection;
    if (!connection.handle) return std::nullopt;
    const bool inTransaction = !sqlite3_get_autocommit(connection.handle);
    if (inTransaction && connection.schemaVersion && connection.schemaVersionEpoch == connection.schemaEpoch)
        return connection.schemaVersion;
    Value read;
    std::optional<std::int64_t> version;
    if (queryFirst("PRAGMA schema_version", {}, &read) == Step::Found) version = read.asInt();
    // Read in a transaction, it holds until that ends: no other connection changes the schema
    // under a transaction that has read it. Read outside one, it says nothing of the next.
    connection.schemaVersion = inTransaction ? version : std::nullopt;
    connection.schemaVersionEpoch = connection.schemaEpoch;
    return version;
}

Database::Step Database::queryFirst(std::string_view sql, const std::vector<const Value*>& arguments, Value* first,
                                    std::string* error) {
    auto statement = prepared(sql);
    Step outcome = Step::Failed;
    if (statement && statement->bindAll(arguments, Statement::Binding::InPlace)) {
        const int rc = statement->step();
        if (rc == SQLITE_ROW) {
            outcome = Step::Found;
            if (first) *first = statement->columnValue(0);
        } else if (rc == SQLITE_DONE) {
            outcome = Step::NoRow;
        }
    }
    if (outcome == Step::Failed && error) *error = lastErrorMessage();
    m_connection->giveBack(sql, std::move(statement));
    return outcome;
}

Database::Integrity Database::checkIntegrity(std::string* detail) {
    auto verdict = [&](int code, std::string text) {
        if (detail) *detail = std::move(text);
        const int primary = code & 0xFF;
        return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? Integrity::Damaged : Integrity::Unknown;
    };
    if (!m_connection->handle) return verdict(SQLITE_MISUSE, "database not open");
    auto rows = executeQuery("PRAGMA quick_check");
    if (!rows) return verdict(lastErrorCode(), lastErrorMessage());
    std::string error;
    if (!rows->nextWithError(&error)) return verdict(lastErrorCode(), error.empty() ? lastErrorMessage() : error);
    const std::string first = rows->columnText(0);
    if (detail) *detail = first;
    return first == "ok" ? Integrity::Ok : Integrity::Damaged;
}

int Database::lastErrorCode() const {
    return m_connection->handle ? sqlite3_errcode(m_connection->handle) : SQLITE_MISUSE;
}

std::string Database::lastErrorMessage() const {
    return m_connection->handle ? sqlite3_errmsg(m_connection->handle) : "database not open";
}

std::int64_t Database::changes() const {
    return m_connection->handle ? sqlite3_changes(m_connection->handle) : 0;
}

bool Database::inTransaction() const {
    return m_connection->handle && !sqlite3_get_autocommit(m_connection->handle);
}

void Database::setShouldCacheStatements(bool cache) {
    m_connection->cacheStatements = cache;
    if (!cache) m_connection->dropIdle();
}

sqlite3* Database::handle() const { return m_connection->handle; }

// ---- Savepoint ----

Savepoint::Savepoint(Database* database, std::string name) : m_database(database), m_name(std::move(name)) {
    m_active = m_database && m_database->executeUpdate("SAVEPOINT " + m_name);
}

Savepoint::~Savepoint() { rollback(); }

bool Savepoint::release() {
    if (!m_active) return false;
    m_active = false;
    if (m_database->executeUpdate("RELEASE " + m_name)) return true;
    // The commit of the outermost savepoint failed: undo it rather than leave it open.
    m_database->executeUpdate("ROLLBACK TO " + m_name);
    m_database->executeUpdate("RELEASE " + m_name);
    return false;
}

void Savepoint::rollback() {
    if (!m_active) return;
    m_active = false;
    m_database->executeUpdate("ROLLBACK TO " + m_name);
    m_database->executeUpdate("RELEASE " + m_name);
}

}  // namespace db
