#pragma once
// How the converters read a dictionary's fields. An absent key and a null (a JSON null, or
// NULL from the store) read alike: no text, 0, false.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Value.h"

namespace recordfields {

// The value's text form; "" for null.
inline std::string textOf(const foundation::Value& value) {
    if (value.isNull()) return {};
    return value.isString() ? value.asString() : value.description();
}

// The text form of the key's value, or "" when the key is absent or null.
inline std::string text(const foundation::Value& dict, std::string_view key) {
    const foundation::Value* value = dict.find(key);
    return value ? textOf(*value) : std::string();
}

// The integer reading, truncated to 32 bits.
inline std::int32_t integer(const foundation::Value& dict, std::string_view key) {
    const foundation::Value* value = dict.find(key);
    return value ? static_cast<std::int32_t>(value->integerValue()) : 0;
}

inline bool flag(const foundation::Value& dict, std::string_view key) {
    const foundation::Value* value = dict.find(key);
    return value && value->flagValue();
}

}  // namespace recordfields
