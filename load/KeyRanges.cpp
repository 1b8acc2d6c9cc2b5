/*
 * Groups rows by whole-number key into ranges of width consecutive keys and keeps a 64-bit hash
 * sum and a row count for each range. A rebuilt table can then be compared range by range with a
 * kept record. add builds the ranges, and bytes and fromBytes store and restore the width, the
 * first range and the sums, but not the counts. differing turns the ranges whose sums disagree
 * into merged key intervals.
 */
#include "load/KeyRanges.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace orv::load {

namespace {

// Rounds toward negative infinity, so negative keys fall into the range below. For example,
// floorDiv(-1, 10) takes q = 0 with a nonzero remainder and opposite signs, giving -1, the range
// covering -10..-1.
long long floorDiv(long long a, long long b) {
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Little-endian: the low byte goes first, eight bytes per value.
void put(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8) out.push_back(static_cast<char>(v & 0xff));
}

// Reads back eight little-endian bytes at `at`, the inverse of put; the caller checks the size.
std::uint64_t get(std::string_view in, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace

// With no rows, or bounds out of order, it falls back to width 1.
KeyRanges KeyRanges::forKeys(long long least, long long greatest, std::size_t rows) {
    if (rows == 0 || greatest < least) return KeyRanges(1);

    // Long double: the span of two int keys fits, and so does the product.
    const long double span = static_cast<long double>(greatest) - static_cast<long double>(least) + 1;
    // Aims at about kRowsPerRange rows per range, with at least one range and at most half of
    // kMaxRanges.
    const long double ranges = std::min<long double>(std::max<long double>(1, static_cast<long double>(rows) / kRowsPerRange),
                                                     static_cast<long double>(kMaxRanges) / 2);
    // The +1 rounds the width up. For example, keys 1..1000 over 10 ranges give width 101, and
    // floor(1000/101) = 9, so only ranges 0..9 are used.
    return KeyRanges(static_cast<long long>(std::max<long double>(1, span / ranges + 1)));
}

// Width 0 puts every key in range 0.
long long KeyRanges::rangeOf(long long key) const {
    return width_ > 0 ? floorDiv(key, width_) : 0;
}

// Because addition wraps, the sums do not depend on the order in which rows arrive. It returns
// false, changing nothing, when the ranges would exceed kMaxRanges.
bool KeyRanges::add(long long key, std::uint64_t rowHash) {
    const long long range = rangeOf(key);
    if (sums_.empty()) {
        first_ = range;
        sums_.push_back(0);
        rows_.push_back(0);
    }
    // Prepends zeroed ranges. For example, with first_ 5 and key range 2, three ranges are added
    // and first_ becomes 2.
    if (range < first_) {
        const auto more = static_cast<unsigned long long>(first_ - range);
        if (more > kMaxRanges - sums_.size()) return false;
        sums_.insert(sums_.begin(), static_cast<std::size_t>(more), 0);
        rows_.insert(rows_.begin(), static_cast<std::size_t>(more), 0);
        first_ = range;
    } else if (range - first_ >= static_cast<long long>(sums_.size())) {
        const auto wanted = static_cast<unsigned long long>(range - first_) + 1;
        if (wanted > kMaxRanges) return false;
        sums_.resize(static_cast<std::size_t>(wanted), 0);
        rows_.resize(static_cast<std::size_t>(wanted), 0);
    }
    const auto at = static_cast<std::size_t>(range - first_);
    sums_[at] += rowHash;
    ++rows_[at];
    return true;
}

// Counts rows in each range that an interval touches. Ranges not held add 0, and counts are zero
// after fromBytes.
std::size_t KeyRanges::rowsIn(const std::vector<KeyInterval>& intervals) const {
    std::size_t rows = 0;
    for (const KeyInterval& interval : intervals) {
        for (long long range = rangeOf(interval.first); range <= rangeOf(interval.last); ++range) {
            if (range >= first_ && range - first_ < static_cast<long long>(rows_.size()))
                rows += rows_[static_cast<std::size_t>(range - first_)];
        }
    }
    return rows;
}

// A range not held sums to 0, so it matches a held range whose sum is 0.
std::uint64_t KeyRanges::sumOf(long long range) const {
    if (range < first_ || range - first_ >= static_cast<long long>(sums_.size())) return 0;
    return sums_[static_cast<std::size_t>(range - first_)];
}

// Uses this width to turn ranges into keys, so both sides must share one width.
std::vector<KeyInterval> KeyRanges::differing(const KeyRanges& other) const {
    // Only the ranges either side holds can differ: both are bounded, whatever lies between them.
    std::vector<long long> ranges;
    for (std::size_t i = 0; i < sums_.size(); ++i) {
        const long long range = first_ + static_cast<long long>(i);
        if (sums_[i] != other.sumOf(range)) ranges.push_back(range);
    }
    for (std::size_t i = 0; i < other.sums_.size(); ++i) {
        const long long range = other.first_ + static_cast<long long>(i);
        if (other.sums_[i] != sumOf(range)) ranges.push_back(range);
    }
    std::sort(ranges.begin(), ranges.end());
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    std::vector<KeyInterval> intervals;
    for (long long range : ranges) {
        const long long first = width_ > 0 ? range * width_ : 0;
        const long long last = width_ > 0 ? first + width_ - 1 : 0;
        // Consecutive ranges merge. For example, with width 100, ranges 3, 4 and 7 give [300,499]
        // and [700,799].
        if (!intervals.empty() && intervals.back().last + 1 == first) {
            intervals.back().last = last;
        } else {
            intervals.push_back({first, last});
        }
    }
    return intervals;
}

// The layout is the width, then first_, then one sum per range. The row counts are dropped.
std::string KeyRanges::bytes() const {
    std::string out;
    out.reserve(16 + 8 * sums_.size());
    put(out, static_cast<std::uint64_t>(width_));
    put(out, static_cast<std::uint64_t>(first_));
    for (std::uint64_t sum : sums_) put(out, sum);
    return out;
}

std::optional<KeyRanges> KeyRanges::fromBytes(std::string_view bytes) {
    // The header takes 16 bytes, followed by whole 8-byte sums, no more than kMaxRanges of them.
    if (bytes.size() < 16 || bytes.size() % 8 != 0 || (bytes.size() - 16) / 8 > kMaxRanges) return std::nullopt;
    // Keys are those of an int column: bytes that describe ranges outside them are not a record
    // of Orvante's (and would overflow the key arithmetic).
    constexpr long long kKeySpan = 1LL << 32;
    const auto width = static_cast<long long>(get(bytes, 0));
    const auto first = static_cast<long long>(get(bytes, 8));
    const auto count = static_cast<long long>((bytes.size() - 16) / 8);
    if (width < 0 || width > kKeySpan) return std::nullopt;
    // Keeps range times width within about ±2^32 for every stored range.
    if (width > 0 && (first < -(kKeySpan / width) - 1 || first > kKeySpan / width + 1 - count)) return std::nullopt;
    if (width == 0 && (first != 0 || count > 1)) return std::nullopt;
    KeyRanges ranges(width);
    ranges.first_ = first;
    for (std::size_t at = 16; at < bytes.size(); at += 8) ranges.sums_.push_back(get(bytes, at));
    // Row counts are not stored, so they restart at zero.
    ranges.rows_.resize(ranges.sums_.size(), 0);
    return ranges;
}

// Rejects a missing or empty value, trailing characters ("12a") and values outside int
// ("3000000000").
std::optional<long long> keyOf(std::optional<std::string_view> text) {
    if (!text || text->empty()) return std::nullopt;
    long long key = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), key);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    if (key < std::numeric_limits<int>::min() || key > std::numeric_limits<int>::max()) return std::nullopt;
    return key;
}

}  // namespace orv::load
