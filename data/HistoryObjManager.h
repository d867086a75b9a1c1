#pragma once
// The table "history": the local cache of every puzzle fetched, one row per category and
// puzzle, with the player's state for it. Its first use creates the table. Main thread only.
//
// Row keys (only_id): the category id's digits followed by the puzzle id's digits (category
// 12, puzzle 345 -> 12345). When another pair's digits already hold that number (category 1
// with puzzle 23 and category 12 with puzzle 3 both give 123), the later pair gets a negative
// key of its own, which no joined pair of ids can produce. A category's rows are read ordered
// by puzzle id, so they keep ascending puzzle-id order whatever their keys.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Value.h"

class HistoryObjManager {
public:
    static HistoryObjManager& sharedInstance();

    void createTable();

    // The category's rows, in ascending puzzle id.
    foundation::Value::Array getCurrentPuzzleWithCategoryId(const std::string& categoryId);
    // How many of the category's rows are marked played.
    std::int32_t getHasPlayedPuzzleNumberWithCategoryId(const std::string& categoryId);
    // The favourite rows, in ascending key.
    foundation::Value::Array getCollectArray();

    // The page write: stores each server record of records (an array), in order, as the row of
    // the category and the record's puzzle; a new row gets "" in every column the record does not
    // name, an existing one keeps them (the player's state among them). The page is one
    // transaction, stored whole or not at all: a crash or a failing write leaves every row as it
    // was. A record whose "id" is not a decimal id is skipped (logged as "insert error"). False
    // when the category id is not a decimal id or the page could not be stored.
    bool savePageRecords(const foundation::Value& records, const std::string& categoryId);

    // The single-row writes of play; rows are selected by their key (a puzzle's onlyId).
    bool recordSubmission(const std::string& onlyId, std::int32_t type);  // 0, 1 or 2
    bool markPlayed(const std::string& onlyId);
    // The phone screen's form, by puzzle and category; selects the same row.
    bool markPlayed(const std::string& puzzleId, const std::string& categoryId);
    // On: isCollect 1 with the time text; off: isCollect 0 (the old time stays).
    bool setCollect(const std::string& onlyId, bool isCollect, const std::string& collectTime);

    // The key of the row for this category and puzzle (see above), or nothing when either id is
    // not a decimal id or the joined digits do not fit a 64-bit key.
    std::optional<std::int64_t> onlyIdForPuzzle(const std::string& categoryId, const foundation::Value& puzzleId);

    // Test only: forgets the singleton, so that the next sharedInstance() creates the table in
    // the database then open.
    static void resetForTesting();

private:
    HistoryObjManager();
};
