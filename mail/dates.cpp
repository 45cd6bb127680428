/*
 * Turns fixed-width date and time text into numbers and counts days from dates. The readers check
 * length and separators first, then take digits by position through Digits, then test the ranges.
 * The caller's variable is written only after every test has passed, so a false return leaves it
 * as it was.
 */
#include "mail/dates.h"

namespace {

// The value of count digits at text[at], or -1 when any of them is no digit.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The hour has no upper bound here because the 12-hour and 24-hour callers set different ones.
bool ReadClock(std::string_view text, MailTime& time) {
    if (text.size() < 5 || text[2] != ':') return false;
    const int hour = Digits(text, 0, 2);
    const int minute = Digits(text, 3, 2);
    if (hour < 0 || minute < 0 || minute > 59) return false;
    time = {hour, minute};
    return true;
}

}  // namespace

bool IsCalendarDate(const MailDate& date) {
    constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.Month < 1 || date.Month > 12 || date.Day < 1) return false;
    const bool leap = (date.Year % 4 == 0 && date.Year % 100 != 0) || date.Year % 400 == 0;
    const int last = Days[date.Month - 1] + (date.Month == 2 && leap ? 1 : 0);
    return date.Day <= last;
}

bool ReadSpeedDate(std::string_view text, MailDate& date) {
    if (text.size() != 8 || text[2] != '-' || text[5] != '-') return false;
    const int month = Digits(text, 0, 2);
    const int day = Digits(text, 3, 2);
    const int year = Digits(text, 6, 2);
    if (month < 0 || day < 0 || year < 0) return false;
    // PivotYear % 100 is 80, so "80" becomes 1980 and "79" becomes 2079.
    const MailDate read{year >= PivotYear % 100 ? 1900 + year : 2000 + year, month, day};
    if (!IsCalendarDate(read)) return false;
    date = read;
    return true;
}

bool ReadSpeedTime(std::string_view text, MailTime& time) {
    if (text.size() != 6) return false;
    MailTime clock;
    if (!ReadClock(text.substr(0, 5), clock) || clock.Hour > 12) return false;
    const char half = text[5];
    if (half == 'a') {
        if (clock.Hour == 12) clock.Hour = 0;
    } else if (half == 'p') {
        if (clock.Hour == 0) return false;
        if (clock.Hour != 12) clock.Hour += 12;
    } else {
        return false;
    }
    time = clock;
    return true;
}

bool ReadOlxDate(std::string_view text, MailDate& date) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    const MailDate read{Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2)};
    // Only the year needs a test for -1: IsCalendarDate turns down a month or day below 1 but
    // takes any year.
    if (read.Year < 0 || !IsCalendarDate(read)) return false;
    date = read;
    return true;
}

bool ReadOlxTime(std::string_view text, MailTime& time) {
    MailTime clock;
    if (text.size() != 5 || !ReadClock(text, clock) || clock.Hour > 23) return false;
    time = clock;
    return true;
}

long long DaysSinceEpoch(const MailDate& date) {
    // Counted from 1 March, so that a leap day ends its year.
    const long long year = date.Year - (date.Month <= 2 ? 1 : 0);
    // Division truncates toward zero, so the 399 rounds negative years down: year -1 gives era -1,
    // not 0.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    // March counts as month 0 and February as 11: 1 March gives day 0, 29 February 337 + 28 = 365.
    const long long dayOfYear =
        (153 * (date.Month + (date.Month > 2 ? -3 : 9)) + 2) / 5 + date.Day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int Weekday(const MailDate& date) {
    const long long days = DaysSinceEpoch(date);
    // 1970-01-01 was a Thursday.
    return static_cast<int>(((days % 7) + 11) % 7);
}
