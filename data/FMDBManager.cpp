#include "data/FMDBManager.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <future>
#include <optional>
#include <system_error>

#include "data/DataSettings.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Paths.h"

using foundation::Value;
using foundation::log;

namespace {

std::unique_ptr<FMDBManager>& instanceSlot() {
    static std::unique_ptr<FMDBManager> slot;
    return slot;
}

// An opening on a worker thread, from its start until its whenReady calls have run. Main thread
// only; the worker sees none of it.
struct Opening {
    std::uint64_t serial = 0;
    // The worker's store; taken (no longer valid) once it has been handed over.
    std::future<std::unique_ptr<FMDBManager>> store;
    std::vector<std::function<void()>> whenReady;
};

std::optional<Opening>& openingSlot() {
    static std::optional<Opening> slot;
    return slot;
}

// Takes the worker's store as the shared one. The wait on the future orders everything the
// worker did with the connection before everything the main thread does with it from here on.
void takeOver(Opening& opening) {
    if (!opening.store.valid()) return;
    auto store = opening.store.get();
    if (!instanceSlot()) instanceSlot() = std::move(store);
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// "insert into t (a,b) values (?,?)" for every column of the table.
std::string insertStatement(const std::string& tableName, const std::vector<std::string>& columns) {
    const std::vector<std::string> marks(columns.size(), "?");
    return "insert into " + tableName + " (" + joined(columns, ",") + ") values (" + joined(marks, ",") + ")";
}

const Value& emptyText() {
    static const Value empty("");
    return empty;
}

// The dictionary's value for each column, "" for the columns it does not name.
std::vector<const Value*> rowArguments(const std::vector<std::string>& columns, const Value& dict) {
    std::vector<const Value*> args;
    args.reserve(columns.size());
    for (const auto& column : columns) {
        const Value* value = dict.find(column);
        args.push_back(value ? value : &emptyText());
    }
    return args;
}

// A column default goes into the statement itself (the engine binds nothing in a table
// definition), so only a decimal integer or empty text is let through.
std::optional<std::string> defaultLiteral(const Value& value) {
    if (value.isInteger() || value.isBool()) return value.description();
    if (!value.isString()) return std::nullopt;
    const std::string& text = value.asString();
    const std::size_t digitsFrom = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == digitsFrom && digitsFrom == 1) return std::nullopt;  // a lone "-"
    if (!std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digitsFrom), text.end(),
                     [](unsigned char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return text;
}

}  // namespace

FMDBManager& FMDBManager::sharedInstance() {
    // The store's connection is opened for one thread and its tables have no lock.
    foundation::RunLoop::main().requireMainThread("FMDBManager");
    auto& slot = instanceSlot();
    // Never a second connection: an opening under way is waited for.
    if (!slot)
        if (auto& opening = openingSlot()) takeOver(*opening);
    if (!slot) slot.reset(new FMDBManager(foundation::paths::dataDir(), databasePassphrase()));
    return *slot;
}

bool FMDBManager::isReady() { return instanceSlot() != nullptr; }

bool FMDBManager::isOpening() { return openingSlot().has_value(); }

void FMDBManager::openInBackground(std::function<void()> whenReady) {
    foundation::RunLoop::main().requireMainThread("FMDBManager");
    if (isReady()) {
        foundation::RunLoop::main().post(std::move(whenReady));
        return;
    }
    auto& opening = openingSlot();
    if (!opening) {
        static std::uint64_t lastSerial = 0;
        const std::uint64_t serial = ++lastSerial;
        std::future<std::unique_ptr<FMDBManager>> store;
        try {
            // The worker owns the store alone until the main thread takes it through the future.
            // The data folder and the passphrase are read here: the worker reads nothing the main
            // thread may change.
            store = std::async(std::launch::async, [serial, folder = foundation::paths::dataDir(),
                                                    passphrase = databasePassphrase()] {
                std::unique_ptr<FMDBManager> opened(new FMDBManager(folder, passphrase));
                opened->deriveKey();
                foundation::RunLoop::main().post([serial] { finishOpening(serial); });
                return opened;
            });
        } catch (const std::system_error&) {
            // No thread to be had: the open runs here, as it would without a worker.
            sharedInstance();
            foundation::RunLoop::main().post(std::move(whenReady));
            return;
        }
        opening.emplace();
        opening->serial = serial;
        opening->store = std::move(store);
    }
    opening->whenReady.push_back(std::move(whenReady));
}

namespace {
bool g_handoverHeld = false;
std::optional<std::uint64_t> g_heldHandover;
}  // namespace

void FMDBManager::holdHandoverForTesting(bool hold) {
    g_handoverHeld = hold;
    if (hold || !g_heldHandover) return;
    const std::uint64_t serial = *g_heldHandover;
    g_heldHandover.reset();
    foundation::RunLoop::main().post([serial] { finishOpening(serial); });
}

void FMDBManager::finishOpening(std::uint64_t serial) {
    auto& opening = openingSlot();
    // Dropped by a reset meanwhile.
    if (!opening || opening->serial != serial) return;
    if (g_handoverHeld) {
        g_heldHandover = serial;
        return;
    }
    takeOver(*opening);
    auto calls = std::move(opening->whenReady);
    opening.reset();
    for (auto& call : calls) call();
}

void FMDBManager::resetForTesting() {
    g_handoverHeld = false;
    g_heldHandover.reset();
    // The worker is joined before its store goes.
    openingSlot().reset();
    instanceSlot().reset();
}

void FMDBManager::deriveKey() {
    if (!m_dataBase) return;
    auto pages = m_dataBase->executeQuery("PRAGMA page_count");
    const bool empty = pages && pages->next() && pages->columnInt(0) == 0;
    pages.reset();
    // The header alone, with the value a new file has: nothing the tables see changes.
    if (empty) m_dataBase->executeUpdate("PRAGMA user_version = 0");
}

FMDBManager::FMDBManager(std::filesystem::path dataFolder, const std::string& passphrase)
    : m_dataFolder(std::move(dataFolder)) {
    const std::string path = getDBPathWithDBName("game.sqlite");
    m_dataBase = std::make_shared<db::Database>(path);
    log("dataBase is -- " + path);
    // Something other than a file in the store's place (a folder, a pipe) is no store and never
    // becomes one: it is kept aside like a damaged store, and a fresh one is made.
    using std::filesystem::file_type;
    std::error_code ec;
    const auto kind = std::filesystem::status(path, ec).type();
    if (kind == file_type::directory || kind == file_type::fifo || kind == file_type::socket ||
        kind == file_type::block || kind == file_type::character) {
        if (const auto aside = moveAside(path))
            log("database: " + path + " is not a file; kept as " + *aside + ", a fresh one is made");
    }
    std::string error;
    if (!m_dataBase->open(&error)) {
        log("database: cannot open " + path + ": " + error);
        m_dataBase.reset();
        return;
    }
    m_dataBase->setKey(passphrase);

    // A damaged file, or one this key does not open, would fail every statement for good: it
    // is kept aside under a dated name and the game goes on with a fresh store. A check that
    // cannot run (a lock held elsewhere, an I/O error) says nothing of the file: it stays.
    std::string detail;
    const auto integrity = m_dataBase->checkIntegrity(&detail);
    if (integrity == db::Database::Integrity::Ok) return;
    if (integrity == db::Database::Integrity::Unknown) {
        log("database: cannot check " + path + ": " + detail);
        return;
    }
    m_dataBase->close();
    const auto aside = moveAside(path);
    if (!aside) {
        log("database: " + path + " is damaged (" + detail + ") and cannot be moved aside");
    } else {
        log("database: " + path + " is damaged (" + detail + "); kept as " + *aside + ", a fresh one is made");
    }
    if (m_dataBase->open())
        m_dataBase->setKey(passphrase);
    else
        m_dataBase.reset();
}

std::optional<std::string> FMDBManager::moveAside(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // The first free name; a folder that cannot be looked at (no access, a name too long) or
    // that has no free name left keeps the file where it is.
    const auto taken = [](const std::string& name) {
        std::error_code statError;
        const auto type = std::filesystem::symlink_status(name, statError).type();
        if (type == std::filesystem::file_type::not_found) return std::optional<bool>(false);
        return statError ? std::optional<bool>() : std::optional<bool>(true);
    };
    constexpr int kMaxTries = 1000;
    std::string aside = path + ".damaged-" + stamp;
    std::optional<bool> busy = taken(aside);
    for (int n = 2; busy.value_or(false) && n <= kMaxTries; ++n) {
        aside = path + ".damaged-" + stamp + "-" + std::to_string(n);
        busy = taken(aside);
    }
    if (busy != false) return std::nullopt;
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (ec) return std::nullopt;
    // A journal left beside the old file belongs to it: played into the fresh one it would
    // damage that too.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        if (taken(path + suffix) != true) continue;
        std::filesystem::rename(path + suffix, aside + suffix, ec);
        if (ec) std::filesystem::remove(path + suffix, ec);
    }
    return aside;
}

void FMDBManager::logEngineError() const {
    if (m_dataBase) log("database: " + m_dataBase->lastErrorMessage());
}

std::string FMDBManager::getDBPathWithDBName(const std::string& dbName) {
    const std::filesystem::path folder = m_dataFolder / "db";
    foundation::paths::ensureDir(folder);
    return (folder / dbName).string();
}

std::string FMDBManager::removeTheCharacter(const std::string& character, std::string inTheEndOfString) {
    const std::size_t at = inTheEndOfString.rfind(character);
    if (!character.empty() && at != std::string::npos && at + character.size() == inTheEndOfString.size())
        inTheEndOfString.erase(at);
    return inTheEndOfString;
}

void FMDBManager::appendWhereClause(const Value& whereDict, std::string& sql, Value::Array& args) {
    if (!whereDict.isDictionary() || whereDict.asDictionary().empty()) return;
    sql += " where ";
    for (const auto& [column, value] : whereDict.asDictionary()) {
        sql.append(column).append(" = ? and ");
        // Matched as text, as a quoted value would be.
        args.emplace_back(value.description());
    }
    sql.erase(sql.size() - 4);  // the last "and ", keeping the space before it
}

bool FMDBManager::createTableWithTableName(const std::string& tableName, const Value& columns) {
    std::string sql = "create table if not exists " + tableName + " (";
    for (const auto& [name, type] : columns.asDictionary()) sql += name + " " + type.description() + ",";
    sql = removeTheCharacter(",", std::move(sql)) + ")";
    const bool ok = m_dataBase && m_dataBase->executeUpdate(sql);
    log(ok ? "create success" : "create error");
    if (!ok) logEngineError();
    return ok;
}

void FMDBManager::alterTableWithTableName(const std::string& tableName, const Value& addColumnDict) {
    if (addColumnDict.asDictionary().empty()) return;
    const auto columns = showColumnsNameWithTableName(tableName);
    for (const auto& [column, value] : addColumnDict.asDictionary()) {
        if (std::find(columns.begin(), columns.end(), column) != columns.end()) continue;
        const auto literal = defaultLiteral(value);
        const bool ok = literal && m_dataBase &&
                        m_dataBase->executeUpdate("alter table " + tableName + " add column " + column +
                                                  " INTEGER default '" + *literal + "' ");
        log(ok ? "alter success" : "alter error");
        if (!ok && literal) logEngineError();
    }
}

bool FMDBManager::rowExists(const std::string& tableName, const std::string& primaryKey, const Value& keyValue) {
    if (!m_dataBase) return false;
    // Whether a row is there, without reading its columns.
    m_existenceTest.assign("select 1 from ").append(tableName).append(" where ").append(primaryKey).append(
        " = ? limit 1");
    return m_dataBase->queryFirst(m_existenceTest, {&keyValue}) == db::Database::Step::Found;
}

bool FMDBManager::insertWithTableName(const std::string& tableName, const Value& withDict,
                                      const std::string& primaryKey) {
    const Value& keyValue = withDict[primaryKey];
    if (rowExists(tableName, primaryKey, keyValue)) return updateExistingRow(tableName, withDict, primaryKey);

    const auto& columns = tableColumns(tableName);
    return insertNewRow(tableName, columns, rowArguments(columns, withDict));
}

bool FMDBManager::insertWithTableName(const std::string& tableName, const Value& withDict,
                                      const std::string& primaryKey, const Value& keyValue) {
    const auto& entries = withDict.asDictionary();
    const bool onlyTheKey =
        std::none_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first != primaryKey; });
    if (onlyTheKey) {
        Value row = withDict;
        row.set(primaryKey, keyValue);
        return insertWithTableName(tableName, row, primaryKey);
    }
    if (rowExists(tableName, primaryKey, keyValue)) return updateExistingRow(tableName, withDict, primaryKey, keyValue);
    const auto& columns = tableColumns(tableName);
    auto arguments = rowArguments(columns, withDict);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == primaryKey) arguments[i] = &keyValue;
    return insertNewRow(tableName, columns, arguments);
}

bool FMDBManager::insertNewRow(const std::string& tableName, const std::vector<std::string>& columns,
                               const std::vector<const Value*>& arguments) {
    // A page inserts its rows one by one into the same columns: the text is made once for them.
    if (m_insertTable != tableName || m_insertColumns != columns) {
        m_insertSql = insertStatement(tableName, columns);
        m_insertTable = tableName;
        m_insertColumns = columns;
    }
    const bool ok = m_dataBase && m_dataBase->executeUpdateBinding(m_insertSql, arguments);
    log(ok ? "insert success" : "insert error");
    if (!ok) logEngineError();
    return ok;
}

bool FMDBManager::insertWithTableName(const std::string& tableName, const Value::Array& withArray,
                                      const std::string& primaryKey) {
    if (withArray.empty()) return false;
    std::vector<const Value*> newRows;
    for (const auto& dict : withArray) {
        if (rowExists(tableName, primaryKey, dict[primaryKey]))
            updateExistingRow(tableName, dict, primaryKey);
        else
            newRows.push_back(&dict);
    }
    if (newRows.empty()) return true;

    const auto columns = showColumnsNameWithTableName(tableName);
    const std::string sql = insertStatement(tableName, columns);
    db::Savepoint savepoint(m_dataBase.get(), "insert_many");
    bool ok = savepoint.active();
    for (std::size_t i = 0; ok && i < newRows.size(); ++i)
        ok = m_dataBase->executeUpdateBinding(sql, rowArguments(columns, *newRows[i]));
    if (!ok) logEngineError();
    ok = ok && savepoint.release();
    log(ok ? "insert success" : "insert error");
    return ok;
}

bool FMDBManager::updateExistingRow(const std::string& tableName, const Value& withDict, const std::string& primaryKey,
                                    const Value& keyValue) {
    const auto& entries = withDict.asDictionary();
    if (std::none_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first != primaryKey; })) {
        Value row = withDict;
        row.set(primaryKey, keyValue);
        return updateExistingRow(tableName, row, primaryKey);
    }
    return update(tableName, withDict, &primaryKey, Value(Value::Dictionary{{primaryKey, keyValue}}));
}

bool FMDBManager::updateExistingRow(const std::string& tableName, const Value& dict, const std::string& primaryKey) {
    const Value match(Value::Dictionary{{primaryKey, dict[primaryKey]}});
    // The row was found by its key, so setting the key again changes nothing; leaving it out
    // spares the engine a key change (a delete and re-insert of the row, journaled as such).
    // A dictionary of the key alone still sets it.
    const auto& entries = dict.asDictionary();
    const bool onlyTheKey = entries.size() == 1 && entries.begin()->first == primaryKey;
    return update(tableName, dict, onlyTheKey ? nullptr : &primaryKey, match);
}

bool FMDBManager::updateWithTableName(const std::string& tableName, const Value& updateDict,
                                      const Value& whereDict) {
    return update(tableName, updateDict, nullptr, whereDict);
}

bool FMDBManager::update(const std::string& tableName, const Value& updateDict, const std::string* skipKey,
                         const Value& whereDict) {
    if (updateDict.asDictionary().empty()) return false;
    const auto& columns = tableColumns(tableName);
    // The log line is "update " followed by the statement: both are built in one text.
    constexpr std::size_t kLinePrefix = 7;
    std::string line;
    line.reserve(64 + tableName.size() + 8 * updateDict.asDictionary().size());
    line.append("update update ").append(tableName).append(" set ");
    // The new values are bound where they are; the where clause's texts live in whereArgs.
    std::vector<const Value*> args;
    args.reserve(updateDict.asDictionary().size() + 2);
    for (const auto& [key, value] : updateDict.asDictionary()) {
        if (skipKey && key == *skipKey) continue;
        if (std::find(columns.begin(), columns.end(), key) == columns.end()) continue;
        line.append(key).append(" = ?,");
        args.push_back(&value);
    }
    if (!line.empty() && line.back() == ',') line.pop_back();
    Value::Array whereArgs;
    appendWhereClause(whereDict, line, whereArgs);
    for (const auto& value : whereArgs) args.push_back(&value);
    log(line);
    const std::string_view sql = std::string_view(line).substr(kLinePrefix);
    const bool ok = m_dataBase && m_dataBase->executeUpdateBinding(sql, args);
    log(ok ? "updateSuccess" : "updateError");
    if (!ok) logEngineError();
    return ok;
}

bool FMDBManager::deleteWithTableName(const std::string& tableName, const Value& whereDict) {
    Value::Array args;
    std::string sql = "delete from " + tableName + " ";
    appendWhereClause(whereDict, sql, args);
    const bool ok = m_dataBase && m_dataBase->executeUpdate(sql, args);
    log(ok ? "delete success" : "delete error");
    if (!ok) logEngineError();
    return ok;
}

Value::Array FMDBManager::selectWithSQLString(const std::string& sql) { return selectWithSQLString(sql, {}); }

Value::Array FMDBManager::selectWithSQLString(const std::string& sql, const Value::Array& arguments) {
    Value::Array rows;
    if (!m_dataBase) return rows;
    auto results = m_dataBase->executeQuery(sql, arguments);
    if (!results) {
        logEngineError();
        return rows;
    }
    std::string error;
    while (results->nextWithError(&error)) rows.push_back(results->rowDictionary());
    if (!error.empty()) log("database: " + error);
    return rows;
}

std::vector<std::string> FMDBManager::showColumnsNameWithTableName(const std::string& tableName) {
    return tableColumns(tableName);
}

const std::vector<std::string>& FMDBManager::tableColumns(const std::string& tableName) {
    m_uncachedColumns.clear();
    if (!m_dataBase) return m_uncachedColumns;
    // Every builder lists the columns, several times per record of a page; the list is kept
    // until the schema changes (the engine counts every change in its schema version).
    const std::optional<std::int64_t> version = m_dataBase->schemaVersion();
    const std::uint64_t rollbacks = m_dataBase->rollbacks();
    if (version && version == m_columnsVersion && rollbacks == m_columnsRollbacks) {
        if (auto it = m_columns.find(tableName); it != m_columns.end()) return it->second;
    } else {
        m_columns.clear();
        m_columnsVersion = version;
        m_columnsRollbacks = rollbacks;
    }
    std::vector<std::string> names;
    auto results = m_dataBase->executeQuery("PRAGMA table_info(" + tableName + ")");
    if (!results) return m_uncachedColumns;
    while (results->next()) names.push_back(results->columnText(1));
    if (!version || names.empty()) {
        m_uncachedColumns = std::move(names);
        return m_uncachedColumns;
    }
    return m_columns[tableName] = std::move(names);
}

std::int32_t FMDBManager::getCountsOfDataWithTableName(const std::string& tableName) {
    if (!m_dataBase) return 0;
    auto results = m_dataBase->executeQuery("select count(*) from " + tableName);
    return results && results->next() ? results->columnInt(0) : 0;
}

bool FMDBManager::dropTableWithName(const std::string& tableName) {
    const bool ok = m_dataBase && m_dataBase->executeUpdate("drop table " + tableName);
    log(ok ? "drop success" : "drop error");
    if (!ok) logEngineError();
    return ok;
}
