// SPDX-License-Identifier: MIT
#include "rules/daily_challenge.h"

#include <cstdio>
#include <ctime>

// Converts challenge dates between the number YYYYMMDD, the text YYYY-MM-DD and a count of days
// since 1970, and turns a date into its seed. The number is taken apart by decimal division, so
// 20240229 gives 2024, 2 and 29, and the other functions build on these parts. Text is accepted
// only if it names a real date, and the clock's seconds reach a date through the day count. The
// seed is hashed from the text form.
static std::uint32_t year_of(std::uint32_t day) { return day / 10000; }
static std::uint32_t month_of(std::uint32_t day) { return day / 100 % 100; }
static std::uint32_t date_of(std::uint32_t day) { return day % 100; }

static bool is_leap(std::uint32_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

static std::uint32_t days_in_month(std::uint32_t year, std::uint32_t month)
{
    static const std::uint8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, since it indexes the table; is_challenge_day tests that before it
    // calls here.
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

bool is_challenge_day(std::uint32_t day)
{
    const std::uint32_t y = year_of(day), m = month_of(day), d = date_of(day);
    return y >= 1970 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

bool parse_challenge_day(const std::string &text, std::uint32_t &day)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 4 || i == 7)
            continue;
        if (text[i] < '0' || text[i] > '9')
            return false;
        // Eight digits at most reach this, so the value stays below 100000000 and cannot overflow;
        // DAY is written only once the date proves real.
        value = value * 10 + (std::uint32_t)(text[i] - '0');
    }
    if (!is_challenge_day(value))
        return false;
    day = value;
    return true;
}

std::string challenge_day_text(std::uint32_t day)
{
    char text[16];
    // The remainders hold the fields to 4, 2 and 2 digits for any input, so 10 characters and the
    // terminator fit.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", (unsigned)year_of(day) % 10000, (unsigned)month_of(day),
                  (unsigned)date_of(day));
    return text;
}

// Howard Hinnant's days-from-civil and civil-from-days, proleptic Gregorian.
std::int64_t days_since_1970(std::uint32_t day)
{
    std::int64_t y = year_of(day);
    const std::int64_t m = month_of(day), d = date_of(day);
    // Years are counted from March, which puts the leap day last: 2024-02-29 belongs to year 2023,
    // is day 365 of it counted from 0, and comes out as 19782.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::uint32_t day_from_days_since_1970(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2);
    return (std::uint32_t)(y * 10000 + m * 100 + d);
}

std::uint32_t utc_day_of(std::int64_t seconds)
{
    // Division rounds toward zero, so moments before 1970 need one day less: -1 second gives day
    // 0, corrected to -1, which is 1969-12-31.
    std::int64_t days = seconds / 86400;
    if (seconds % 86400 < 0)
        --days;
    return day_from_days_since_1970(days);
}

std::uint32_t utc_today()
{
    return utc_day_of((std::int64_t)std::time(nullptr));
}

std::uint32_t daily_seed(std::uint32_t day)
{
    const std::string text = "vorlen-daily-" + challenge_day_text(day);
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}
