#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orv::db {

// A statement's text with its ":name" parameters found and replaced by the server's "?".
//
// A colon starts a parameter only outside quotes ('...', "..." with backslash and doubled-quote
// escapes; `...` with doubled backquotes) and comments (-- , #, /* */), and never as "::".
// Names compare without regard to ASCII case; a name used twice is one parameter.
struct ParsedSql {
    static constexpr std::size_t npos = std::string::npos;

    std::string text;                       // what the server is sent
    std::vector<std::string> names;         // distinct names, in order of first use
    std::vector<std::size_t> placeholders;  // for each '?' of `text`, its index in `names`

    // An INSERT or REPLACE whose VALUES list can be repeated to write several rows per
    // statement: text = text[0, valuesBegin) + list + text[valuesEnd, end), where the list is
    // text[valuesBegin, valuesEnd), the parenthesised tuple(s) after VALUES, which hold every
    // placeholder of the statement. valuesBegin is npos when the statement has no such list.
    bool isInsert = false;
    std::size_t valuesBegin = npos;
    std::size_t valuesEnd = npos;

    bool canRepeatValues() const noexcept { return valuesBegin != npos; }
    // The statement with its VALUES list written `rows` times, separated by commas.
    std::string repeatedValues(std::size_t rows) const;
};

ParsedSql parseSql(std::string_view sql);

}  // namespace orv::db
