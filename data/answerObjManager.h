#pragma once
// Answer dictionaries (as the server sends them) to answer records.
#include <memory>

#include "data/answerObj.h"
#include "foundation/Value.h"

class answerObjManager {
public:
    static answerObjManager& sharedInstance();

    std::shared_ptr<answerObj> convertToObjWithDict(const foundation::Value& dict) const;
    // One record per element, in order; anything but an array gives an empty array.
    answerObjArray convertToObjArrayWithDictArray(const foundation::Value& dictArray) const;

private:
    answerObjManager() = default;
};
