#pragma once
// Declared for completeness; nothing in the game uses it.
#include <cstdint>
#include <string>

#include "foundation/Value.h"

struct HistoryObj {
    std::string categoryId;
    foundation::Value::Array historyArray;
    std::int32_t index = 0;
};
