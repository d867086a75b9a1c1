#include "data/HistoryObjManager.h"

#include <memory>
#include <string_view>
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

// The first column of a query's first row, or nothing when there is no row. Errors are logged
// as the store's query logs them. A key look-up runs for every record of a page; this spares
// it a row dictionary.
std::optional<Value> firstValue(std::string_view sql, const std::vector<const Value*>& arguments) {
    db::Database* database = FMDBManager::sharedInstance().dataBase().get();
    if (!database) return std::nullopt;
    Value first;
    std::string error;
    switch (database->queryFirst(sql, arguments, &first, &error)) {
    case db::Database::Step::Found: return first;
    case db::Database::Step::NoRow: return std::nullopt;
    case db::Database::Step::Failed: break;
    }
    foundation::log("database: " + error);
    return std::nullopt;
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

std::optional<std::int64_t> HistoryObjManager::onlyIdForPuzzle(const std::string& categoryId,
                                                               const Value& puzzleId) {
    const auto puzzle = decimalId(puzzleId);
    if (!puzzle || !isDecimalId(categoryId)) return std::nullopt;
    const std::string digits = categoryId + *puzzle;
    if (digits.size() > kMaxKeyDigits) return std::nullopt;
    const std::int64_t natural = std::stoll(digits);

    // Given the key and the puzzle id, the category's digits are what is left of the key, so a
    // row at the natural key with this puzzle id is this pair's own.
    const Value naturalKey(natural);
    const auto atNatural = firstValue("select id from history where only_id = ?", {&naturalKey});
    if (atNatural && atNatural->description() == *puzzle) return natural;

    const Value puzzleNumber(std::stoll(*puzzle));
    const Value category(categoryId);
    const auto moved = firstValue("select only_id from history where only_id < 0 and id = ? and actual_category_id = ?",
                                  {&puzzleNumber, &category});
    if (moved) return moved->asInt();
    if (!atNatural) return natural;

    // Another pair holds the natural key: take the next free negative one.
    const auto lowest = firstValue("select min(only_id) as low from history", {});
    const std::int64_t low = lowest ? lowest->asInt() : 0;
    return low < 0 ? low - 1 : -1;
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

    for (const auto& record : records.asArray()) {
        const auto key = onlyIdForPuzzle(categoryId, record["id"]);
        if (!key) {
            foundation::log("insert error");
            continue;
        }
        // The record with its key added, as the store sees it; the record itself is not copied.
        const Value keyValue(*key);
        answersRowKey = keyValue;
        answersRowAnswers = Value(convertObjToNSData(record["answers"]));
        matchKey = keyValue;
        const bool ok = store.insertWithTableName(table, record, keyColumn, keyValue) &&
                        store.insertWithTableName(table, answersRow, keyColumn) &&
                        store.updateWithTableName(table, categoryValues, match);
        // The engine failed (a full disk, an I/O error): nothing of the page is kept.
        if (!ok) return false;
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
