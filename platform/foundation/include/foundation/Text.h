#pragma once
// Text measures the platform counts in: its strings are UTF-16, ours are UTF-8.
#include <cstddef>
#include <string_view>

namespace foundation {

// Length in UTF-16 code units of UTF-8 text.
inline std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++units;  // a lead byte starts a character
        if (c >= 0xF0) ++units;           // beyond the BMP: a surrogate pair
    }
    return units;
}

}  // namespace foundation
