/*
 * Cleans text for the tills in one of three ways: looking each UTF-16 code unit up in a 256-entry
 * table built at compile time, keeping only ASCII digits, or swapping commas for full stops. The
 * UTF-8 forms convert to UTF-16, clean, and convert back.
 */
#include "text/TextCleaning.h"

#include <array>

#include "text/Utf.h"

namespace orv::text {

namespace {

// Replacement for every code unit up to U+00FF; 0 means "keep".
constexpr std::array<char16_t, 256> buildTable() {
    // The table is zero-filled, so every unit without a mapping reads as "keep"; no mapping
    // targets 0.
    std::array<char16_t, 256> t{};
    auto map = [&t](std::u16string_view from, char16_t to) {
        for (char16_t c : from) t[c] = to;
    };
    map(u"\u00C0\u00C1\u00C2\u00C3\u00C4", u'A');
    map(u"\u00C7", u'C');
    map(u"\u00C8\u00C9\u00CA\u00CB", u'E');
    map(u"\u00CC\u00CD\u00CE\u00CF", u'I');
    map(u"\u00D1", u'N');
    map(u"\u00D2\u00D3\u00D4\u00D5\u00D6", u'O');
    map(u"\u00D9\u00DA\u00DB\u00DC", u'U');
    map(u"\u00E0\u00E1\u00E2\u00E3\u00E4", u'a');
    map(u"\u00E7", u'c');
    map(u"\u00E8\u00E9\u00EA\u00EB", u'e');
    map(u"\u00EC\u00ED\u00EE\u00EF", u'i');
    map(u"\u00F1", u'n');
    map(u"\u00F2\u00F3\u00F4\u00F5\u00F6", u'o');
    map(u"\u00F9\u00FA\u00FB\u00FC", u'u');
    // Symbols that would break the quoted SQL text the tills' software was written for.
    map(u"#&'<>|\u00A7\u00AA\u00B2\u00B3\u00B4\u00B9\u00BA", u' ');
    return t;
}

constexpr auto kFold = buildTable();

}  // namespace

std::u16string RetiraAcentuacao(std::u16string_view str) {
    std::u16string out(str);
    for (char16_t& c : out) {
        // Units of 256 and above, surrogates included, skip the lookup and never change.
        if (c < kFold.size() && kFold[c] != 0) c = kFold[c];
    }
    return out;
}

std::u16string SoNumeros(std::u16string_view Texto) {
    std::u16string out;
    for (char16_t c : Texto) {
        if (c >= u'0' && c <= u'9') out.push_back(c);
    }
    // An empty result, whether from empty input or from input with no ASCII digit, becomes "0000".
    return out.empty() ? std::u16string(u"0000") : out;
}

std::u16string TrocaVirgula(std::u16string_view str) {
    std::u16string out(str);
    for (char16_t& c : out) {
        if (c == u',') c = u'.';
    }
    return out;
}

// After the round trip malformed bytes come back as U+FFFD. The byte length can also shrink, when
// a two-byte accented letter folds to one ASCII byte.
std::string RetiraAcentuacao(std::string_view utf8) { return toUtf8(RetiraAcentuacao(toUtf16(utf8))); }
std::string SoNumeros(std::string_view utf8) { return toUtf8(SoNumeros(toUtf16(utf8))); }
std::string TrocaVirgula(std::string_view utf8) { return toUtf8(TrocaVirgula(toUtf16(utf8))); }

}  // namespace orv::text
