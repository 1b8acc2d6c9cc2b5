#pragma once

#include <optional>
#include <string_view>

#include "db/DateTime.h"

// Conversions of the text form in which the server sends a column's value.
namespace orv::db {

// A whole number: optional blanks and sign, digits, and for decimal columns a fraction of zeros
// only ("12.00" is 12, "12.50" is not whole). Empty text, other characters or a value beyond
// 64 bits give nothing.
std::optional<long long> parseWholeNumber(std::string_view text);

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" with an optional fraction (dropped), or a TIME "HH:MM:SS"
// (on day zero, 30 Dec 1899). Zero dates ("0000-00-00") are kept as they are, so that writing
// one back gives the server the same zero date.
std::optional<DateTime> parseDateTime(std::string_view text);

}  // namespace orv::db
