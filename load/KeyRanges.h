#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Fingerprints of the central rows a transfer sends, per range of a whole-number key, so that a
// load can send only the ranges whose rows differ from what the last load sent.
namespace orv::load {

// A 64-bit hash of one row's values as the central server sent them, NULL kept apart from every
// text. FNV-1a over the bytes (fast and stable across builds and machines, unlike std::hash),
// each value tagged and its length counted so that no two rows join into the same bytes, and
// mixed at the end so that the per-range sums of row hashes do not cancel out.
class RowHash {
public:
    void add(std::optional<std::string_view> value) {
        if (!value) {
            byte(0);
            return;
        }
        byte(1);
        std::uint64_t length = value->size();
        for (int i = 0; i < 8; ++i, length >>= 8) byte(static_cast<unsigned char>(length));
        for (char c : *value) byte(static_cast<unsigned char>(c));
    }
    std::uint64_t value() const {
        std::uint64_t h = h_;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 33;
        return h;
    }

private:
    void byte(unsigned char c) {
        h_ ^= c;
        h_ *= 1099511628211ull;
    }
    std::uint64_t h_ = 14695981039346656037ull;
};

// Keys first..last (inclusive) on the till.
struct KeyInterval {
    long long first = 0;
    long long last = 0;
    bool operator==(const KeyInterval&) const = default;
};

// The rows of a table cut into ranges of `width` consecutive key values (range n holds the keys
// n*width .. n*width+width-1), each range fingerprinted by the sum of its rows' hashes: the sum
// does not depend on the order the rows come in, and an empty range sums to 0.
class KeyRanges {
public:
    // About this many rows a range, so that a few changed rows send few others with them; the
    // ranges are kept on the till (8 bytes each), hence a bound on how many there are.
    static constexpr long long kRowsPerRange = 4;
    static constexpr std::size_t kMaxRanges = std::size_t{1} << 18;

    // Width 0: one range for the whole table, for a table without a whole-number key.
    KeyRanges() = default;
    explicit KeyRanges(long long width) : width_(width < 0 ? 0 : width) {}
    // The width for `rows` rows with keys from `least` to `greatest`.
    static KeyRanges forKeys(long long least, long long greatest, std::size_t rows);

    long long width() const { return width_; }
    bool keyed() const { return width_ > 0; }
    std::size_t size() const { return sums_.size(); }
    // Adds a row; false when its key lies so far from the others that the ranges would grow past
    // what can be kept (the ranges are then of no use).
    bool add(long long key, std::uint64_t rowHash);

    // The key intervals where this and `other` differ (both of the same width), adjacent ranges
    // joined, in key order. Without a key: one interval when anything differs.
    std::vector<KeyInterval> differing(const KeyRanges& other) const;
    // The rows added in `intervals` (as differing gives them).
    std::size_t rowsIn(const std::vector<KeyInterval>& intervals) const;

    // Kept on the till as bytes: the width, the first range's number and the sums, 8 bytes each,
    // little-endian. nullopt for bytes that are not such a record.
    std::string bytes() const;
    static std::optional<KeyRanges> fromBytes(std::string_view bytes);

private:
    std::uint64_t sumOf(long long range) const;
    long long rangeOf(long long key) const;

    long long width_ = 0;
    long long first_ = 0;  // the number of sums_[0]
    std::vector<std::uint64_t> sums_;
    std::vector<std::uint32_t> rows_;  // rows added per range; not kept
};

// The whole number a key's text holds, in the range of a till's int column; nullopt for anything
// else (NULL, a fraction, text), which no range can hold.
std::optional<long long> keyOf(std::optional<std::string_view> text);

}  // namespace orv::load
