#include "data/HistoryObjManager.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/ConvertToNSData.h"
#include "data/FMDBManager.h"
#include "data/RecordFields.h"
#include "db/Database.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"

using foundation::Value;

namespace {

constexpr const char* kTable = "history";
constexpr const char* kKey = "only_id";
constexpr std::size_t kMaxKeyDigits = recordfields::kMaxIdDigits;
using recordfields::decimalId;
using recordfields::isDecimalId;

std::unique_ptr<HistoryObjManager>& instanceSlot() {
    static std::unique_ptr<HistoryObjManager> slot;
    return slot;
}

Value dict(Value::Dictionary entries) { return Value(std::move(entries)); }

// The first column of the query's first row (null when it has none); false, logged as the
// store's query logs it, when the engine fails. Unlike the store's query, it makes no row
// dictionary.
bool firstValue(std::string_view sql, const std::vector<const Value*>& arguments, Value& first) {
    db::Database* database = FMDBManager::sharedInstance().dataBase().get();
    if (!database) return false;
    std::string error;
    if (database->queryFirst(sql, arguments, &first, &error) != db::Database::Step::Failed) return true;
    foundation::log("database: " + error);
    return false;
}

}  // namespace

HistoryObjManager& HistoryObjManager::sharedInstance() {
    // The store's connection is opened for one thread and its tables have no lock.
    foundation::RunLoop::main().requireMainThread("HistoryObjManager");
    auto& slot = instanceSlot();
    if (!slot) slot.reset(new HistoryObjManager());
    return *slot;
}

void HistoryObjManager::resetForTesting() { instanceSlot().reset(); }

HistoryObjManager::HistoryObjManager() { createTable(); }

void HistoryObjManager::createTable() {
    const Value columns = dict({
        {"id", "INTEGER"},
        {"actual_category_id", "TEXT"},
        {"category_id", "INTEGER"},
        {"category_name", "TEXT"},
        {"title", "TEXT"},
        {"difficulty", "INTEGER"},
        {"image", "TEXT"},
        {"analysis", "TEXT"},
        {"answers", "BLOB"},
        {"isPlayed", "INTEGER"},
        {"type", "INTEGER"},
        {"isCollect", "INTEGER"},
        {"collect_time", "TEXT"},
        {kKey, "INTEGER PRIMARY KEY"},
    });
    FMDBManager::sharedInstance().createTableWithTableName(kTable, columns);
}

Value::Array HistoryObjManager::getCurrentPuzzleWithCategoryId(const std::string& categoryId) {
    return FMDBManager::sharedInstance().selectWithSQLString(
        "select * from history where actual_category_id = ? order by id", {categoryId});
}

std::int32_t HistoryObjManager::getHasPlayedPuzzleNumberWithCategoryId(const std::string& categoryId) {
    const auto rows = FMDBManager::sharedInstance().selectWithSQLString(
        "select count(*) as played from history where actual_category_id = ? and isPlayed = 1", {categoryId});
    return rows.empty() ? 0 : static_cast<std::int32_t>(rows[0]["played"].asInt());
}

Value::Array HistoryObjManager::getCollectArray() {
    return FMDBManager::sharedInstance().selectWithSQLString("select * from history where isCollect = 1");
}

namespace {

// What the table says about the keys of a category's records: the puzzle id held at each
// natural key asked for, the category's rows kept under a negative key, and the lowest key.
// Read once for a page (instead of per record) and kept up to date as its rows are written.
class PageKeys {
public:
    explicit PageKeys(std::string categoryId) : m_category(std::move(categoryId)) {}

    // The record's natural key, or nothing when either id is not a decimal id or the joined
    // digits do not fit a key.
    std::optional<std::int64_t> naturalKey(const std::string& puzzle) const {
        const std::string digits = m_category + puzzle;
        if (digits.size() > kMaxKeyDigits || !isDecimalId(m_category) || !isDecimalId(puzzle)) return std::nullopt;
        return std::stoll(digits);
    }

    // False when the table could not be read: a key taken by another pair could then look free.
    bool load(const std::vector<std::int64_t>& naturalKeys) {
        const auto database = FMDBManager::sharedInstance().dataBase();
        if (!database) return false;
        // A fixed number of marks, the last ones repeating a key, so that one statement serves
        // every page.
        constexpr std::size_t kPerQuery = 100;
        static const std::string atKeys = [] {
            std::string sql = "select only_id, id from history where only_id in (";
            for (std::size_t i = 0; i < kPerQuery; ++i) sql += i == 0 ? "?" : ",?";
            return sql + ")";
        }();
        for (std::size_t from = 0; from < naturalKeys.size(); from += kPerQuery) {
            Value::Array keys;
            keys.reserve(kPerQuery);
            for (std::size_t i = 0; i < kPerQuery; ++i)
                keys.emplace_back(naturalKeys[std::min(from + i, naturalKeys.size() - 1)]);
            const bool ok = read(*database, atKeys, keys, [&](const Value& key, const Value& id) {
                m_idAtKey[key.asInt()] = id.description();
            });
            if (!ok) return false;
        }
        return read(*database,
                    "select only_id, id from history where only_id < 0 and actual_category_id = ? order by only_id",
                    {m_category}, [&](const Value& key, const Value& id) {
                        // The first in key order, as a look-up of one puzzle's row would find it.
                        m_movedByPuzzle.emplace(id.description(), key.asInt());
                        m_idAtKey.emplace(key.asInt(), id.description());
                    });
    }

    // The key of the puzzle's row: its natural key when that row is this pair's own or free, the
    // negative key it was given before, or a new negative one when another pair holds the
    // natural key; nothing when the lowest key could not be read.
    std::optional<std::int64_t> keyFor(const std::string& puzzle, std::int64_t natural) {
        // Given the key and the puzzle id, the category's digits are what is left of the key, so
        // a row at the natural key with this puzzle id is this pair's own.
        const auto atNatural = m_idAtKey.find(natural);
        if (atNatural != m_idAtKey.end() && atNatural->second == puzzle) return natural;
        if (const auto moved = m_movedByPuzzle.find(puzzle); moved != m_movedByPuzzle.end()) return moved->second;
        if (atNatural == m_idAtKey.end()) return natural;
        if (!m_lowest) {
            Value lowest;
            if (!firstValue("select min(only_id) as low from history", {}, lowest)) return std::nullopt;
            m_lowest = lowest.asInt();
        }
        return *m_lowest < 0 ? *m_lowest - 1 : -1;
    }

    // Whether a row is at a key keyFor gave: all that it can give were read, or written since.
    bool holdsRow(std::int64_t key) const { return m_idAtKey.contains(key); }

    // The row of the puzzle is now stored under the key.
    void stored(std::int64_t key, const std::string& puzzle) {
        m_idAtKey[key] = puzzle;
        if (key >= 0) return;
        m_movedByPuzzle.emplace(puzzle, key);
        if (m_lowest) m_lowest = std::min(*m_lowest, key);
    }

private:
    template <typename OnRow>
    static bool read(db::Database& database, std::string_view sql, const Value::Array& arguments, OnRow onRow) {
        auto results = database.executeQuery(sql, arguments);
        if (!results) {
            foundation::log("database: " + database.lastErrorMessage());
            return false;
        }
        std::string error;
        while (results->nextWithError(&error)) onRow(results->columnValue(0), results->columnValue(1));
        if (error.empty()) return true;
        foundation::log("database: " + error);
        return false;
    }

    std::string m_category;
    std::unordered_map<std::int64_t, std::string> m_idAtKey;
    std::unordered_map<std::string, std::int64_t> m_movedByPuzzle;
    std::optional<std::int64_t> m_lowest;  // read when first needed
};

}  // namespace

std::optional<std::int64_t> HistoryObjManager::onlyIdForPuzzle(const std::string& categoryId,
                                                               const Value& puzzleId) {
    const auto puzzle = decimalId(puzzleId);
    if (!puzzle || !isDecimalId(categoryId)) return std::nullopt;
    PageKeys keys(categoryId);
    const auto natural = keys.naturalKey(*puzzle);
    if (!natural) return std::nullopt;
    if (!keys.load({*natural})) return std::nullopt;
    return keys.keyFor(*puzzle, *natural);
}

bool HistoryObjManager::savePageRecords(const Value& records, const std::string& categoryId) {
    if (!isDecimalId(categoryId)) return false;
    // A few lines per record: the page's lines go to stderr in one write.
    foundation::LogBatch logLines;
    auto& store = FMDBManager::sharedInstance();
    const auto database = store.dataBase();
    // A crash in the middle must not leave a row whose answers still hold the array's text form
    // (written by the first step, replaced by the second): the page is stored whole or not at
    // all. It is also far faster than one commit per statement.
    db::Savepoint page(database.get(), "history_page");
    if (!page.active()) return false;

    // The dictionaries of the second and third steps are made once and filled in per record.
    const std::string table = kTable;
    const std::string keyColumn = kKey;
    const Value categoryValues = dict({{"actual_category_id", categoryId}});
    Value answersRow = dict({{kKey, Value()}, {"answers", Value()}});
    Value& answersRowKey = answersRow.mutableDictionary().find(kKey)->second;
    Value& answersRowAnswers = answersRow.mutableDictionary().find("answers")->second;
    Value match = dict({{kKey, Value()}});
    Value& matchKey = match.mutableDictionary().find(kKey)->second;

    // Each record's puzzle id and natural key, nothing for a record that cannot have a key;
    // what the table holds at those keys is read for the whole page at once.
    PageKeys keys(categoryId);
    std::vector<std::optional<std::pair<std::string, std::int64_t>>> naturals;
    std::vector<std::int64_t> naturalKeys;
    naturals.reserve(records.size());
    naturalKeys.reserve(records.size());
    for (const auto& record : records.asArray()) {
        auto& natural = naturals.emplace_back();
        const auto puzzle = decimalId(record["id"]);
        if (!puzzle) continue;
        if (const auto key = keys.naturalKey(*puzzle)) {
            natural.emplace(*puzzle, *key);
            naturalKeys.push_back(*key);
        }
    }
    // Keys read wrong could put a record over another category's row: the page is not stored.
    if (!naturalKeys.empty() && !keys.load(naturalKeys)) return false;

    for (std::size_t i = 0; i < naturals.size(); ++i) {
        const Value& record = records.asArray()[i];
        if (!naturals[i]) {
            foundation::log("insert error");
            continue;
        }
        const auto& [puzzle, natural] = *naturals[i];
        const std::optional<std::int64_t> key = keys.keyFor(puzzle, natural);
        if (!key) return false;
        // The record with its key added, as the store sees it; the record itself is not copied.
        const Value keyValue(*key);
        answersRowKey = keyValue;
        answersRowAnswers = Value(convertObjToNSData(record["answers"]));
        matchKey = keyValue;
        // Whether the row is there is known from the keys read, and the first step leaves it there:
        // neither step looks first.
        const bool ok = (keys.holdsRow(*key) ? store.updateExistingRow(table, record, keyColumn, keyValue)
                                             : store.insertWithTableName(table, record, keyColumn, keyValue)) &&
                        store.updateExistingRow(table, answersRow, keyColumn) &&
                        store.updateWithTableName(table, categoryValues, match);
        // The engine failed (a full disk, an I/O error): nothing of the page is kept.
        if (!ok) return false;
        keys.stored(*key, puzzle);
    }
    return page.release();
}

bool HistoryObjManager::recordSubmission(const std::string& onlyId, std::int32_t type) {
    return FMDBManager::sharedInstance().updateWithTableName(kTable, dict({{"type", type}}), dict({{kKey, onlyId}}));
}

bool HistoryObjManager::markPlayed(const std::string& onlyId) {
    return FMDBManager::sharedInstance().updateWithTableName(kTable, dict({{"isPlayed", 1}}), dict({{kKey, onlyId}}));
}

bool HistoryObjManager::markPlayed(const std::string& puzzleId, const std::string& categoryId) {
    return FMDBManager::sharedInstance().updateWithTableName(
        kTable, dict({{"isPlayed", 1}}), dict({{"id", puzzleId}, {"actual_category_id", categoryId}}));
}

bool HistoryObjManager::setCollect(const std::string& onlyId, bool isCollect, const std::string& collectTime) {
    const Value values = isCollect ? dict({{"isCollect", 1}, {"collect_time", collectTime}}) : dict({{"isCollect", 0}});
    return FMDBManager::sharedInstance().updateWithTableName(kTable, values, dict({{kKey, onlyId}}));
}
