// SPDX-License-Identifier: MIT
#include "rules/daily_challenge.h"

#include <gtest/gtest.h>

// Worked out apart from the game (FNV-1a of "vorlen-daily-" and the date).
TEST(DailyChallenge, SeedOfAGivenDate)
{
    // A day is its date read as one decimal number, year * 10000 + month * 100 + day, so 16
    // December 2026 is 20261216.
    const struct {
        std::uint32_t day;
        std::uint32_t seed;
    } cases[] = {
        {20261216, 241520604u},
        {20240229, 2366326243u},
        {19700101, 1049183087u},
    };
    for (const auto &c : cases)
        EXPECT_EQ(daily_seed(c.day), c.seed) << c.day;
}

TEST(DailyChallenge, DatesReadOnlyWhenRealAndWrittenOut)
{
    // 1900-02-28 is a real date but lies before 1970, the first year taken. "+026-12-16" has the
    // right length, so only a check that each place holds a digit refuses it.
    const struct {
        const char *text;
        bool ok;
        std::uint32_t day;
    } cases[] = {
        {"2026-12-16", true, 20261216}, {"2024-02-29", true, 20240229}, {"1970-01-01", true, 19700101},
        {"9999-12-31", true, 99991231}, {"2023-02-29", false, 0},       {"1900-02-28", false, 0},
        {"1969-12-31", false, 0},       {"2026-13-01", false, 0},       {"2026-00-10", false, 0},
        {"2026-04-31", false, 0},       {"2026-1-16", false, 0},        {"2026/12/16", false, 0},
        {"2026-12-16 ", false, 0},      {"+026-12-16", false, 0},       {"", false, 0},
        {"today", false, 0},
    };
    for (const auto &c : cases) {
        std::uint32_t day = 0;
        EXPECT_EQ(parse_challenge_day(c.text, day), c.ok) << c.text;
        // For refused text only the return value is checked; the 0 in those rows is never
        // compared.
        if (c.ok) {
            EXPECT_EQ(day, c.day) << c.text;
            EXPECT_EQ(challenge_day_text(day), c.text);
        }
    }
}

TEST(DailyChallenge, UtcDaysAndTheirNeighbours)
{
    EXPECT_EQ(utc_day_of(0), 19700101u);
    // One second before the epoch belongs to the day before: division rounding toward zero would
    // give 19700101.
    EXPECT_EQ(utc_day_of(-1), 19691231u);
    EXPECT_EQ(utc_day_of(1765929599), 20251216u);  // 23:59:59 UTC
    EXPECT_EQ(utc_day_of(1765929600), 20251217u);  // midnight UTC
    EXPECT_EQ(utc_day_of(1709164800), 20240229u);
    // Every day from 1970 to 2100 there and back, each the one after the last.
    std::uint32_t previous = 19691231;
    // 130 years of 365 days plus 32 leap days make 47482, so the last n, 47481, is 2099-12-31.
    for (std::int64_t n = 0; n < 47482; ++n) {
        const std::uint32_t day = day_from_days_since_1970(n);
        ASSERT_TRUE(is_challenge_day(day)) << day;
        ASSERT_EQ(days_since_1970(day), n);
        ASSERT_GT(day, previous);
        previous = day;
    }
}
