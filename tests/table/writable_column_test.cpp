/*
 * Tests the WritableColumn writers, which build one Arrow column row by row. Each typed setter and
 * its run form takes a row number, fills any skipped rows with nulls (or with the default in the
 * WD writers), then appends the value. padTo fills up to a row count, reserve takes room ahead of
 * time, and finishColumn hands over the chunks and leaves the writer empty. A refusal returns
 * false and leaves a text in getError. A RefusingPool, once armed, refuses allocations, and
 * setChunkTextLimit lowers the bytes a string chunk may hold, so splitting can be seen with short
 * texts.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

namespace arrow4cxx {
namespace {

using testing::arrayOf;
using testing::civil;
using testing::int32s;
using testing::RefusingPool;

// The getError texts expected when a setter does not match the writer's kind, compared exactly as
// written.
constexpr const char* notInt = "Column is not an integer column";
constexpr const char* notBool = "Column is not an bool column";
constexpr const char* notDouble = "Column is not an double column";
constexpr const char* notString = "Column is not an string column";
constexpr const char* notTime = "Column is not an timestamp column";

// Finishes the writer and flags a failed status. On failure the result may be null, and callers
// check for that.
std::shared_ptr<arrow::ChunkedArray> finishedChunks(WritableColumn& writer) {
    std::shared_ptr<arrow::ChunkedArray> column;
    const arrow::Status status = writer.finishColumn(&column);
    EXPECT_TRUE(status.ok()) << status.ToString();
    return column;
}

// The column of a writer whose text fits one array: its one chunk.
std::shared_ptr<arrow::Array> finished(WritableColumn& writer) {
    // More than one chunk is flagged and gives null, so expectArray's ASSERT_TRUE stops instead of
    // comparing a single chunk.
    const auto column = finishedChunks(writer);
    if (!column) return nullptr;
    EXPECT_EQ(column->num_chunks(), 1);
    return column->num_chunks() == 1 ? column->chunk(0) : nullptr;
}

// Equals compares type, length, nulls and values; both arrays are printed on a mismatch.
void expectArray(const std::shared_ptr<arrow::Array>& got, const std::shared_ptr<arrow::Array>& expected) {
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->Equals(*expected)) << "got      " << got->ToString() << "\nexpected " << expected->ToString();
    // Full validation wants whole days in date64 cells, but those cells keep their time of day.
    const arrow::Status valid = got->type_id() == arrow::Type::DATE64 ? got->Validate() : got->ValidateFull();
    EXPECT_TRUE(valid.ok()) << valid.ToString();
}

// Civil times as passed to setTM. The constants below are the milliseconds since the Unix epoch in
// UTC for three of them; lastSecond1969 is one second before the epoch, which is -1000.
const struct tm newYear2024 = civil(2024, 1, 1);
const struct tm lastSecond1969 = civil(1969, 12, 31, 23, 59, 59);
const struct tm leapNoon = civil(2000, 2, 29, 12, 34, 56);
const struct tm eve1999 = civil(1999, 12, 31);
constexpr int64_t newYear2024Ms = 1704067200000;
constexpr int64_t leapNoonMs = 951827696000;
constexpr int64_t eve1999Ms = 946598400000;
const std::string longText(300, 'L');
const std::string defaultText = "dflt";

// ---- gaps: nulls in the plain writers, the default in the others -----------------------------------

struct GapCase {
    const char* name;
    // make builds a fresh writer each time the case runs.
    std::function<std::shared_ptr<WritableColumn>()> make;
    std::function<bool(WritableColumn&, int32_t row, int value)> set;  // value: 0, 1 or 2
    std::shared_ptr<arrow::Array> expected;  // after rows 0, 1 and 4 and padTo(6)
};

using Dbl = arrow::DoubleBuilder;
using Str = arrow::StringBuilder;
using Ts = arrow::TimestampBuilder;
// Millisecond timestamps with no time zone: the type the timestamp writers are expected to
// produce.
const auto ms = arrow::timestamp(arrow::TimeUnit::MILLI);
// A short name for nullopt, so expected cell lists can spell null cells.
const std::nullopt_t null = std::nullopt;

// The index v picks one of three values. Every writer kind thus gets the same pattern, rows 0, 1
// and 4 and then padTo(6), each with its own values.
bool setDouble(WritableColumn& w, int32_t row, int v) { return w.setDouble(row, std::array{1.5, -2.5, 4.25}[v]); }
bool setInt(WritableColumn& w, int32_t row, int v) { return w.setInt(row, std::array{1, -2, 4}[v]); }
bool setBool(WritableColumn& w, int32_t row, int v) { return w.setBool(row, std::array{false, false, true}[v]); }
bool setString(WritableColumn& w, int32_t row, int v) {
    return w.setString(row, std::array<std::string_view, 3>{"a", "Zürich", longText}[v]);
}
bool setTM(WritableColumn& w, int32_t row, int v) { return w.setTM(row, std::array{&newYear2024, &lastSecond1969, &leapNoon}[v]); }

// Each expected array has six cells. Rows 0, 1 and 4 hold the values set. Rows 2 and 3 are skipped
// rows, and row 5 comes from padTo(6); these three are null in the plain writers and the default
// in the WD writers.
std::vector<GapCase> gapCases() {
    return {
        {"Double", [] { return std::make_shared<WritableColumnDouble>("c", 0); }, setDouble,
         arrayOf<Dbl, double>(arrow::float64(), {1.5, -2.5, null, null, 4.25, null})},
        {"DoubleWD", [] { return std::make_shared<WritableColumnDoubleWD>("c", 0, DefaultValue::ofDouble(9.75)); }, setDouble,
         arrayOf<Dbl, double>(arrow::float64(), {1.5, -2.5, 9.75, 9.75, 4.25, 9.75})},
        {"Int", [] { return std::make_shared<WritableColumnInt>("c", 0); }, setInt, int32s({1, -2, null, null, 4, null})},
        {"IntWD", [] { return std::make_shared<WritableColumnIntWD>("c", 0, DefaultValue::ofInt(7)); }, setInt,
         int32s({1, -2, 7, 7, 4, 7})},
        {"Bool", [] { return std::make_shared<WritableColumnBool>("c", 0); }, setBool,
         arrayOf<arrow::BooleanBuilder, bool>(arrow::boolean(), {false, false, null, null, true, null})},
        {"BoolWD", [] { return std::make_shared<WritableColumnBoolWD>("c", 0, DefaultValue::ofBool(true)); }, setBool,
         arrayOf<arrow::BooleanBuilder, bool>(arrow::boolean(), {false, false, true, true, true, true})},
        {"String", [] { return std::make_shared<WritableColumnString>("c", 0); }, setString,
         arrayOf<Str, std::string>(arrow::utf8(), {"a", "Zürich", null, null, longText, null})},
        {"StringWD", [] { return std::make_shared<WritableColumnStringWD>("c", 0, DefaultValue::ofText(defaultText.data(), 4)); },
         setString, arrayOf<Str, std::string>(arrow::utf8(), {"a", "Zürich", "dflt", "dflt", longText, "dflt"})},
        // Length 0: skipped rows hold empty texts, not nulls.
        {"StringWDEmpty", [] { return std::make_shared<WritableColumnStringWD>("c", 0, DefaultValue::ofText(nullptr, 0)); },
         setString, arrayOf<Str, std::string>(arrow::utf8(), {"a", "Zürich", "", "", longText, ""})},
        {"Timestamp", [] { return std::make_shared<WritableColumnTimestamp>("c", 0); }, setTM,
         arrayOf<Ts, int64_t>(ms, {newYear2024Ms, -1000, null, null, leapNoonMs, null})},
        {"TimestampWD", [] { return std::make_shared<WritableColumnTimestampWD>("c", 0, DefaultValue::ofTime(&eve1999)); }, setTM,
         arrayOf<Ts, int64_t>(ms, {newYear2024Ms, -1000, eve1999Ms, eve1999Ms, leapNoonMs, eve1999Ms})},
        {"Date64", [] { return std::make_shared<WritableColumnDate64>("c", 0); }, setTM,
         arrayOf<arrow::Date64Builder, int64_t>(arrow::date64(), {newYear2024Ms, -1000, null, null, leapNoonMs, null})},
    };
}

class Gaps : public ::testing::TestWithParam<GapCase> {};

TEST_P(Gaps, SkippedRowsAndPaddingAreNullOrTheDefault) {
    const GapCase& c = GetParam();
    auto writer = c.make();
    // A fresh writer reports -1: no row yet.
    EXPECT_EQ(writer->getLastRow(), -1);
    EXPECT_TRUE(c.set(*writer, 0, 0));
    EXPECT_TRUE(c.set(*writer, 1, 1));
    EXPECT_TRUE(c.set(*writer, 4, 2));
    // The last row is the highest row set, not the number of cells.
    EXPECT_EQ(writer->getLastRow(), 4);
    EXPECT_TRUE(writer->padTo(6));
    // padTo records the count, 6, as the last row even though the highest cell is row 5. A later
    // set at row 6 therefore lands right behind the padding.
    EXPECT_EQ(writer->getLastRow(), 6);
    expectArray(finished(*writer), c.expected);
    // A successful run leaves the error text empty.
    EXPECT_EQ(writer->getError(), "");
}

INSTANTIATE_TEST_SUITE_P(Writers, Gaps, ::testing::ValuesIn(gapCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- padTo ------------------------------------------------------------------------------------------------

struct PadCase {
    const char* name;
    std::vector<int32_t> rowsSet;  // values 10, 11, ... in this order
    std::vector<int32_t> pads;     // padTo calls after the sets
    int32_t lastRow;
    std::vector<std::optional<int32_t>> plain, withDefault;  // default 7
};

// padTo appends count minus lastRow minus one cells. From fresh, padTo(5) appends 5 - (-1) - 1 =
// 5. After padTo(2), which records 2, padTo(4) appends 4 - 2 - 1 = 1, giving three cells. After
// rows 0 to 3, padTo(2) appends nothing, but the last row still becomes 2.
const PadCase padCases[] = {
    {"FreshToFive", {}, {5}, 5, {null, null, null, null, null}, {7, 7, 7, 7, 7}},
    {"FreshToZero", {}, {0}, 0, {}, {}},
    {"AfterLastRowNothingMore", {0, 1, 2}, {3}, 3, {10, 11, 12}, {10, 11, 12}},
    // The last row becomes rowCount itself, so a set for that row lands right behind the padding.
    {"SetAfterPadAppendsDirectly", {}, {2}, 2, {null, null}, {7, 7}},
    {"PadTwiceCountsFromTheRecordedRow", {}, {2, 4}, 4, {null, null, null}, {7, 7, 7}},
    {"PadBelowTheLastRowKeepsEveryRow", {0, 1, 2, 3}, {2}, 2, {10, 11, 12, 13}, {10, 11, 12, 13}},
};

class PadTo : public ::testing::TestWithParam<PadCase> {};

TEST_P(PadTo, FillsToTheRowCountAndRecordsItAsTheLastRow) {
    const PadCase& c = GetParam();
    // Runs the case's sets and pads on one writer and checks its last row and its cells.
    auto run = [&](WritableColumn& w, const std::vector<std::optional<int32_t>>& expected) {
        int32_t value = 10;
        // The values run 10, 11, 12 and so on in the order the rows are set, so each cell shows
        // which set made it.
        for (int32_t row : c.rowsSet) ASSERT_TRUE(w.setInt(row, value++));
        for (int32_t count : c.pads) ASSERT_TRUE(w.padTo(count));
        EXPECT_EQ(w.getLastRow(), c.lastRow);
        expectArray(finished(w), int32s(expected));
    };
    // The plain writer leaves nulls in the gaps and the padding.
    WritableColumnInt plain("c", 0);
    run(plain, c.plain);
    // The WD writer fills the same cells with its default, 7.
    WritableColumnIntWD withDefault("c", 0, DefaultValue::ofInt(7));
    run(withDefault, c.withDefault);
}

INSTANTIATE_TEST_SUITE_P(Writers, PadTo, ::testing::ValuesIn(padCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Writers, SetAfterPaddingLandsBehindThePaddedRows) {
    WritableColumnInt w("c", 0);
    // Two nulls; the last row recorded is 2.
    ASSERT_TRUE(w.padTo(2));
    // With the last row at 2, row 2 leaves no gap and is appended as the third cell.
    ASSERT_TRUE(w.setInt(2, 5));
    expectArray(finished(w), int32s({null, null, 5}));
}

// Rows are never overwritten: each set at or below the last row adds a cell at the end, and the
// last row moves to the row given.
TEST(Writers, ARowAtOrBelowTheLastOneIsAppendedBehindIt) {
    WritableColumnInt w("c", 0);
    for (int32_t row = 0; row < 4; ++row) ASSERT_TRUE(w.setInt(row, row));
    // Row 3 again: a fifth cell, 33, and the last row stays 3.
    ASSERT_TRUE(w.setInt(3, 33));
    EXPECT_EQ(w.getLastRow(), 3);
    // Row 1: a sixth cell, 11, and the last row drops to 1.
    ASSERT_TRUE(w.setInt(1, 11));
    EXPECT_EQ(w.getLastRow(), 1);
    expectArray(finished(w), int32s({0, 1, 2, 3, 33, 11}));
}

// ---- time conversions ------------------------------------------------------------------------------------

struct TimeWriteCase {
    const char* name;
    struct tm time;  // month from 1, full year
    int64_t ms;
};

// BeforeEpoch is one day before the epoch: -86400000 ms. Second60 is 23:59:60, which normalises to
// the next midnight. Day 0 of January is the last day of December.
const TimeWriteCase timeWriteCases[] = {
    {"NewYear2024", civil(2024, 1, 1), newYear2024Ms},
    {"LeapDayWithTimeOfDay", civil(2000, 2, 29, 12, 34, 56), leapNoonMs},
    {"BeforeEpoch", civil(1969, 12, 31, 0, 0, 0), -86400000},
    {"Epoch", civil(1970, 1, 1), 0},
    // The fields are normalised as the C library normalises them.
    {"Month13IsJanuaryNextYear", civil(2023, 13, 1), newYear2024Ms},
    {"Day0IsLastDayOfMonthBefore", civil(2024, 1, 0), newYear2024Ms - 86400000},
    {"Second60", civil(2023, 12, 31, 23, 59, 60), newYear2024Ms},
    {"Year1600", civil(1600, 3, 1), -11670912000000},
};

class TimeWrite : public ::testing::TestWithParam<TimeWriteCase> {};

TEST_P(TimeWrite, StoresTheMillisecondsOfTheUtcTimeInEveryTimeWriter) {
    const TimeWriteCase& c = GetParam();
    // A copy made before the sets, to show afterwards that none of them changed the caller's
    // struct.
    const struct tm before = c.time;
    WritableColumnTimestamp ts("c", 0);
    // The default is the same time, so the padded row must hold the same milliseconds as row 0.
    WritableColumnTimestampWD tsd("c", 0, DefaultValue::ofTime(&c.time));
    WritableColumnDate64 date("c", 0);
    ASSERT_TRUE(ts.setTM(0, &c.time));
    ASSERT_TRUE(tsd.setTM(0, &c.time));
    ASSERT_TRUE(tsd.padTo(2));  // the default, converted once, fills row 1
    ASSERT_TRUE(date.setTM(0, &c.time));
    EXPECT_EQ(std::memcmp(&before, &c.time, sizeof before), 0) << "the caller's struct tm is not touched";
    expectArray(finished(ts), arrayOf<Ts, int64_t>(ms, {c.ms}));
    expectArray(finished(tsd), arrayOf<Ts, int64_t>(ms, {c.ms, c.ms}));
    expectArray(finished(date), arrayOf<arrow::Date64Builder, int64_t>(arrow::date64(), {c.ms}));
}

INSTANTIATE_TEST_SUITE_P(Writers, TimeWrite, ::testing::ValuesIn(timeWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// setDouble on a date64 writer takes seconds and stores milliseconds rounded to whole seconds. For
// example, 1.5 becomes 2 s, which is 2000; -1.4 becomes -1 s, which is -1000. 951827696 s is
// leapNoonMs divided by 1000.
TEST(Date64Writer, SecondsAreRoundedToTheNearestWholeSecondHalvesAwayFromZero) {
    const std::pair<double, int64_t> cases[] = {
        {1.5, 2000}, {-1.5, -2000}, {1.4, 1000}, {-1.4, -1000}, {0.0, 0}, {951827696.0, leapNoonMs}};
    WritableColumnDate64 w("c", 0);
    std::vector<std::optional<int64_t>> expected;
    int32_t row = 0;
    for (auto [seconds, stored] : cases) {
        ASSERT_TRUE(w.setDouble(row++, seconds)) << seconds;
        expected.push_back(stored);
    }
    expectArray(finished(w), arrayOf<arrow::Date64Builder, int64_t>(arrow::date64(), expected));
}

TEST(Date64Writer, ATimeWithoutDate64ValueIsRefusedAndLeavesANull) {
    // Values with no int64 millisecond value: NaN, the infinities, and ±1e17 seconds, which is
    // 1e20 ms and beyond int64's roughly 9.22e18.
    for (double seconds : std::array{std::nan(""), HUGE_VAL, -HUGE_VAL, 1e17, -1e17}) {
        // A fresh writer for each value, so each refusal is checked alone.
        WritableColumnDate64 w("c", 0);
        EXPECT_FALSE(w.setDouble(0, seconds)) << seconds;
        EXPECT_EQ(w.getError(), "Value is not a time that a date64 column can hold");
        // A refused set moves neither the last row nor the cells.
        EXPECT_EQ(w.getLastRow(), -1);
        // Row 1 after the refusal leaves row 0 as a gap, which becomes the null in the expected
        // array.
        ASSERT_TRUE(w.setDouble(1, 2.0));
        expectArray(finished(w), arrayOf<arrow::Date64Builder, int64_t>(arrow::date64(), {null, 2000}));
    }
}

// ---- setters a writer does not take -------------------------------------------------------------------

struct MismatchCase {
    const char* name;
    std::function<std::shared_ptr<WritableColumn>()> make;
    std::vector<int> accepted;  // indices into the setters below: 0 int, 1 bool, 2 double, 3 string, 4 time
};

// Only Date64 accepts two setters: setDouble as seconds, and setTM.
std::vector<MismatchCase> mismatchCases() {
    return {
        {"Double", [] { return std::make_shared<WritableColumnDouble>("c", 0); }, {2}},
        {"Int", [] { return std::make_shared<WritableColumnInt>("c", 0); }, {0}},
        {"Bool", [] { return std::make_shared<WritableColumnBool>("c", 0); }, {1}},
        {"String", [] { return std::make_shared<WritableColumnString>("c", 0); }, {3}},
        {"Timestamp", [] { return std::make_shared<WritableColumnTimestamp>("c", 0); }, {4}},
        {"Date64", [] { return std::make_shared<WritableColumnDate64>("c", 0); }, {2, 4}},
        {"DoubleWD", [] { return std::make_shared<WritableColumnDoubleWD>("c", 0, DefaultValue::ofDouble(0)); }, {2}},
        {"IntWD", [] { return std::make_shared<WritableColumnIntWD>("c", 0, DefaultValue::ofInt(0)); }, {0}},
        {"BoolWD", [] { return std::make_shared<WritableColumnBoolWD>("c", 0, DefaultValue::ofBool(false)); }, {1}},
        {"StringWD", [] { return std::make_shared<WritableColumnStringWD>("c", 0, DefaultValue::ofText("", 0)); }, {3}},
        {"TimestampWD", [] { return std::make_shared<WritableColumnTimestampWD>("c", 0, DefaultValue::ofTime(&eve1999)); }, {4}},
    };
}

class SetterMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(SetterMismatch, RefusesWithTheTextAndChangesNothing) {
    const MismatchCase& c = GetParam();
    const std::function<bool(WritableColumn&)> setters[] = {
        [](WritableColumn& w) { return w.setInt(0, 1); },
        [](WritableColumn& w) { return w.setBool(0, true); },
        [](WritableColumn& w) { return w.setDouble(0, 1.0); },
        [](WritableColumn& w) { return w.setString(0, "x"); },
        [](WritableColumn& w) { return w.setTM(0, &newYear2024); },
    };
    const char* texts[] = {notInt, notBool, notDouble, notString, notTime};
    for (int s = 0; s < 5; ++s) {
        // A fresh writer for each setter, so each setter's result is judged apart from the others.
        auto writer = c.make();
        const bool accepted = std::find(c.accepted.begin(), c.accepted.end(), s) != c.accepted.end();
        EXPECT_EQ(setters[s](*writer), accepted) << "setter " << s;
        // A refusal gives the text for that setter's kind; an accepted set leaves the text empty.
        EXPECT_EQ(writer->getError(), accepted ? "" : texts[s]) << "setter " << s;
        // A refused set records no row and appends no cell, so the finished column is empty.
        EXPECT_EQ(writer->getLastRow(), accepted ? 0 : -1) << "setter " << s;
        EXPECT_EQ(finished(*writer)->length(), accepted ? 1 : 0) << "setter " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, SetterMismatch, ::testing::ValuesIn(mismatchCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Arrow refusing ----------------------------------------------------------------------------------

TEST(Writers, ArrowsRefusalAtTheFirstSetGivesItsMessage) {
    RefusingPool pool;
    pool.armed = true;  // the first set reserves, and the pool refuses
    WritableColumnInt ints("c", 0, &pool);
    EXPECT_FALSE(ints.setInt(0, 1));
    EXPECT_EQ(ints.getError(), RefusingPool::refusal);
    EXPECT_EQ(ints.getLastRow(), 0) << "the last row moves before the value's reservation";
    // The same armed pool also refuses the string writer's first set, with the same message.
    WritableColumnString strings("c", 0, &pool);
    EXPECT_FALSE(strings.setString(0, "x"));
    EXPECT_EQ(strings.getError(), RefusingPool::refusal);
}

TEST(Writers, ARefusedGapLeavesTheLastRow) {
    RefusingPool pool;
    WritableColumnInt plain("c", 0, &pool);
    WritableColumnIntWD withDefault("c", 0, DefaultValue::ofInt(7), &pool);
    // Room for 131072 rows is reserved while the pool is unarmed; sets within that room need
    // nothing more from it.
    ASSERT_TRUE(plain.reserve(131072));
    ASSERT_TRUE(withDefault.reserve(131072));
    ASSERT_TRUE(plain.setInt(0, 1));
    ASSERT_TRUE(withDefault.setInt(0, 1));
    pool.armed = true;
    // Gaps beyond the reserved rows need memory the pool refuses.
    EXPECT_FALSE(plain.setInt(200000, 2));
    // Unlike the first-set case above, a refused gap leaves the last row where it was.
    EXPECT_EQ(plain.getLastRow(), 0);
    EXPECT_EQ(plain.getError(), RefusingPool::refusal);
    // padTo's fill needs memory too and is refused with the same message.
    EXPECT_FALSE(withDefault.padTo(200000));
    EXPECT_EQ(withDefault.getLastRow(), 0);
    EXPECT_EQ(withDefault.getError(), RefusingPool::refusal);
    pool.armed = false;
    // Row 1 lands right behind row 0 with no gap cells, so the refused gap left nothing behind in
    // the plain writer.
    ASSERT_TRUE(plain.setInt(1, 3));
    expectArray(finished(plain), int32s({1, 3}));
    // The defaults appended before the refusal stay.
    EXPECT_EQ(finished(withDefault)->length(), 131072);
}

// ---- runs of rows: the same cells as row by row ----------------------------------------------------

struct RunCase {
    const char* name;
    std::function<std::shared_ptr<WritableColumn>()> make;
    std::function<bool(WritableColumn&, int32_t firstRow)> setRun;  // rows firstRow .. firstRow + 3
    std::shared_ptr<arrow::Array> expected;  // after row 0, then a run from row 2, then row 6
    std::function<bool(WritableColumn&, int32_t row)> setOne;  // the single cells at rows 0 and 6
};

const std::vector<std::string> runTexts{"a", "Zürich", longText};
const std::vector<struct tm> runTimes{newYear2024, leapNoon};
// Indices into runTexts, where -1 is a null. The run gives "Zürich", null, the long text and
// "Zürich" again.
const std::vector<int32_t> runPicks{1, -1, 2, 1};

std::vector<RunCase> runCases() {
    const auto text = [](WritableColumn& w, int32_t row) { return w.setString(row, "x"); };
    const auto number = [](WritableColumn& w, int32_t row) { return w.setDouble(row, 9.5); };
    const auto integer = [](WritableColumn& w, int32_t row) { return w.setInt(row, 9); };
    const auto time = [](WritableColumn& w, int32_t row) { return w.setTM(row, &eve1999); };
    const auto strings = [](WritableColumn& w, int32_t first) { return w.setStrings(first, runTexts, runPicks); };
    // The picks' bytes given by the caller: "Zürich" twice and the long text, with nulls.
    const auto stringsCounted = [](WritableColumn& w, int32_t first) {
        // "Zürich" takes 7 bytes in UTF-8 (ü takes two), so 2 × 7 + 300 = 314 bytes for the picks.
        const int64_t bytes = 2 * int64_t{7} + static_cast<int64_t>(longText.size());
        return w.setStrings(first, runTexts, runPicks, {bytes, true});
    };
    // Indices into runTimes with -1 as null: new year twice, a null, then the leap-day noon.
    const auto times = [](WritableColumn& w, int32_t first) {
        return w.setTMs(first, runTimes, std::vector<int32_t>{0, 0, -1, 1});
    };
    // Each expected array holds the single cell at row 0, a gap at row 1 (null or the default),
    // the four run rows 2 to 5, and the single cell at row 6.
    return {
        {"String", [] { return std::make_shared<WritableColumnString>("c", 0); }, strings,
         arrayOf<Str, std::string>(arrow::utf8(), {"x", null, "Zürich", null, longText, "Zürich", "x"}), text},
        {"StringCounted", [] { return std::make_shared<WritableColumnString>("c", 0); }, stringsCounted,
         arrayOf<Str, std::string>(arrow::utf8(), {"x", null, "Zürich", null, longText, "Zürich", "x"}), text},
        // The base class's row-by-row fallback: the same cells.
        {"StringWD", [] { return std::make_shared<WritableColumnStringWD>("c", 0, DefaultValue::ofText("d", 1)); },
         strings, arrayOf<Str, std::string>(arrow::utf8(), {"x", "d", "Zürich", "d", longText, "Zürich", "x"}), text},
        {"StringWDCounted",
         [] { return std::make_shared<WritableColumnStringWD>("c", 0, DefaultValue::ofText("d", 1)); },
         stringsCounted, arrayOf<Str, std::string>(arrow::utf8(), {"x", "d", "Zürich", "d", longText, "Zürich", "x"}),
         text},
        {"Double", [] { return std::make_shared<WritableColumnDouble>("c", 0); },
         [](WritableColumn& w, int32_t first) { return w.setDoubles(first, std::vector{1.5, -2.5, 0.0, 4.25}); },
         arrayOf<Dbl, double>(arrow::float64(), {9.5, null, 1.5, -2.5, 0.0, 4.25, 9.5}), number},
        {"Int", [] { return std::make_shared<WritableColumnInt>("c", 0); },
         [](WritableColumn& w, int32_t first) { return w.setInts(first, std::vector<int32_t>{1, -2, 0, 4}); },
         int32s({9, null, 1, -2, 0, 4, 9}), integer},
        {"Timestamp", [] { return std::make_shared<WritableColumnTimestamp>("c", 0); }, times,
         arrayOf<Ts, int64_t>(ms, {eve1999Ms, null, newYear2024Ms, newYear2024Ms, null, leapNoonMs, eve1999Ms}), time},
        {"Date64", [] { return std::make_shared<WritableColumnDate64>("c", 0); }, times,
         arrayOf<arrow::Date64Builder, int64_t>(arrow::date64(),
                                                {eve1999Ms, null, newYear2024Ms, newYear2024Ms, null, leapNoonMs, eve1999Ms}),
         time},
    };
}

class Runs : public ::testing::TestWithParam<RunCase> {};

TEST_P(Runs, ARunWritesWhatTheSingleSettersWould) {
    const RunCase& c = GetParam();
    auto writer = c.make();
    ASSERT_TRUE(c.setOne(*writer, 0));
    ASSERT_TRUE(c.setRun(*writer, 2)) << writer->getError();
    // The run from row 2 with four cells ends at row 5.
    EXPECT_EQ(writer->getLastRow(), 5);
    ASSERT_TRUE(c.setOne(*writer, 6));
    expectArray(finished(*writer), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Writers, Runs, ::testing::ValuesIn(runCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A run setter the writer does not take gives the same text as its single setter.
TEST(Writers, ARunOfAnotherKindIsRefusedLikeItsSingleSetter) {
    WritableColumnInt ints("c", 0);
    EXPECT_FALSE(ints.setStrings(0, runTexts, runPicks));
    EXPECT_EQ(ints.getError(), notString);
    EXPECT_FALSE(ints.setDoubles(0, std::vector{1.0}));
    EXPECT_EQ(ints.getError(), notDouble);
}

// The pool is armed before anything is written, so the room these 200000-row runs need is refused
// outright.
TEST(Writers, ARunBeyondWhatThePoolGivesIsRefused) {
    RefusingPool pool;
    WritableColumnString strings("c", 0, &pool);
    WritableColumnDouble doubles("c", 0, &pool);
    pool.armed = true;
    const std::vector<int32_t> picks(200000, 0);
    EXPECT_FALSE(strings.setStrings(0, runTexts, picks));
    EXPECT_EQ(strings.getError(), RefusingPool::refusal);
    EXPECT_FALSE(doubles.setDoubles(0, std::vector<double>(200000, 1.0)));
    EXPECT_EQ(doubles.getError(), RefusingPool::refusal);
}

// ---- text beyond what one array holds: a new chunk -------------------------------------------------

// The same splitting as at the 32-bit offsets' limit, with a limit of 10 bytes a chunk.
constexpr int64_t chunkLimit = 10;
// In UTF-8 these are 4, 3, 0, 10 and 2 bytes.
const std::vector<std::string> chunkTexts{"abcd", "Zü", "", "0123456789", "é"};

struct ChunkCase {
    const char* name;
    std::function<std::shared_ptr<WritableColumn>()> make;
    std::function<bool(WritableColumn&)> write;
    std::vector<std::vector<std::optional<std::string>>> expected;  // the cells, chunk by chunk
};

std::vector<ChunkCase> chunkCases() {
    const auto plain = [] { return std::make_shared<WritableColumnString>("c", 0); };
    // Pick -1 skips its row, so the next set fills it as a gap; the indices match the batch
    // form's.
    const auto rowByRow = [](std::vector<int32_t> picks) {
        return [picks](WritableColumn& w) {
            for (std::size_t k = 0; k < picks.size(); ++k)
                if (picks[k] >= 0 && !w.setString(static_cast<int32_t>(k), chunkTexts[static_cast<std::size_t>(picks[k])]))
                    return false;
            return true;
        };
    };
    const auto batch = [](std::vector<int32_t> picks) {
        return [picks](WritableColumn& w) { return w.setStrings(0, chunkTexts, picks); };
    };
    using Cells = std::vector<std::optional<std::string>>;
    // 4 + 3 bytes | 4 | 10 + 0 | 2 + 4 + 3
    const std::vector<int32_t> picks{0, 1, 0, 3, 2, 4, 0, 1};
    // abcd(4) plus Zü(3) is 7; another abcd would make 11, so it opens a chunk. Then 4 + 10 = 14
    // opens another, where 10 + 0 = 10 fits exactly at the limit. é would make 12, so it opens the
    // last chunk: 2 + 4 + 3 = 9.
    const std::vector<Cells> expected{{"abcd", "Zü"}, {"abcd"}, {"0123456789", ""}, {"é", "abcd", "Zü"}};
    // In the null case, nulls take no bytes and stay in the open chunk: abcd, null, Zü make 7,
    // then abcd opens a chunk that keeps the next null. In the default case, abcdef (6) plus dflt
    // (4) is 10; the second dflt opens a chunk holding dflt, xy and the padded dflt, 10 bytes in
    // all.
    return {
        {"SetString", plain, rowByRow(picks), expected},
        {"SetStrings", plain, batch(picks), expected},
        {"SetStringsWithNulls", plain, batch({0, -1, 1, 0, -1, 3, 4}),
         {{"abcd", null, "Zü"}, {"abcd", null}, {"0123456789"}, {"é"}}},
        // The caller's count of bytes passing the limit takes the same split.
        {"SetStringsCounted", plain,
         [picks](WritableColumn& w) { return w.setStrings(0, chunkTexts, picks, {4 + 3 + 4 + 10 + 0 + 2 + 4 + 3, false}); },
         expected},
        // Two batches, the second's first text beyond the room the first left.
        {"SetStringsTwice", plain,
         [](WritableColumn& w) {
             // The first batch leaves 8 bytes; the second's first Zü would make 11, so all three
             // Zü (9 bytes) go to a new chunk.
             return w.setStrings(0, chunkTexts, std::vector<int32_t>{0, 0}) &&
                    w.setStrings(2, chunkTexts, std::vector<int32_t>{1, 1, 1});
         },
         {{"abcd", "abcd"}, {"Zü", "Zü", "Zü"}}},
        // The default fills the rows skipped, chunk by chunk like any other text.
        {"DefaultFill", [] { return std::make_shared<WritableColumnStringWD>("c", 0, DefaultValue::ofText("dflt", 4)); },
         [](WritableColumn& w) { return w.setString(0, "abcdef") && w.setString(3, "xy") && w.padTo(5); },
         {{"abcdef", "dflt"}, {"dflt", "xy", "dflt"}}},
    };
}

class Chunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(Chunks, TextBeyondTheLimitStartsANewChunk) {
    const ChunkCase& c = GetParam();
    auto writer = c.make();
    // The limit must be set before anything is written, so the first text already counts against
    // it.
    writer->setChunkTextLimit(chunkLimit);
    ASSERT_TRUE(c.write(*writer)) << writer->getError();
    const auto column = finishedChunks(*writer);
    ASSERT_TRUE(column);
    // The chunk count is checked first; the whole column is printed when it is wrong.
    ASSERT_EQ(column->num_chunks(), static_cast<int>(c.expected.size())) << column->ToString();
    for (int i = 0; i < column->num_chunks(); ++i) {
        SCOPED_TRACE(i);
        expectArray(column->chunk(i), arrayOf<Str, std::string>(arrow::utf8(), c.expected[static_cast<std::size_t>(i)]));
    }
    // The writer starts afresh.
    ASSERT_TRUE(writer->setString(writer->getLastRow() + 1, "z"));
    // The one new cell forms the whole column, so the earlier chunks are gone from the writer.
    expectArray(finished(*writer), arrayOf<Str, std::string>(arrow::utf8(), {"z"}));
}

INSTANTIATE_TEST_SUITE_P(Writers, Chunks, ::testing::ValuesIn(chunkCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Chunks, ATextLongerThanAChunkIsRefusedWithArrowsMessage) {
    const std::string eleven(11, 'x');
    const std::vector<std::string> texts{"ab", eleven};
    // The refusal names the limit set above and the 11 bytes of the text.
    const char* refusal = "array cannot contain more than 10 bytes, have 11";
    WritableColumnString one("c", 0);
    one.setChunkTextLimit(chunkLimit);
    ASSERT_TRUE(one.setString(0, "ab"));
    // Even with room left after "ab", one 11-byte text can fit no chunk.
    EXPECT_FALSE(one.setString(1, eleven));
    EXPECT_EQ(one.getError(), refusal);
    WritableColumnString run("c", 0);
    run.setChunkTextLimit(chunkLimit);
    // The long text sits in the middle of the run, and the whole run is refused before any of its
    // rows.
    EXPECT_FALSE(run.setStrings(0, texts, std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(run.getError(), refusal);
    EXPECT_EQ(run.getLastRow(), -1);
    EXPECT_EQ(finished(run)->length(), 0) << "a refused run writes none of its rows";
}

TEST(Chunks, AFinishedTableReadsAcrossTheChunks) {
    ArrowTable table;
    auto writer = table.addColumn({0, 0, static_cast<int32_t>(ColumnTypeCode::String), "c"}, {});
    auto numbers = table.addColumn({0, 0, static_cast<int32_t>(ColumnTypeCode::Int), "n"}, {});
    writer->setChunkTextLimit(chunkLimit);
    const std::vector<int32_t> picks{0, 1, 3, -1, 4, 0, 1, 0};
    ASSERT_TRUE(writer->setStrings(0, chunkTexts, picks));
    ASSERT_TRUE(numbers->setInt(0, 1));
    // The table gets 9 rows, although the text column was written to row 7 and the int column only
    // to row 0.
    table.finish(9);
    const auto result = table.getTable();
    ASSERT_TRUE(result->ValidateFull().ok());
    EXPECT_EQ(result->num_rows(), 9);
    // Under the 10-byte limit the text column ends up in several chunks, so reads must cross chunk
    // boundaries.
    EXPECT_GT(result->column(0)->num_chunks(), 1);
    auto reader = testing::readerOf(result);
    for (std::size_t row = 0; row < 9; ++row) {
        const char* text = nullptr;
        const int32_t n = reader->getString(static_cast<int64_t>(row), &text);
        // Row 3's null and row 8, past the picks, both read back as empty texts.
        const std::string expected = row < picks.size() && picks[row] >= 0 ? chunkTexts[static_cast<std::size_t>(picks[row])] : "";
        // A null text pointer is read as empty, so no std::string is built from null.
        EXPECT_EQ(std::string(text ? text : "", static_cast<std::size_t>(n)), expected) << row;
    }
}

TEST(Writers, ReserveTakesRoomForRowsAndTextAtOnce) {
    RefusingPool pool;
    WritableColumnString strings("c", 0, &pool);
    // 300000 rows of 3 bytes is 900000 bytes, within 1 << 20 = 1048576, so one reservation covers
    // every later set.
    EXPECT_TRUE(strings.reserve(300000, 1 << 20));
    pool.armed = true;  // nothing more may be asked of the pool
    for (int32_t row = 0; row < 300000; ++row) ASSERT_TRUE(strings.setString(row, "abc")) << row;
    pool.armed = false;
    EXPECT_EQ(finished(strings)->length(), 300000);
}

TEST(Writers, ReserveAfterTextKeepsTheTextWrittenAndTakesRoomForTheRest) {
    RefusingPool pool;
    WritableColumnString strings("c", 0, &pool);
    // Room for 1000 rows and 1000 text bytes; the 100 sets below use 200 of those bytes.
    ASSERT_TRUE(strings.reserve(1000, 1000));
    for (int32_t row = 0; row < 100; ++row) ASSERT_TRUE(strings.setString(row, "ab")) << row;
    // More room than the buffer holds: a larger one, with the 200 bytes written carried over.
    ASSERT_TRUE(strings.reserve(1000, 200 + 900 * 5));
    // The 900 rows of 5 bytes fill the 4700 bytes exactly, so the armed pool is never asked.
    pool.armed = true;
    for (int32_t row = 100; row < 1000; ++row) ASSERT_TRUE(strings.setString(row, "cdefg")) << row;
    pool.armed = false;
    const auto column = std::static_pointer_cast<arrow::StringArray>(finished(strings));
    ASSERT_EQ(column->length(), 1000);
    // Rows 0 to 99 still read "ab", so the text carried into the larger buffer is kept.
    for (int64_t row = 0; row < 1000; ++row) EXPECT_EQ(column->GetView(row), row < 100 ? "ab" : "cdefg") << row;
}

}  // namespace
}  // namespace arrow4cxx
