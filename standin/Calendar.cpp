/*
 * Converts between proleptic Gregorian dates and seconds since 1970-01-01, parses fixed-layout
 * date texts and unit names, and formats dates with a small % language. It also maps a Calendar's
 * period numbers to instants and back. Units from second to week step by a fixed number of seconds
 * from begin. Months and years step by month count and keep begin's day and time. periodStart and
 * periodOf build on toSeconds and fromSeconds, which rest on the day-count pair daysFromCivil and
 * civilFromDays.
 */
#include "Calendar.h"

#include <array>
#include <charconv>

namespace standin {

namespace {

// Under this rule 1900 is not a leap year and 2000 is.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12. isValid tests the month before it reaches this call, because && stops at
    // the first false test.
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    // The year is counted from March so a leap day falls at its end, and January and February
    // belong to the year before. For 1970-01-01: y is 1969, era 4, yoe 369, doy 306, doe 135080,
    // and 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Floor division, so negative years also land in 400-year eras of 146097 days each.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * static_cast<unsigned>(m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    // Shifts to the March-based count used by daysFromCivil, whose 1970-01-01 lies 719468 days in.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // doe runs from 0 to 146096. The three divisions remove the leap days of the 4-, 100- and
    // 400-year cycles before dividing by 365.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Adds one back for January and February, which undoes the shift in daysFromCivil.
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

std::int64_t unitSeconds(CalendarUnit unit) {
    switch (unit) {
        case CalendarUnit::Second: return 1;
        case CalendarUnit::Minute: return 60;
        case CalendarUnit::Hour: return 3600;
        case CalendarUnit::Day: return 86400;
        case CalendarUnit::Week: return 7 * 86400;
        // Zero tells callers to count by months instead.
        default: return 0;  // months and years have no fixed length
    }
}

int monthsPerPeriod(CalendarUnit unit) { return unit == CalendarUnit::Year ? 12 : 1; }

// Pads with leading zeros up to width and keeps a longer number whole. 7 at width 2 gives 07, and
// 12345 at width 4 stays 12345.
void appendNumber(std::wstring& out, int value, int width) {
    const std::wstring digits = std::to_wstring(value);
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), L'0');
    out += digits;
}

}  // namespace

bool isValid(const DateTime& t) {
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= daysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
           t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

std::int64_t toSeconds(const DateTime& t) {
    // Computed in 64 bits, because the day count is int64.
    return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

DateTime fromSeconds(std::int64_t seconds) {
    // Floor division: -1 second gives days -1 and rest 86399, which is 1969-12-31 23:59:59.
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) rest += 86400, --days;
    DateTime t;
    civilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

std::optional<DateTime> parseDateTime(std::string_view text) {
    // Fixed layout: digits at fixed places, separators checked.
    const bool withTime = text.size() == 19;
    if (text.size() != 10 && !withTime) return std::nullopt;
    auto field = [&](std::size_t at, std::size_t width, int& out) {
        const char* first = text.data() + at;
        // The whole field must be consumed. In "2024-1-055" the month field "1-" stops after one
        // character and is refused.
        const auto [end, ec] = std::from_chars(first, first + width, out);
        return ec == std::errc() && end == first + width;
    };
    DateTime t;
    if (!field(0, 4, t.year) || text[4] != '-' || !field(5, 2, t.month) || text[7] != '-' || !field(8, 2, t.day))
        return std::nullopt;
    if (withTime && (text[10] != ' ' || !field(11, 2, t.hour) || text[13] != ':' || !field(14, 2, t.minute) ||
                     text[16] != ':' || !field(17, 2, t.second)))
        return std::nullopt;
    // The layout alone is not enough. 2023-02-29 parses but is refused here.
    if (!isValid(t)) return std::nullopt;
    return t;
}

std::optional<CalendarUnit> parseUnit(std::string_view text) {
    if (text == "second") return CalendarUnit::Second;
    if (text == "minute") return CalendarUnit::Minute;
    if (text == "hour") return CalendarUnit::Hour;
    if (text == "day") return CalendarUnit::Day;
    if (text == "week") return CalendarUnit::Week;
    if (text == "month") return CalendarUnit::Month;
    if (text == "year") return CalendarUnit::Year;
    return std::nullopt;
}

std::optional<std::wstring> formatDateTime(std::wstring_view format, const DateTime& t) {
    std::wstring out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%') {
            out.push_back(format[i]);
            continue;
        }
        // A % at the very end of the format makes the whole result empty.
        if (++i == format.size()) return std::nullopt;
        switch (format[i]) {
            case L'Y': appendNumber(out, t.year, 4); break;
            case L'm': appendNumber(out, t.month, 2); break;
            case L'd': appendNumber(out, t.day, 2); break;
            case L'H': appendNumber(out, t.hour, 2); break;
            case L'M': appendNumber(out, t.minute, 2); break;
            case L'S': appendNumber(out, t.second, 2); break;
            case L'%': out.push_back(L'%'); break;
            default: return std::nullopt;
        }
    }
    return out;
}

DateTime Calendar::periodStart(int period) const {
    // For fixed units, with begin 2024-01-01 00:00:00, unit hour and period 5, the start is
    // 05:00:00 of the same day.
    if (const std::int64_t length = unitSeconds(unit)) return fromSeconds(toSeconds(begin) + period * length);
    // Months and years keep the begin's day and time (the loader keeps that day at 28 or below).
    const int months = begin.year * 12 + (begin.month - 1) + period * monthsPerPeriod(unit);
    DateTime t = begin;
    t.year = months / 12;
    t.month = months % 12 + 1;
    return t;
}

int Calendar::periodOf(const DateTime& t) const {
    const std::int64_t at = toSeconds(t);
    const std::int64_t start = toSeconds(begin);
    // Instants before begin are sent out first, so the divisions below never see a negative span.
    if (at < start) return -1;
    std::int64_t period;
    if (const std::int64_t length = unitSeconds(unit)) {
        period = (at - start) / length;
    } else {
        const int step = monthsPerPeriod(unit);
        // This counts whole months between the two months. It can be one too many when t lies in
        // its month before begin's day and time.
        const std::int64_t months = (t.year * 12LL + t.month - 1) - (begin.year * 12LL + begin.month - 1);
        period = months / step;
        // Steps back when that period would start after t. With begin 2024-01-15, a monthly unit
        // and t 2024-03-10: months is 2, period 2 starts 03-15, which is after t, so the result is
        // period 1.
        if (period < count && toSeconds(periodStart(static_cast<int>(period))) > at) --period;
    }
    // Periods at or past count lie beyond the calendar and give -1.
    return period < count ? static_cast<int>(period) : -1;
}

}  // namespace standin
