#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/Ascii.h"

namespace orv::db {

// Finds a name in a list without regard to ASCII case, in constant time. A transfer looks up
// every column and parameter by name for every row (100,000 rows x 28 columns, twice), where a
// scan of the list cost as much as all the rest of the client's work. Callers pass the same
// names from the same storage row after row, so a small memo keyed by where the caller's text
// lives answers first; a hit is confirmed byte for byte, so reused or changed storage is harmless.
// Not for use by two threads at once (find() updates the memo).
class NameIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Indexes `names`; find() must be given the same list, unchanged. A name listed twice finds
    // its first occurrence.
    void assign(const std::vector<std::string>& names) {
        std::size_t size = 8;
        while (size < names.size() * 2) size *= 2;
        slots_.assign(size, kEmpty);
        memo_.fill(Memo{});
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::size_t slot = hash(names[i]) & (size - 1);
            bool seen = false;
            while (slots_[slot] != kEmpty && !seen) {
                seen = equalsNoCase(names[slots_[slot]], names[i]);
                slot = (slot + 1) & (size - 1);
            }
            if (!seen) slots_[slot] = static_cast<std::uint32_t>(i);
        }
    }

    std::size_t find(const std::vector<std::string>& names, std::string_view name) const {
        if (slots_.empty()) return npos;
        const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(name.data()) + name.size());
        Memo& memo = memo_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kMemoBits)];
        if (memo.data == name.data() && memo.spelling == name) return memo.index;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash(name) & mask; slots_[slot] != kEmpty; slot = (slot + 1) & mask)
            if (equalsNoCase(names[slots_[slot]], name)) {
                memo.data = name.data();
                memo.spelling.assign(name);
                memo.index = slots_[slot];
                return memo.index;
            }
        return npos;
    }

private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    static std::size_t hash(std::string_view s) noexcept {
        std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the lower-cased bytes
        for (const char c : s) h = (h ^ static_cast<unsigned char>(asciiLower(c))) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

    struct Memo {
        const char* data = nullptr;
        std::string spelling;
        std::uint32_t index = 0;
    };
    static constexpr int kMemoBits = 8;
    static constexpr std::size_t kMemoSize = std::size_t{1} << kMemoBits;

    std::vector<std::uint32_t> slots_;
    mutable std::array<Memo, kMemoSize> memo_;
};

}  // namespace orv::db
