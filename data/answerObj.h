#pragma once
// One answer of a puzzle.
#include <memory>
#include <string>
#include <vector>

#include "foundation/Archive.h"

struct answerObj : foundation::Archivable {
    std::string answerId;
    std::string puzzleId;
    std::string answer;
    bool isCorrect = false;
    bool isSelected = false;  // declared only; nothing reads or sets it

    // Keyed archiving: "1" answerId, "2" puzzleId, "3" answer, "4" isCorrect as 1 or 0.
    std::string archiveClassName() const override { return "answerObj"; }
    void encode(foundation::Coder& coder) const override;
    static std::shared_ptr<answerObj> decode(const foundation::Coder& coder);
    foundation::Value property(const std::string& name) const override;
};

using answerObjArray = std::vector<std::shared_ptr<answerObj>>;
