/*
 * Converts the server's text form of a column value into whole numbers and dates by scanning it by
 * hand. Each parser trims blanks, then walks the text with a position `at` that the helpers move
 * forward only when they succeed, and finally rejects any text left over. A value is therefore
 * either understood completely or gives nothing. Range checks are shallow, so zero dates pass
 * through.
 */
#include "db/FieldText.h"

#include <charconv>

#include "db/Ascii.h"

namespace orv::db {
namespace {

bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Reads exactly `width` digits at `at` (any count of digits when width is 0, at least one).
bool readNumber(std::string_view s, std::size_t& at, std::size_t width, int& out) {
    std::size_t end = at;
    while (end < s.size() && isDigit(s[end]) && (width == 0 || end - at < width))
        ++end;
    // A free width stops at 9 digits, so the value always fits in an int: "999999999" is read,
    // "1234567890" is refused.
    if (end == at || (width != 0 && end - at != width) || end - at > 9)
        return false;
    // The range holds only checked digits, so the result needs no check.
    std::from_chars(s.data() + at, s.data() + end, out);
    at = end;
    return true;
}

bool expect(std::string_view s, std::size_t& at, char c) {
    if (at >= s.size() || s[at] != c)
        return false;
    ++at;
    return true;
}

bool readTime(std::string_view s, std::size_t& at, DateTime& d) {
    // The hour has a free width, so a TIME such as "838:59:59" is read here and refused by the
    // callers' hour > 23 check.
    return readNumber(s, at, 0, d.hour) && expect(s, at, ':') && readNumber(s, at, 2, d.minute) &&
           expect(s, at, ':') && readNumber(s, at, 2, d.second) && d.minute < 60 && d.second < 60;
}

bool skipFraction(std::string_view s, std::size_t& at) {
    // After a '.', at least one digit must follow: "10:00:00." is refused, "10:00:00.5" is
    // accepted and the fraction dropped.
    if (at < s.size() && s[at] == '.') {
        ++at;
        const auto start = at;
        while (at < s.size() && isDigit(s[at]))
            ++at;
        return at > start;
    }
    return true;
}

}  // namespace

std::optional<long long> parseWholeNumber(std::string_view text) {
    auto s = trimBlanks(text);
    // std::from_chars takes no '+', so a single leading '+' is removed; "+-5" keeps it and then
    // fails to parse.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-')
        s.remove_prefix(1);
    const auto dot = s.find('.');
    auto whole = s.substr(0, dot);
    if (dot != std::string_view::npos) {
        const auto fraction = s.substr(dot + 1);
        // "12.00" gives 12, "12.50" gives nothing, and "12." is accepted as 12, since an empty
        // fraction has no non-zero digit.
        if (fraction.find_first_not_of('0') != std::string_view::npos)
            return std::nullopt;
    }
    // Covers "", ".5" and "-", which leave no digits to read.
    if (whole.empty() || whole == "-")
        return std::nullopt;
    long long value = 0;
    const auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), value);
    // Overflow beyond 64 bits and trailing characters such as "12a" both end up here.
    if (ec != std::errc() || end != whole.data() + whole.size())
        return std::nullopt;
    return value;
}

std::optional<DateTime> parseDateTime(std::string_view text) {
    const auto s = trimBlanks(text);
    DateTime d;
    std::size_t at = 0;
    // A '-' at index 4 marks a date; anything else is tried as a bare TIME.
    if (s.size() >= 5 && s[4] == '-') {
        if (!(readNumber(s, at, 4, d.year) && expect(s, at, '-') && readNumber(s, at, 2, d.month) &&
              expect(s, at, '-') && readNumber(s, at, 2, d.day)))
            return std::nullopt;
        // Zero is allowed for month and day so that "0000-00-00" is kept.
        if (d.month > 12 || d.day > 31)
            return std::nullopt;
        // After the date either a blank or 'T' may start the time; with no time the fields keep
        // midnight.
        if (at < s.size() && (s[at] == ' ' || s[at] == 'T')) {
            ++at;
            if (!readTime(s, at, d) || d.hour > 23 || !skipFraction(s, at))
                return std::nullopt;
        }
    } else {
        if (!readTime(s, at, d) || d.hour > 23 || !skipFraction(s, at))
            return std::nullopt;
    }
    // Anything after a complete value, such as a time zone, refuses the whole text.
    if (at != s.size())
        return std::nullopt;
    return d;
}

}  // namespace orv::db
