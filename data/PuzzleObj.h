#pragma once
// One puzzle with the player's state, as a row of the history table holds it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/answerObj.h"

struct PuzzleObj {
    std::string puzzleId;
    std::string categoryId;
    std::string categoryName;
    std::int32_t difficult = 0;
    std::string title;
    std::string analysis;
    std::string imageSrc;  // full URL; empty when the puzzle has no picture
    answerObjArray answersArray;
    bool isCollect = false;
    std::string collectTime;
    std::int32_t type = 0;  // 0 not answered, 1 answered right, 2 answered wrong
    bool isPlayed = false;
    std::string onlyId;  // the row's key in the history table
};

using PuzzleObjArray = std::vector<std::shared_ptr<PuzzleObj>>;
