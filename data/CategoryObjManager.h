#pragma once
// The category dictionaries of the server's category list to category records.
#include <memory>

#include "data/CategoryObj.h"
#include "foundation/Value.h"

class CategoryObjManager {
public:
    static CategoryObjManager& sharedInstance();

    std::shared_ptr<CategoryObj> convertToObjWithDict(const foundation::Value& dict) const;
    // One record per element, in order; anything but an array gives an empty array.
    CategoryObjArray convertToObjArrayWithDictArray(const foundation::Value& dictArray) const;

private:
    CategoryObjManager() = default;
};
