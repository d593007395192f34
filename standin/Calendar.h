#pragma once
// Calendars: a root set whose elements are consecutive periods of one unit from a begin instant.
// All times are UTC, years in full, months counted from 1.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

enum class CalendarUnit { Second, Minute, Hour, Day, Week, Month, Year };

struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// A real date and time of the years 1 to 9999 (no leap seconds).
bool isValid(const DateTime& t);
std::int64_t toSeconds(const DateTime& t);  // seconds since 1970-01-01 00:00:00
DateTime fromSeconds(std::int64_t seconds);

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS".
std::optional<DateTime> parseDateTime(std::string_view text);
std::optional<CalendarUnit> parseUnit(std::string_view text);

// %Y (four digits), %m, %d, %H, %M, %S (two digits) and %%; everything else is copied.
// Returns nothing when the format holds another % sequence.
std::optional<std::wstring> formatDateTime(std::wstring_view format, const DateTime& t);

struct Calendar {
    DateTime begin;
    CalendarUnit unit = CalendarUnit::Day;
    int count = 0;
    std::wstring format;
    int firstElement = 0;  // element number of period 0; the periods' elements are consecutive

    DateTime periodStart(int period) const;
    // The period holding the instant, or -1 when it lies outside the calendar.
    int periodOf(const DateTime& t) const;
};

}  // namespace standin
