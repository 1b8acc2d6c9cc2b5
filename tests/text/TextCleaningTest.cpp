/*
 * Tests the three cleaning functions case by case on UTF-16 text and through their UTF-8 forms. It
 * also checks that the converters turn malformed bytes into U+FFFD and round-trip valid ones.
 */
#include "text/TextCleaning.h"
#include "text/Utf.h"

#include <gtest/gtest.h>

namespace orv::text {
namespace {

struct Case {
    std::u16string in;
    std::u16string out;
};

TEST(RetiraAcentuacao, FoldsLettersAndBlanksSymbolsKeepingLength) {
    // Letters without an entry, such as Ý, ÿ, Ø, ß, Å and Æ, stay as they are, as does every code
    // unit above U+00FF. In "AÇÚCAR & CIA" the ampersand becomes a third blank between two spaces.
    const Case cases[] = {
        {u"", u""},
        {u"D'\u00C1vila S\u00E3o Jo\u00E3o", u"D Avila Sao Joao"},
        {u"A\u00C7\u00DACAR & CIA", u"ACUCAR   CIA"},
        {u"Rua N\u00BA 5", u"Rua N  5"},
        {u"\u00C9COLE", u"ECOLE"},
        {u"\u00E9cole", u"ecole"},
        {u"\u00DD\u00F1\u00FF", u"\u00DDn\u00FF"},
        {u"\u00D8rsted", u"\u00D8rsted"},
        {u"Stra\u00DFe", u"Stra\u00DFe"},
        {u"\"\\;:%`", u"\"\\;:%`"},
        {u"\u0152\u20AC\u201C\u201D", u"\u0152\u20AC\u201C\u201D"},
        {u"x\U0001F600y", u"x\U0001F600y"},
        {u"#&'<>|\u00A7\u00AA\u00B2\u00B3\u00B4\u00B9\u00BA", u"             "},
        {u"\u00C0\u00C1\u00C2\u00C3\u00C4\u00C8\u00C9\u00CA\u00CB\u00CC\u00CD\u00CE\u00CF\u00D1",
         u"AAAAAEEEEIIIIN"},
        {u"\u00D2\u00D3\u00D4\u00D5\u00D6\u00D9\u00DA\u00DB\u00DC", u"OOOOOUUUU"},
        {u"\u00E0\u00E1\u00E2\u00E3\u00E4\u00E7\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED\u00EE\u00EF\u00F1",
         u"aaaaaceeeeiiiin"},
        {u"\u00F2\u00F3\u00F4\u00F5\u00F6\u00F9\u00FA\u00FB\u00FC", u"ooooouuuu"},
        {u"\u00A0\u00A1\u00BF\u00B0\u00A9\u00AE\u00AB\u00BB\u00A8\u00B7\u00C5\u00E5\u00C6\u00E6",
         u"\u00A0\u00A1\u00BF\u00B0\u00A9\u00AE\u00AB\u00BB\u00A8\u00B7\u00C5\u00E5\u00C6\u00E6"},
        {std::u16string(u"a\0b\t", 4), std::u16string(u"a\0b\t", 4)},
    };
    for (const auto& c : cases) {
        const auto got = RetiraAcentuacao(c.in);
        EXPECT_EQ(got, c.out) << toUtf8(c.in);
        // Folding replaces one code unit with one, so the length never changes.
        EXPECT_EQ(got.size(), c.in.size());
    }
}

TEST(RetiraAcentuacao, LeavesLoneSurrogatesAlone) {
    // A lone surrogate lies above the table like any other unit, so only the é between the two
    // surrogates folds.
    const std::u16string lone{char16_t(0xD83D), u'\u00E9', char16_t(0xDE00)};
    EXPECT_EQ(RetiraAcentuacao(lone), (std::u16string{char16_t(0xD83D), u'e', char16_t(0xDE00)}));
}

TEST(SoNumeros, KeepsAsciiDigitsOrGivesFourZeros) {
    // Only ASCII 0-9 count, so superscripts, full-width and Arabic-Indic digits and signs are
    // dropped. "0" stays "0", since four zeros stand in only for an empty result.
    const Case cases[] = {
        {u"", u"0000"},
        {u"A-12/34", u"1234"},
        {u"R$ 1.234,50", u"123450"},
        {u"007", u"007"},
        {u"0", u"0"},
        {u"abc", u"0000"},
        {u"\u00B2\u00B3\u00B9", u"0000"},
        {u"\uFF11\u0661", u"0000"},
        {u"-5", u"5"},
    };
    for (const auto& c : cases) EXPECT_EQ(SoNumeros(c.in), c.out) << toUtf8(c.in);
}

TEST(TrocaVirgula, TurnsCommasIntoFullStops) {
    // Every comma is replaced with no regard for thousands separators, so "1.234,56" ends up with
    // two full stops.
    const Case cases[] = {{u"", u""}, {u"12,5", u"12.5"}, {u"1.234,56", u"1.234.56"}, {u",,", u".."}};
    for (const auto& c : cases) EXPECT_EQ(TrocaVirgula(c.in), c.out) << toUtf8(c.in);
}

TEST(Utf8Forms, CleanDatabaseTextAndKeepFourByteCharacters) {
    // The UTF-8 forms decode, clean and re-encode. A folded two-byte letter comes back as one
    // byte, while the four-byte sequence passes through unchanged.
    EXPECT_EQ(RetiraAcentuacao(std::string("Jo\xC3\xA3o d'\xC3\x81vila \xF0\x9F\x98\x80")),
              "Joao d Avila \xF0\x9F\x98\x80");
    EXPECT_EQ(SoNumeros(std::string("A-12")), "12");
    EXPECT_EQ(SoNumeros(std::string()), "0000");
    EXPECT_EQ(TrocaVirgula(std::string("1,5")), "1.5");
}

TEST(Utf8Forms, MalformedBytesBecomeReplacementCharacters) {
    // An invalid lead byte and a truncated sequence each become one U+FFFD, and the next byte is
    // read afresh.
    EXPECT_EQ(toUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(toUtf16("\xC3"), u"\uFFFD");
    // A three-byte and a four-byte sequence survive the trip to UTF-16 and back unchanged.
    EXPECT_EQ(toUtf8(toUtf16("\xE2\x82\xAC\xF0\x9F\x98\x80")), "\xE2\x82\xAC\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace orv::text
