#pragma once

#include <cstddef>

// Lengths stored in 7-bit groups, low group first: one byte up to 127, two up to 16,383.
namespace orv::db::varint {

inline std::size_t size(std::size_t n) noexcept {
    std::size_t bytes = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++bytes;
    }
    return bytes;
}

inline char* put(char* p, std::size_t n) noexcept {
    while (n >= 0x80) {
        *p++ = static_cast<char>((n & 0x7f) | 0x80);
        n >>= 7;
    }
    *p++ = static_cast<char>(n);
    return p;
}

inline const char* get(const char* p, std::size_t& n) noexcept {
    n = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(*p++);
        n |= static_cast<std::size_t>(b & 0x7f) << shift;
        if (b < 0x80)
            return p;
    }
}

}  // namespace orv::db::varint
