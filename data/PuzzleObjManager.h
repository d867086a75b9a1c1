#pragma once
// Rows of the history table to puzzle records, with their stored answers.
#include <memory>

#include "data/PuzzleObj.h"
#include "foundation/Value.h"

class PuzzleObjManager {
public:
    static PuzzleObjManager& sharedInstance();

    // The row as the store returns it: integers as numbers, text as text, the answers blob as
    // data. A server record, whose answers are still an array, gives a puzzle without answers.
    std::shared_ptr<PuzzleObj> convertToObjWithDict(const foundation::Value& dict) const;
    // One record per element, in order; anything but an array gives an empty array.
    PuzzleObjArray convertToObjArrayWithDictArray(const foundation::Value& dictArray) const;
    PuzzleObjArray convertToObjArrayWithDictArray(const foundation::Value::Array& dictArray) const;

private:
    PuzzleObjManager() = default;
};
