// Calendars: dates to elements and back, inside and outside the calendar, and invalid dates.

#include "StandinFixture.h"

namespace standin_test {
namespace {

// One date and time as the engine's date calls take them, each field passed on its own.
struct When {
    int year, month, day, hour, minute, second;
};

class Calendars : public StandinTest {
protected:
    // Returns the call's status and leaves the element found in element; a valid date outside the
    // calendar still succeeds, with element 0.
    static int dateToElement(int set, const When& w, int& element) {
        return engine().VelmoSetDateToElement(set, w.year, w.month, w.day, w.hour, w.minute, w.second, &element);
    }
};

TEST_F(Calendars, DatesInsideAndOutside) {
    struct Row {
        const wchar_t* set;
        When when;
        const wchar_t* expected;  // element name; null: element 0
    };
    // Days spans 2024 alone here: its last instant maps to 2024-12-31, while 2023-12-31 23:59:59
    // and 2025-01-01 fall outside and give element 0. t and w take a date the way their sets Days
    // and WorkDays do.
    const Row rows[] = {
        {L"Days", {2024, 1, 1, 0, 0, 0}, L"2024-01-01"},
        {L"Days", {2024, 2, 29, 13, 45, 10}, L"2024-02-29"},  // any instant of the period
        {L"Days", {2024, 12, 31, 23, 59, 59}, L"2024-12-31"},
        {L"Days", {2023, 12, 31, 23, 59, 59}, nullptr},
        {L"Days", {2025, 1, 1, 0, 0, 0}, nullptr},
        {L"Days", {1, 1, 1, 0, 0, 0}, nullptr},
        {L"t", {2024, 7, 4, 12, 0, 0}, L"2024-07-04"},        // an index: its set
        {L"WorkDays", {2024, 1, 3, 8, 0, 0}, L"2024-01-03"},
        {L"WorkDays", {2024, 1, 8, 0, 0, 0}, nullptr},        // in the calendar, not in the subset
        {L"w", {2024, 1, 5, 0, 0, 0}, L"2024-01-05"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.set)) + " " + std::to_string(row.when.year) + "-" +
                     std::to_string(row.when.month) + "-" + std::to_string(row.when.day));
        const int set = handle(row.set);
        int e = -1;
        // Status is 1 for every row, inside the calendar or not; only the element tells the two
        // apart.
        ASSERT_EQ(dateToElement(set, row.when, e), 1);
        // Expected elements are looked up in Days even for t, WorkDays and w, so a subset or an
        // index must hand back the root calendar's element number.
        if (row.expected) EXPECT_EQ(e, element(L"Days", row.expected));
        else EXPECT_EQ(e, 0);
    }
}

TEST_F(Calendars, InvalidDatesAndNonCalendarsFail) {
    struct Row {
        const wchar_t* set;
        When when;
        int code;
    };
    // Each impossible date, from month 13 to second -1, expects 407; Cities, which is no calendar,
    // expects 408, and Demand expects 413.
    const Row rows[] = {
        {L"Days", {2024, 13, 1, 0, 0, 0}, 407},  {L"Days", {2024, 0, 1, 0, 0, 0}, 407},
        {L"Days", {2023, 2, 29, 0, 0, 0}, 407},  {L"Days", {2024, 4, 31, 0, 0, 0}, 407},
        {L"Days", {2024, 1, 0, 0, 0, 0}, 407},   {L"Days", {2024, 1, 1, 24, 0, 0}, 407},
        {L"Days", {2024, 1, 1, 0, 60, 0}, 407},  {L"Days", {2024, 1, 1, 0, 0, -1}, 407},
        {L"Cities", {2024, 1, 1, 0, 0, 0}, 408}, {L"Demand", {2024, 1, 1, 0, 0, 0}, 413},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.set)) + " month " + std::to_string(row.when.month));
        int e = -1;
        // A failed call must leave the output untouched, so e keeps its -1.
        EXPECT_EQ(dateToElement(handle(row.set), row.when, e), 0);
        EXPECT_EQ(e, -1);
        EXPECT_EQ(lastError().code, row.code);
    }
    int e = 0;
    // The message spells the date back as given, zero-padded, month 13 included.
    ASSERT_EQ(engine().VelmoSetDateToElement(handle(L"Days"), 2024, 13, 1, 0, 0, 0, &e), 0);
    EXPECT_EQ(lastError().text, L"invalid date 2024-13-01 00:00:00");
}

TEST_F(Calendars, ElementToDateGivesThePeriodsStart) {
    const int days = handle(L"Days");
    int y = 0, m = 0, d = 0, h = -1, mi = -1, s = -1;
    // An element of Days maps to the start of its period, so hour, minute and second come back 0
    // though they start at -1.
    ASSERT_EQ(engine().VelmoSetElementToDate(days, element(days, L"2024-03-05"), &y, &m, &d, &h, &mi, &s), 1);
    EXPECT_EQ((std::vector<int>{y, m, d, h, mi, s}), (std::vector<int>{2024, 3, 5, 0, 0, 0}));
    // The same element number with the WorkDays handle fails with 406: 2024-03-05 is in the
    // calendar but not in that subset.
    EXPECT_EQ(engine().VelmoSetElementToDate(handle(L"WorkDays"), element(days, L"2024-03-05"), &y, &m, &d, &h, &mi, &s), 0);
    EXPECT_EQ(lastError().code, 406) << "not an element of that subset";
    EXPECT_EQ(engine().VelmoSetElementToDate(handle(L"Cities"), 1, &y, &m, &d, &h, &mi, &s), 0);
    EXPECT_EQ(lastError().code, 408);
}

TEST_F(Calendars, IsCalendarOnlyForACalendarRoot) {
    // Only the calendar root Days and its index t answer nonzero; the subset WorkDays and its
    // index w do not, nor Cities and c.
    const std::pair<const wchar_t*, int> rows[] = {{L"Days", 1},    {L"t", 1},      {L"WorkDays", 0},
                                                   {L"w", 0},       {L"Cities", 0}, {L"c", 0}};
    for (const auto& [name, expected] : rows) EXPECT_EQ(engine().VelmoSetIsCalendar(handle(name)) != 0, expected != 0) << testing::PrintToString(std::wstring(name));
    // Handle 0 names no set and gives 0 as well.
    EXPECT_EQ(engine().VelmoSetIsCalendar(0), 0);
}

TEST_F(Calendars, UnitsAndNameFormats) {
    // Replaces the sample model with four calendars; begin, unit and count fix each span, and
    // format names the elements.
    ASSERT_EQ(control().load_model_json(R"({"roots": [
        {"name": "Hours", "type": "calendar", "begin": "2024-01-01 06:00:00", "unit": "hour", "count": 48, "format": "%Y-%m-%d %Hh"},
        {"name": "Months", "type": "calendar", "begin": "2023-11-01", "unit": "month", "count": 14, "format": "%Y-%m"},
        {"name": "Years", "type": "calendar", "begin": "2020-01-01", "unit": "year", "count": 5, "format": "Y%Y"},
        {"name": "Weeks", "type": "calendar", "begin": "2024-01-01", "unit": "week", "count": 3, "format": "%Y-%m-%d %%"}
    ]})"),
              1)
        << control().last_error();
    struct Row {
        const wchar_t* calendar;
        When when;
        const wchar_t* expected;
    };
    // Hours begins at 06:00 with 48 elements, so its last is 2024-01-03 05h, and both 06:00 that
    // day and 05:59:59 on the first day fall outside. Months from 2023-11 with 14 runs to 2024-12;
    // Years from 2020 with 5 runs to 2024. The 14th of January lies in the second week, begun on
    // the 8th, and %% writes a single %.
    const Row rows[] = {
        {L"Hours", {2024, 1, 1, 6, 0, 0}, L"2024-01-01 06h"},  {L"Hours", {2024, 1, 2, 23, 59, 59}, L"2024-01-02 23h"},
        {L"Hours", {2024, 1, 3, 5, 59, 59}, L"2024-01-03 05h"}, {L"Hours", {2024, 1, 3, 6, 0, 0}, nullptr},
        {L"Hours", {2024, 1, 1, 5, 59, 59}, nullptr},          {L"Months", {2023, 11, 30, 0, 0, 0}, L"2023-11"},
        {L"Months", {2024, 2, 29, 12, 0, 0}, L"2024-02"},      {L"Months", {2024, 12, 31, 0, 0, 0}, L"2024-12"},
        {L"Months", {2025, 1, 1, 0, 0, 0}, nullptr},           {L"Years", {2024, 12, 31, 0, 0, 0}, L"Y2024"},
        {L"Years", {2025, 1, 1, 0, 0, 0}, nullptr},            {L"Weeks", {2024, 1, 14, 0, 0, 0}, L"2024-01-08 %"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.calendar)) + " " + std::to_string(row.when.day));
        const int set = handle(row.calendar);
        int e = -1;
        ASSERT_EQ(dateToElement(set, row.when, e), 1);
        if (!row.expected) {
            EXPECT_EQ(e, 0);
            continue;
        }
        // Inside a calendar's span the element is never 0.
        ASSERT_NE(e, 0);
        EXPECT_EQ(elementName(set, e), row.expected);
    }
    int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    const int hours = handle(L"Hours");
    // Going back from an hourly element gives its own hour, 23, not the start of the day.
    ASSERT_EQ(engine().VelmoSetElementToDate(hours, element(hours, L"2024-01-02 23h"), &y, &m, &d, &h, &mi, &s), 1);
    EXPECT_EQ((std::vector<int>{y, m, d, h}), (std::vector<int>{2024, 1, 2, 23}));
}

}  // namespace
}  // namespace standin_test
