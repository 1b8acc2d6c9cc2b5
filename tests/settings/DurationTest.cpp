/*
 * Checks that parseDuration sums counts of s, m and h into seconds and accepts a bare 0. It
 * refuses empty text, a lone number or unit, unknown or upper-case units, signs, fractions,
 * surrounding blanks and very large hour counts.
 */
#include <gtest/gtest.h>

#include "settings/Duration.h"

using orv::settings::parseDuration;

TEST(Duration, ReadsSecondsMinutesHoursAndTheirSums)
{
    const struct {
        const char* text;
        long long seconds;
    } cases[] = {{"90s", 90}, {"30m", 1800}, {"2h", 7200}, {"1h30m", 5400}, {"0", 0}, {"0s", 0}};
    for (const auto& c : cases) {
        const auto parsed = parseDuration(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->count(), c.seconds) << c.text;
    }
}

TEST(Duration, RefusesWhatIsNotADuration)
{
    for (const char* text : {"", "2", "h", "2x", "-5m", "2h ", " 2h", "1.5h", "2H", "99999999999h", "9999999h"})
        EXPECT_FALSE(parseDuration(text).has_value()) << '"' << text << '"';
}
