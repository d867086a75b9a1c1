#pragma once
// How the converters read a dictionary's fields. An absent key and a null (a JSON null, or
// NULL from the store) read alike: no text, 0, false.
#include <cstdint>
#include <optional>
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

// Ids joined into a store key stay within a signed 64-bit integer.
inline constexpr std::size_t kMaxIdDigits = 18;

// Digits without a leading zero (or "0" itself): the form of every id the server gives.
inline bool isDecimalId(std::string_view text) {
    if (text.empty() || text.size() > kMaxIdDigits) return false;
    if (text.size() > 1 && text[0] == '0') return false;
    for (unsigned char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The decimal text of an id given as a non-negative integer or as such text; nothing for any
// other value (absent, null, negative, a fraction, letters...).
inline std::optional<std::string> decimalId(const foundation::Value& value) {
    if (value.isInteger()) {
        if (value.asInt() < 0) return std::nullopt;
        return std::to_string(value.asInt());
    }
    if (value.isString() && isDecimalId(value.asString())) return value.asString();
    return std::nullopt;
}

}  // namespace recordfields
