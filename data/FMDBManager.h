#pragma once
// The game's only access to its encrypted database "game.sqlite": generic statement builders
// over a table name and dictionaries, and a query that returns rows as dictionaries. Opened
// and keyed on first use, never closed. Main thread only: a first use that must not hold the
// main loop (the key derivation takes tens of milliseconds) can open it on a worker thread,
// which hands the connection over to the main thread and never touches it again.
//
// At the open the file is checked: one that is damaged or that the passphrase does not open is
// kept aside under a dated name and a fresh store takes its place.
//
// Values never become SQL text: where values, key values and inserted values are bound to
// "?" marks. Table and column names come from the game's code.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/Database.h"
#include "foundation/Value.h"

class FMDBManager {
public:
    // The store, opened on the first call. While an opening started by openInBackground is under
    // way, this waits for it and takes its connection.
    static FMDBManager& sharedInstance();

    // The store has been opened (or found unusable): sharedInstance() returns at once.
    static bool isReady();
    // An opening started by openInBackground has not handed its store over yet (its whenReady
    // calls have not run).
    static bool isOpening();
    // Opens the store on a worker thread: the same open as sharedInstance()'s (the same checks,
    // log lines and failures), then the key derived. whenReady is posted to the main loop once
    // the store is ready: when the worker is done, or right away when it is ready already.
    static void openInBackground(std::function<void()> whenReady);

    // The connection; null when the open failed.
    std::shared_ptr<db::Database> dataBase() const { return m_dataBase; }
    void setDataBase(std::shared_ptr<db::Database> dataBase) { m_dataBase = std::move(dataBase); }

    // "create table if not exists" with the columns (name to type text) in the dictionary's order.
    bool createTableWithTableName(const std::string& tableName, const foundation::Value& columns);
    // Adds each key that is not a column yet as an INTEGER column with the key's value as its
    // default. A default must be a decimal integer or empty text; others are refused.
    void alterTableWithTableName(const std::string& tableName, const foundation::Value& addColumnDict);
    // Updates the row whose key column equals the dictionary's value for it, or inserts a new
    // row with every column: the dictionary's value, or "" for columns it does not name.
    bool insertWithTableName(const std::string& tableName, const foundation::Value& withDict,
                             const std::string& primaryKey);
    // The same for the dictionary with keyValue under primaryKey, without copying the dictionary.
    bool insertWithTableName(const std::string& tableName, const foundation::Value& withDict,
                             const std::string& primaryKey, const foundation::Value& keyValue);
    // What insertWithTableName does to a row known to exist (written by the caller in the same
    // transaction): the existence test would find it, so it is not run.
    bool updateExistingRow(const std::string& tableName, const foundation::Value& dict, const std::string& primaryKey);
    // The same for the dictionary with keyValue under primaryKey, for a row the caller has read
    // or written in the same transaction.
    bool updateExistingRow(const std::string& tableName, const foundation::Value& withDict,
                           const std::string& primaryKey, const foundation::Value& keyValue);
    // The same for many dictionaries; the new rows go in with one statement per row inside one
    // savepoint, so they are stored all or none.
    bool insertWithTableName(const std::string& tableName, const foundation::Value::Array& withArray,
                             const std::string& primaryKey);
    // Sets the columns named by updateDict's keys (other keys are dropped) on the rows whose
    // columns equal whereDict's values (as text); an empty whereDict matches every row.
    bool updateWithTableName(const std::string& tableName, const foundation::Value& updateDict,
                             const foundation::Value& whereDict);
    bool deleteWithTableName(const std::string& tableName, const foundation::Value& whereDict);
    // The rows of a complete query, in the engine's order; empty on error.
    foundation::Value::Array selectWithSQLString(const std::string& sql);
    // The same with arguments bound in order to the query's "?" marks.
    foundation::Value::Array selectWithSQLString(const std::string& sql, const foundation::Value::Array& arguments);
    std::vector<std::string> showColumnsNameWithTableName(const std::string& tableName);
    std::int32_t getCountsOfDataWithTableName(const std::string& tableName);
    bool dropTableWithName(const std::string& tableName);
    // The db folder of the store's data folder (created when missing) followed by the name.
    std::string getDBPathWithDBName(const std::string& dbName);
    // The string without the text when it ends with it; otherwise the string unchanged.
    static std::string removeTheCharacter(const std::string& character, std::string inTheEndOfString);

    // Test only: closes and forgets the shared connection (after waiting for an opening under
    // way, whose whenReady calls are dropped), so that the next sharedInstance() opens the
    // database of the home then configured.
    static void resetForTesting();
    // Test only: while held, a finished background opening does not hand its store over (it
    // stays opening); released, the handover goes ahead on the main loop.
    static void holdHandoverForTesting(bool hold);

private:
    // The data folder and the passphrase are read by the caller, on the main thread.
    FMDBManager(std::filesystem::path dataFolder, const std::string& passphrase);
    // Derives the key now: an existing file was read by the check at the open, which derived it;
    // an empty one is first written here (its header), since the engine keys a file at its first
    // page read or written.
    void deriveKey();
    // Runs on the main loop when the worker of the opening `serial` is done.
    static void finishOpening(std::uint64_t serial);
    // Renames the file (and a journal beside it) to "<file>.damaged-<date>-<time>"; the new
    // path, or nothing when it cannot be moved.
    static std::optional<std::string> moveAside(const std::string& path);
    // The engine's message for the statement that just failed (never the passphrase: it is
    // no part of any statement).
    void logEngineError() const;
    // Appends " where a = ? and b = ? " (with the values as text in args), or nothing for no
    // entries.
    static void appendWhereClause(const foundation::Value& whereDict, std::string& sql,
                                  foundation::Value::Array& args);
    bool rowExists(const std::string& tableName, const std::string& primaryKey, const foundation::Value& keyValue);
    // The insert of insert-or-update: a new row of the table's columns from the arguments.
    bool insertNewRow(const std::string& tableName, const std::vector<std::string>& columns,
                      const std::vector<const foundation::Value*>& arguments);
    // The update builder; a key named by skipKey (when not null) is left out of the new values.
    bool update(const std::string& tableName, const foundation::Value& updateDict, const std::string* skipKey,
                const foundation::Value& whereDict);
    // The table's columns as showColumnsNameWithTableName lists them, without a copy: valid
    // until the next call.
    const std::vector<std::string>& tableColumns(const std::string& tableName);

    std::filesystem::path m_dataFolder;
    std::shared_ptr<db::Database> m_dataBase;
    // Column names by table, valid for one schema version of the connection with no rollback
    // between.
    std::map<std::string, std::vector<std::string>> m_columns;
    std::optional<std::int64_t> m_columnsVersion;
    std::uint64_t m_columnsRollbacks = 0;
    // A list that could not be kept (no schema version, no columns), for tableColumns.
    std::vector<std::string> m_uncachedColumns;
    // The existence test's text, kept so that building it for each record allocates nothing.
    std::string m_existenceTest;
    // The insert of a new row, for the table and columns it was made for.
    std::string m_insertSql;
    std::string m_insertTable;
    std::vector<std::string> m_insertColumns;
};
