/*
 * Builds a random version-4 UUID from two 64-bit draws of a per-thread generator seeded once, and
 * writes it as 36 uppercase hex characters with hyphens after bytes 4, 6, 8 and 10.
 */
#include "foundation/Uuid.h"

#include <cstdint>
#include <random>

namespace foundation {

std::string makeUuid() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uint8_t b[16];
    for (int i = 0; i < 16; i += 8) {
        const std::uint64_t r = engine();
        // Each draw fills eight bytes, starting with its low byte.
        for (int j = 0; j < 8; ++j) b[i + j] = static_cast<std::uint8_t>(r >> (8 * j));
    }
    b[6] = (b[6] & 0x0F) | 0x40;  // version 4
    b[8] = (b[8] & 0x3F) | 0x80;  // RFC 4122 variant
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 15];
    }
    return out;
}

}  // namespace foundation
