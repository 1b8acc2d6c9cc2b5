/*
 * Table-driven tests of parseWholeNumber and parseDateTime. Each case pairs an input with the
 * expected optional result, where nullopt means the text is rejected. Failures print the input in
 * quotes.
 */
#include "db/FieldText.h"

#include <gtest/gtest.h>

namespace orv::db {
namespace {

TEST(ParseWholeNumber, AcceptsIntegersAndWholeDecimalsOnly) {
    // Signs, surrounding spaces and decimals with an all-zero fraction are accepted. A nonzero
    // fraction, a value one past the largest long long, an inner space, a lone sign, or no digit
    // before the point are rejected.
    const std::pair<const char*, std::optional<long long>> cases[] = {
        {"0", 0},
        {"-12", -12},
        {"+7", 7},
        {" 42 ", 42},
        {"12.00", 12},
        {"-3.0", -3},
        {"9223372036854775807", 9223372036854775807LL},
        {"12.50", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-5", std::nullopt},
        {"A-12", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {".0", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseWholeNumber(text), expected) << '"' << text << '"';
}

TEST(ParseDateTime, ReadsTheServersDateFormsAndKeepsZeroDates) {
    // A bare date reads as midnight, and fractions of a second are dropped. Zero dates stay all
    // zeros. Time-only text lands on the day of a default DateTime, as the bare-date case equal to
    // DateTime{} shows. Hours of 24 or more, single-digit months, missing seconds and trailing
    // characters are rejected.
    const std::pair<const char*, std::optional<DateTime>> cases[] = {
        {"2024-02-29", DateTime{2024, 2, 29, 0, 0, 0}},
        {"2024-02-29 23:59:58", DateTime{2024, 2, 29, 23, 59, 58}},
        {"2024-02-29 23:59:58.123456", DateTime{2024, 2, 29, 23, 59, 58}},
        {"0000-00-00", DateTime{0, 0, 0, 0, 0, 0}},
        {"0000-00-00 00:00:00", DateTime{0, 0, 0, 0, 0, 0}},
        {"1899-12-30", DateTime{}},
        {"12:34:56", DateTime{1899, 12, 30, 12, 34, 56}},
        {"2024-2-29", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-02-29 24:00:00", std::nullopt},
        {"2024-02-29 10:00", std::nullopt},
        {"2024-02-29x", std::nullopt},
        {"838:59:59", std::nullopt},
        {"2024", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseDateTime(text), expected) << '"' << text << '"';
}

}  // namespace
}  // namespace orv::db
