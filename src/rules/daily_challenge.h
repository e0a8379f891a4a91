// SPDX-License-Identifier: MIT
#pragma once
// The daily challenge's calendar: a UTC date as the number YYYYMMDD (what a
// replay keeps), its text YYYY-MM-DD, and the seed every player gets that
// day. The seed is a function of the date alone:
//
//   seed = FNV-1a, 32 bits, of the ASCII bytes "vorlen-daily-YYYY-MM-DD"
//          (offset basis 2166136261, prime 16777619)
//
// so anyone can work it out again, a score board included.
#include <cstdint>
#include <string>

// The date YYYYMMDD from its text: exactly "YYYY-MM-DD", a real date of
// the years 1970 to 9999. False for anything else.
bool parse_challenge_day(const std::string &text, std::uint32_t &day);
// True when DAY (YYYYMMDD) is a real date of the years 1970 to 9999.
bool is_challenge_day(std::uint32_t day);

// "YYYY-MM-DD" for a date YYYYMMDD.
std::string challenge_day_text(std::uint32_t day);

// The UTC date of a moment given in seconds since 1970.
std::uint32_t utc_day_of(std::int64_t seconds);
// The UTC date today, by the system clock.
std::uint32_t utc_today();

// Days since 1970-01-01 of a date, and back: for the day before, the day
// after and differences between dates.
std::int64_t days_since_1970(std::uint32_t day);
std::uint32_t day_from_days_since_1970(std::int64_t days);

// The seed of the challenge of DAY (YYYYMMDD).
std::uint32_t daily_seed(std::uint32_t day);
