// Dates and times as the two folder formats write them, read back into a calendar date and a
// 24-hour time. Text that cannot be read as one gives false; the caller keeps the raw text.
#pragma once

#include <string_view>

#include "mail/message.h"

// The first year that a two-digit year 80-99 stands for; 00-79 are 2000-2079.
inline constexpr int PivotYear = 1980;

// SPEED's "MM-DD-YY".
[[nodiscard]] bool ReadSpeedDate(std::string_view text, MailDate& date);
// SPEED's "HH:MM" and "a" or "p": 12:xxp is noon, 12:xxa and 00:xxa midnight; 00:xxp is no time.
[[nodiscard]] bool ReadSpeedTime(std::string_view text, MailTime& time);
// OLX's "YYYY-MM-DD".
[[nodiscard]] bool ReadOlxDate(std::string_view text, MailDate& date);
// OLX's "HH:MM", 24 hours.
[[nodiscard]] bool ReadOlxTime(std::string_view text, MailTime& time);

// True when the month has the day (leap years as the Gregorian calendar has them).
[[nodiscard]] bool IsCalendarDate(const MailDate& date);
// 0 for Sunday to 6 for Saturday.
[[nodiscard]] int Weekday(const MailDate& date);
// Days since 1970-01-01 (negative before it).
[[nodiscard]] long long DaysSinceEpoch(const MailDate& date);
