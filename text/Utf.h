#pragma once

#include <string>
#include <string_view>

namespace orv::text {

// Conversions between the databases' UTF-8 and the UTF-16 code units the cleaning works on.
// Malformed UTF-8 bytes become U+FFFD; lone surrogates are written as their 3-byte forms so that
// a round trip through the cleaning never loses a unit.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

}  // namespace orv::text
