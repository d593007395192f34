/*
 * Tests the ReadableColumn readers that ArrowTable::getColumn hands out, each built here through
 * readerOf from a small table. A reader walks its column's chunks forward only, so suites check
 * chunk layouts, slices, empty chunks and reads behind the cursor. Every getter is run against
 * every readable type to pin which getters answer, with what conversion, and the mismatch text
 * getError then reports. Null cells must fail silently and leave outputs as they were. Further
 * suites pin strings longer than int32_t, decimal scaling and range, and the conversion of
 * timestamps and dates to whole seconds and a struct tm.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

namespace arrow4cxx {
namespace {

using testing::arrayOf;
using testing::int32s;
using testing::readerOf;
using testing::tableOf;

// The exact texts getError returns after a getter the column's type does not support, compared
// verbatim below.
constexpr const char* notInt = "Column is not an integer column";
constexpr const char* notBool = "Column is not a bool column";
constexpr const char* notDouble = "Column is not an double column";
constexpr const char* notString = "Column is not an string column";
constexpr const char* notTime = "Column is not an timestamp column";

// ---- chunk layouts --------------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    // Called per test so each instance gets fresh arrays; every chunk is int32.
    std::function<arrow::ArrayVector()> chunks;
    std::vector<std::optional<int64_t>> expected;  // rows 0.. in order; nullopt: null cell
};

// Layouts where a row-to-chunk walk could go wrong: empty chunks at the start, middle and end,
// slices whose data begins at an offset, and a table with no chunks at all.
const LayoutCase layoutCases[] = {
    {"ThreePlusTwo", [] { return arrow::ArrayVector{int32s({10, 11, 12}), int32s({13, 14})}; },
     {10, 11, 12, 13, 14}},
    {"EmptyFirstChunk", [] { return arrow::ArrayVector{int32s({}), int32s({10, 11, 12, 13, 14})}; },
     {10, 11, 12, 13, 14}},
    {"EmptyMiddleChunk", [] { return arrow::ArrayVector{int32s({10, 11}), int32s({}), int32s({12, 13, 14})}; },
     {10, 11, 12, 13, 14}},
    {"EmptyLastChunk", [] { return arrow::ArrayVector{int32s({10, 11}), int32s({})}; }, {10, 11}},
    {"SeveralEmptyChunks", [] { return arrow::ArrayVector{int32s({}), int32s({10}), int32s({}), int32s({}), int32s({11})}; },
     {10, 11}},
    // A slice shares its parent's buffers: values and validity must be read at the slice's offset.
    {"SlicedArray", [] { return arrow::ArrayVector{int32s({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})->Slice(3, 5)}; },
     {3, 4, 5, 6, 7}},
    {"SlicedWithNulls", [] { return arrow::ArrayVector{int32s({1, std::nullopt, 3, std::nullopt, 5, 6})->Slice(1, 4)}; },
     {std::nullopt, 3, std::nullopt, 5}},
    {"SlicedChunksAfterAnother", [] { return arrow::ArrayVector{int32s({1, 2, 3})->Slice(2), int32s({4, 5, 6, 7})->Slice(1, 2)}; },
     {3, 5, 6}},
    {"NoChunks", [] { return arrow::ArrayVector{}; }, {}},
};

class ChunkLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ChunkLayout, ReadsEveryRowInOrderThenFailsForGood) {
    const LayoutCase& c = GetParam();
    auto reader = readerOf(tableOf(arrow::int32(), c.chunks()));
    ASSERT_TRUE(reader);
    // Each row is read once, in order, and must succeed exactly when its cell is not null; null
    // cells leave value at -999.
    const auto rows = static_cast<int64_t>(c.expected.size());
    for (int64_t row = 0; row < rows; ++row) {
        int64_t value = -999;
        const bool ok = reader->getInt(row, &value);
        ASSERT_EQ(ok, c.expected[row].has_value()) << "row " << row;
        EXPECT_EQ(value, c.expected[row].value_or(-999)) << "row " << row;
    }
    int64_t value = -999;
    // One past the last row fails without writing the value.
    EXPECT_FALSE(reader->getInt(rows, &value));
    // Past the last chunk the walk is over: earlier rows cannot be read any more either.
    if (rows > 0) {
        EXPECT_FALSE(reader->getInt(rows - 1, &value));
    }
    EXPECT_EQ(value, -999);
    // Running off the end is not a type mismatch, so no error text is set.
    EXPECT_EQ(reader->getError(), "");
}

INSTANTIATE_TEST_SUITE_P(Readers, ChunkLayout, ::testing::ValuesIn(layoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows 3 and 4 form the second chunk, so reading 4 then 3 succeeds; row 1 is in the first chunk,
// behind the cursor, and fails.
TEST(ChunkCursor, RowsOfTheCurrentChunkInAnyOrderButNotBehindIt) {
    auto reader = readerOf(tableOf(arrow::int32(), {int32s({10, 11, 12}), int32s({13, 14})}));
    int64_t value = 0;
    ASSERT_TRUE(reader->getInt(4, &value));
    EXPECT_EQ(value, 14);
    ASSERT_TRUE(reader->getInt(3, &value));
    EXPECT_EQ(value, 13);
    value = -1;
    EXPECT_FALSE(reader->getInt(1, &value)) << "a chunk behind the cursor is out of reach";
    // A negative row fails as well and leaves the value untouched.
    EXPECT_FALSE(reader->getInt(-1, &value));
    EXPECT_EQ(value, -1);
    ASSERT_TRUE(reader->getInt(4, &value)) << "a failed backward read leaves the cursor usable";
    EXPECT_EQ(value, 14);
}

TEST(ChunkCursor, AColumnOfAnotherTypeThanTheSchemaSaysIsNotRead) {
    // Schema and table disagree: the reader chosen from the schema must not reinterpret the data.
    auto doubles = tableOf(arrayOf<arrow::DoubleBuilder, double>(arrow::float64(), {1.5}));
    ArrowTable wrapper;
    wrapper.setTable(doubles);
    // The schema claims int64 for a column that holds doubles, so getColumn picks an integer
    // reader from the schema.
    wrapper.setSchema(arrow::schema({arrow::field("c", arrow::int64())}));
    auto reader = wrapper.getColumn(0);
    ASSERT_TRUE(reader);
    int64_t value = -1;
    // getInt refuses rather than reading the double's bits as an integer.
    EXPECT_FALSE(reader->getInt(0, &value));
    EXPECT_EQ(value, -1);
}

// ---- every getter against every column type ------------------------------------------------------

struct GetterCase {
    const char* name;
    std::function<std::shared_ptr<arrow::Array>()> array;  // one valid cell
    // A set optional means the matching getter must succeed with that value, while an empty one
    // means it must refuse with its mismatch text; the aggregate order fixes which position
    // belongs to which getter.
    std::optional<int64_t> asInt = {};
    std::optional<double> asDouble = {};
    std::optional<bool> asBool = {};
    std::optional<std::string> asString = {};
    // Shared by getTM, which returns it as a double, and getSeconds.
    std::optional<int64_t> asSeconds = {};
};

// FromString parses the digits as an unscaled value; the column type supplies the scale, so 1234
// in a scale-2 column means 12.34. ValueOrDie aborts on malformed text.
arrow::Decimal128 decimal(const char* text) {
    return arrow::Decimal128::FromString(text).ValueOrDie();
}

// Unsigned 64-bit values come back bit for bit as int64_t, so UINT64_MAX reads as -1 and 2^63 as
// INT64_MIN. Timestamps and dates answer only the time getters: 1500 ms gives 1 whole second, and
// Date32 -1 gives -86400. Decimal answers getInt with the unscaled 1234 and getDouble with 12.34;
// the Null row answers nothing.
const GetterCase getterCases[] = {
    {"Int8", [] { return arrayOf<arrow::Int8Builder, int8_t>(arrow::int8(), {-5}); }, -5},
    {"Int16", [] { return arrayOf<arrow::Int16Builder, int16_t>(arrow::int16(), {-300}); }, -300},
    {"Int32", [] { return int32s({-70000}); }, -70000},
    {"Int64", [] { return arrayOf<arrow::Int64Builder, int64_t>(arrow::int64(), {int64_t{1} << 40}); }, int64_t{1} << 40},
    {"UInt8", [] { return arrayOf<arrow::UInt8Builder, uint8_t>(arrow::uint8(), {200}); }, 200},
    {"UInt16", [] { return arrayOf<arrow::UInt16Builder, uint16_t>(arrow::uint16(), {60000}); }, 60000},
    {"UInt32", [] { return arrayOf<arrow::UInt32Builder, uint32_t>(arrow::uint32(), {4294967295u}); }, 4294967295},
    {"UInt64Max", [] { return arrayOf<arrow::UInt64Builder, uint64_t>(arrow::uint64(), {UINT64_MAX}); }, -1},
    {"UInt64TopBit", [] { return arrayOf<arrow::UInt64Builder, uint64_t>(arrow::uint64(), {uint64_t{1} << 63}); }, INT64_MIN},
    {"Float", [] { return arrayOf<arrow::FloatBuilder, float>(arrow::float32(), {1.5f}); }, {}, 1.5},
    {"Double", [] { return arrayOf<arrow::DoubleBuilder, double>(arrow::float64(), {-2.25}); }, {}, -2.25},
    {"Bool", [] { return arrayOf<arrow::BooleanBuilder, bool>(arrow::boolean(), {true}); }, {}, {}, true},
    {"String", [] { return arrayOf<arrow::StringBuilder, std::string>(arrow::utf8(), {"Zürich"}); },
     {}, {}, {}, "Zürich"},
    {"LargeString", [] { return arrayOf<arrow::LargeStringBuilder, std::string>(arrow::large_utf8(), {"東京"}); },
     {}, {}, {}, "東京"},
    {"Timestamp", [] { return arrayOf<arrow::TimestampBuilder, int64_t>(arrow::timestamp(arrow::TimeUnit::MILLI), {1500}); },
     {}, {}, {}, {}, 1},
    {"Date32", [] { return arrayOf<arrow::Date32Builder, int32_t>(arrow::date32(), {-1}); }, {}, {}, {}, {}, -86400},
    {"Date64", [] { return arrayOf<arrow::Date64Builder, int64_t>(arrow::date64(), {951782400000}); },
     {}, {}, {}, {}, 951782400},
    {"Decimal128Scale2", [] { return arrayOf<arrow::Decimal128Builder, arrow::Decimal128>(arrow::decimal128(10, 2), {decimal("12.34")}); },
     1234, 12.34},
    {"Null", [] { return std::make_shared<arrow::NullArray>(1); }},
};

class EveryGetter : public ::testing::TestWithParam<GetterCase> {
protected:
    // A fresh reader per getter, so that each error text is that getter's own.
    std::shared_ptr<ReadableColumn> reader() {
        auto r = readerOf(tableOf(GetParam().array()));
        EXPECT_TRUE(r);
        return r;
    }
};

TEST_P(EveryGetter, GivesItsValueOrRefusesWithTheMismatchText) {
    const GetterCase& c = GetParam();
    {
        auto r = reader();
        int64_t v = 77;
        // On refusal the output must keep 77, so a refusing getter may not write to it.
        EXPECT_EQ(r->getInt(0, &v), c.asInt.has_value());
        EXPECT_EQ(v, c.asInt.value_or(77));
        EXPECT_EQ(r->getError(), c.asInt ? "" : notInt);
    }
    {
        auto r = reader();
        double v = 77;
        EXPECT_EQ(r->getDouble(0, &v), c.asDouble.has_value());
        EXPECT_DOUBLE_EQ(v, c.asDouble.value_or(77));
        EXPECT_EQ(r->getError(), c.asDouble ? "" : notDouble);
    }
    {
        auto r = reader();
        bool v = false;
        EXPECT_EQ(r->getBool(0, &v), c.asBool.has_value());
        EXPECT_EQ(v, c.asBool.value_or(false));
        EXPECT_EQ(r->getError(), c.asBool ? "" : notBool);
    }
    {
        auto r = reader();
        // text starts at a known pointer so that a refusing getString can be seen to leave it.
        const char* untouched = "untouched";
        const char* text = untouched;
        const int32_t length = r->getString(0, &text);
        if (c.asString) {
            EXPECT_EQ(std::string(text, length), *c.asString);
            EXPECT_EQ(r->getError(), "");
        } else {
            EXPECT_EQ(length, 0);
            EXPECT_EQ(text, untouched);
            EXPECT_EQ(r->getError(), notString);
        }
    }
    {
        auto r = reader();
        double seconds = 77;
        // A zeroed sentinel: a time reader replaces the pointer with its own struct tm, while any
        // other reader must leave it.
        struct tm sentinel {};
        struct tm* time = &sentinel;
        EXPECT_EQ(r->getTM(0, &seconds, &time), c.asSeconds.has_value());
        // seconds arrives as a double that holds the whole-second count.
        EXPECT_EQ(seconds, c.asSeconds ? static_cast<double>(*c.asSeconds) : 77);
        if (c.asSeconds) {
            EXPECT_NE(time, &sentinel);
            EXPECT_EQ(r->getError(), "");
        } else {
            EXPECT_EQ(time, &sentinel) << "a reader that is not a time reader leaves the pointer";
            EXPECT_EQ(r->getError(), notTime);
        }
    }
    {
        auto r = reader();
        int64_t seconds = 77;
        // getSeconds gives the same whole seconds as an integer and refuses with the same
        // timestamp text.
        EXPECT_EQ(r->getSeconds(0, &seconds), c.asSeconds.has_value());
        EXPECT_EQ(seconds, c.asSeconds ? *c.asSeconds : 77);
        EXPECT_EQ(r->getError(), c.asSeconds ? "" : notTime);
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, EveryGetter, ::testing::ValuesIn(getterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadableColumn, AMismatchLeavesTheReaderUsable) {
    auto reader = readerOf(tableOf(int32s({1, 2})));
    double d = 0;
    // A double read on an int column fails but leaves the reader usable for the int read that
    // follows.
    EXPECT_FALSE(reader->getDouble(0, &d));
    int64_t v = 0;
    ASSERT_TRUE(reader->getInt(1, &v));
    EXPECT_EQ(v, 2);
    EXPECT_EQ(reader->getError(), notDouble) << "the text stays until the next mismatch";
    bool b;
    EXPECT_FALSE(reader->getBool(1, &b));
    EXPECT_EQ(reader->getError(), notBool);
}

// ---- null cells -------------------------------------------------------------------------------------

struct NullCase {
    const char* name;
    std::function<std::shared_ptr<arrow::Array>()> array;  // [value, null]
};

// Returns a factory for a two-cell array, row 0 holding value and row 1 null; type and value are
// captured by copy.
template <class Builder, class T>
std::function<std::shared_ptr<arrow::Array>()> withNull(std::shared_ptr<arrow::DataType> type, T value) {
    return [type, value] { return arrayOf<Builder, T>(type, {value, std::nullopt}); };
}

// One row per readable type, so every reader class meets a null cell.
const NullCase nullCases[] = {
    {"Int8", withNull<arrow::Int8Builder, int8_t>(arrow::int8(), 1)},
    {"Int16", withNull<arrow::Int16Builder, int16_t>(arrow::int16(), 1)},
    {"Int32", withNull<arrow::Int32Builder, int32_t>(arrow::int32(), 1)},
    {"Int64", withNull<arrow::Int64Builder, int64_t>(arrow::int64(), 1)},
    {"UInt8", withNull<arrow::UInt8Builder, uint8_t>(arrow::uint8(), 1)},
    {"UInt16", withNull<arrow::UInt16Builder, uint16_t>(arrow::uint16(), 1)},
    {"UInt32", withNull<arrow::UInt32Builder, uint32_t>(arrow::uint32(), 1)},
    {"UInt64", withNull<arrow::UInt64Builder, uint64_t>(arrow::uint64(), 1)},
    {"Float", withNull<arrow::FloatBuilder, float>(arrow::float32(), 1)},
    {"Double", withNull<arrow::DoubleBuilder, double>(arrow::float64(), 1)},
    {"Bool", withNull<arrow::BooleanBuilder, bool>(arrow::boolean(), true)},
    {"String", withNull<arrow::StringBuilder, std::string>(arrow::utf8(), "x")},
    {"LargeString", withNull<arrow::LargeStringBuilder, std::string>(arrow::large_utf8(), "x")},
    {"Timestamp", withNull<arrow::TimestampBuilder, int64_t>(arrow::timestamp(arrow::TimeUnit::SECOND), 1)},
    {"Date32", withNull<arrow::Date32Builder, int32_t>(arrow::date32(), 1)},
    {"Date64", withNull<arrow::Date64Builder, int64_t>(arrow::date64(), 1)},
    {"Decimal128", withNull<arrow::Decimal128Builder, arrow::Decimal128>(arrow::decimal128(10, 2), arrow::Decimal128(1))},
};

class NullCell : public ::testing::TestWithParam<NullCase> {};

// Row 1 is null; the getter that the type supports must fail quietly and leave its output.
TEST_P(NullCell, FailsWithoutTextAndLeavesTheOutput) {
    auto array = GetParam().array();
    auto reader = readerOf(tableOf(array));
    ASSERT_TRUE(reader);
    // The classification of the array's type picks the one getter that this type's reader
    // supports.
    const ColumnClass code = classifyColumnType(*array->type());
    int64_t i = 77;
    double d = 77;
    bool b = false;
    const char* untouched = "untouched";
    const char* text = untouched;
    double seconds = 77;
    struct tm* time = nullptr;
    // Only the supported getter is called; a mismatched one would also fail, but with error text,
    // which the last check forbids.
    switch (static_cast<ColumnKind>(code.kind)) {
        case ColumnKind::Integer: EXPECT_FALSE(reader->getInt(1, &i)); break;
        case ColumnKind::Double: EXPECT_FALSE(reader->getDouble(1, &d)); break;
        case ColumnKind::Bool: EXPECT_FALSE(reader->getBool(1, &b)); break;
        case ColumnKind::String: EXPECT_EQ(reader->getString(1, &text), 0); break;
        case ColumnKind::DateTime:
            EXPECT_FALSE(reader->getTM(1, &seconds, &time));
            EXPECT_NE(time, nullptr) << "a time reader always hands out its struct tm";
            EXPECT_FALSE(reader->getSeconds(1, &i));
            break;
        case ColumnKind::Unsupported: FAIL();
    }
    // Decimal128 answers getInt as well as getDouble, so both must refuse its null cell.
    if (code.typeCode == static_cast<int32_t>(ColumnTypeCode::Decimal128)) {
        EXPECT_FALSE(reader->getInt(1, &i));
    }
    EXPECT_EQ(i, 77);
    EXPECT_EQ(d, 77);
    EXPECT_FALSE(b);
    EXPECT_EQ(text, untouched);
    EXPECT_EQ(seconds, 77);
    // A null cell is a quiet failure: unlike a mismatch, it sets no error text.
    EXPECT_EQ(reader->getError(), "");
}

INSTANTIATE_TEST_SUITE_P(Readers, NullCell, ::testing::ValuesIn(nullCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StringReader, AnEmptyTextStoresThePointerANullOneDoesNot) {
    for (auto type : {arrow::utf8(), arrow::large_utf8()}) {
        // Both string widths must behave alike.
        std::shared_ptr<arrow::Array> array =
            type->id() == arrow::Type::STRING
                ? arrayOf<arrow::StringBuilder, std::string>(type, {"", std::nullopt, "abc"})
                : arrayOf<arrow::LargeStringBuilder, std::string>(type, {"", std::nullopt, "abc"});
        auto reader = readerOf(tableOf(array));
        const char* text = nullptr;
        EXPECT_EQ(reader->getString(0, &text), 0) << type->ToString();
        // An empty but valid cell still sets a non-null pointer, so a caller can tell it from a
        // null cell, which also returns 0.
        EXPECT_NE(text, nullptr) << type->ToString();
        const char* untouched = "untouched";
        text = untouched;
        EXPECT_EQ(reader->getString(1, &text), 0) << type->ToString();
        EXPECT_EQ(text, untouched) << type->ToString();
        ASSERT_EQ(reader->getString(2, &text), 3) << type->ToString();
        EXPECT_EQ(std::string_view(text, 3), "abc");
    }
}

// A large string whose row 0 holds `bytes` bytes that are never touched (the buffer is only
// allocated, so that it costs no memory) and whose row 1 holds "abc".
std::shared_ptr<arrow::Table> largeFirstCell(int64_t bytes) {
    // bytes + 3 holds the oversized first cell followed by the three bytes of row 1.
    auto data = arrow::AllocateBuffer(bytes + 3).ValueOrDie();
    std::memcpy(data->mutable_data() + bytes, "abc", 3);
    // Large-string offsets are int64_t: row 0 spans [0, bytes) and row 1 spans [bytes, bytes + 3).
    auto offsets = arrow::Buffer::FromVector(std::vector<int64_t>{0, bytes, bytes + 3});
    return tableOf(std::make_shared<arrow::LargeStringArray>(2, std::move(offsets),
                                                             std::shared_ptr<arrow::Buffer>(std::move(data))));
}

TEST(StringReader, ATextLongerThanAnInt32CountsIsRefusedNeverCut) {
    // INT32_MAX bytes is the longest text returned; from 2^31 bytes on, getString returns -1 with
    // an error. The 2^32 + 7 case would read as 7 if the length were cut to 32 bits.
    const struct {
        int64_t bytes;
        int32_t length;  // -1: refused
    } cases[] = {{INT32_MAX, INT32_MAX}, {int64_t{1} << 31, -1}, {(int64_t{1} << 31) + 100, -1}, {(int64_t{1} << 32) + 7, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto table = largeFirstCell(c.bytes);
        auto reader = readerOf(table);
        const char* text = nullptr;
        EXPECT_EQ(reader->getString(0, &text), c.length);
        // Even for a refused text, the pointer is set to the cell's first byte, which here is the
        // start of the data buffer.
        EXPECT_EQ(text, reinterpret_cast<const char*>(table->column(0)->chunk(0)->data()->buffers[2]->data()));
        EXPECT_EQ(reader->getError(), c.length < 0 ? "The text is " + std::to_string(c.bytes) +
                                                         " bytes long; at most 2147483647 can be read"
                                                   : "");
        // A refused cell does not stop the reader: row 1 still reads.
        ASSERT_EQ(reader->getString(1, &text), 3);
        EXPECT_EQ(std::string_view(text, 3), "abc");
    }
}

TEST(StringReader, HandsOutAViewIntoTheColumnThatOutlivesTheWrapper) {
    const std::string longText(1000, 'x');
    auto table = tableOf(arrayOf<arrow::StringBuilder, std::string>(arrow::utf8(), {longText}));
    auto reader = readerOf(table);  // the wrapper is gone already
    table.reset();                   // and so is the caller's reference to the table
    const char* text = nullptr;
    ASSERT_EQ(reader->getString(0, &text), 1000);
    // The reader keeps the column's buffers alive, so the text stays readable after the wrapper
    // and the table pointer are released.
    EXPECT_EQ(std::string_view(text, 1000), longText);
}

// ---- decimals -------------------------------------------------------------------------------------------

struct DecimalCase {
    const char* name;
    int32_t precision, scale;
    // The unscaled integer as decimal digits; the column's scale gives its value.
    const char* unscaled;
    std::optional<int64_t> asInt;  // nullopt: does not fit 64 bits
    // The expected getDouble result, unscaled times 10^-scale: for example 7 with scale -2 gives
    // 700.
    double asDouble;
};

// Int64Max and Int64Min are the edges at which getInt still succeeds, and one past either edge
// fails; getDouble succeeds for every row.
const DecimalCase decimalCases[] = {
    {"PositiveScale", 10, 2, "1234", 1234, 12.34},
    {"PositiveScaleNegativeValue", 10, 2, "-1234", -1234, -12.34},
    {"ZeroScale", 38, 0, "42", 42, 42.0},
    {"NegativeScale", 10, -2, "7", 7, 700.0},
    {"BeyondInt64", 38, 0, "100000000000000000000", std::nullopt, 1e20},
    {"Int64Max", 38, 0, "9223372036854775807", INT64_MAX, 9223372036854775807.0},
    {"Int64Min", 38, 0, "-9223372036854775808", INT64_MIN, -9223372036854775808.0},
    {"JustAboveInt64Max", 38, 0, "9223372036854775808", std::nullopt, 9223372036854775808.0},
    {"JustBelowInt64Min", 38, 0, "-9223372036854775809", std::nullopt, -9223372036854775809.0},
};

class Decimal128Reader : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(Decimal128Reader, IntIsTheUnscaledValueDoubleAppliesTheScale) {
    const DecimalCase& c = GetParam();
    auto type = arrow::decimal128(c.precision, c.scale);
    auto table = tableOf(arrayOf<arrow::Decimal128Builder, arrow::Decimal128>(type, {decimal(c.unscaled)}));
    auto reader = readerOf(table);
    int64_t i = 77;
    // getInt returns the unscaled value, or fails without writing when it does not fit int64_t.
    EXPECT_EQ(reader->getInt(0, &i), c.asInt.has_value());
    EXPECT_EQ(i, c.asInt.value_or(77));
    double d = 0;
    ASSERT_TRUE(reader->getDouble(0, &d));
    EXPECT_DOUBLE_EQ(d, c.asDouble);
    EXPECT_EQ(reader->getError(), "");
}

INSTANTIATE_TEST_SUITE_P(Readers, Decimal128Reader, ::testing::ValuesIn(decimalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- time conversions -------------------------------------------------------------------------------------

struct TimeCase {
    const char* name;
    std::function<std::shared_ptr<arrow::Array>()> array;  // one cell
    // Expected whole seconds since 1970, rounded toward negative infinity.
    int64_t seconds;
    // Broken-down UTC fields in the adapter's convention: full year and month from 1, while the
    // weekday counts from Sunday as in struct tm (1970-01-01 gives 4) and the day of year counts
    // from 0.
    int year, month, day, hour, minute, second, wday, yday;
};

template <class Builder, class T>
std::function<std::shared_ptr<arrow::Array>()> cell(std::shared_ptr<arrow::DataType> type, T value) {
    return [type, value] { return arrayOf<Builder, T>(type, {value}); };
}

// The zone defaults to empty, which gives a zone-less timestamp type.
auto timestamp(arrow::TimeUnit::type unit, int64_t count, const char* zone = "") {
    return cell<arrow::TimestampBuilder, int64_t>(arrow::timestamp(unit, zone), count);
}

// Pins flooring of negative sub-second counts in every unit, years before 1900 and 1970, leap
// days, the year 9999, an ignored zone, and both date types. For example, -2208988800 seconds is
// 1900-01-01, so one nanosecond earlier floors to -2208988801, 1899-12-31 23:59:59. Year1600 falls
// on day 60 because 31 + 29 days precede March 1 in a leap year.
const TimeCase timeCases[] = {
    {"Milli1500", timestamp(arrow::TimeUnit::MILLI, 1500), 1, 1970, 1, 1, 0, 0, 1, 4, 0},
    // A fraction of a second before 1970 lies in the second before it, not in the one toward 1970.
    {"MilliMinus500", timestamp(arrow::TimeUnit::MILLI, -500), -1, 1969, 12, 31, 23, 59, 59, 3, 364},
    {"MilliMinus1500", timestamp(arrow::TimeUnit::MILLI, -1500), -2, 1969, 12, 31, 23, 59, 58, 3, 364},
    {"MilliMinus1000", timestamp(arrow::TimeUnit::MILLI, -1000), -1, 1969, 12, 31, 23, 59, 59, 3, 364},
    {"MicroMinus1", timestamp(arrow::TimeUnit::MICRO, -1), -1, 1969, 12, 31, 23, 59, 59, 3, 364},
    {"NanoMinus1", timestamp(arrow::TimeUnit::NANO, -1), -1, 1969, 12, 31, 23, 59, 59, 3, 364},
    {"NanoBeforeMidnight1900", timestamp(arrow::TimeUnit::NANO, -2208988800000000001), -2208988801, 1899, 12, 31, 23,
     59, 59, 0, 364},
    {"SecondMinus1", timestamp(arrow::TimeUnit::SECOND, -1), -1, 1969, 12, 31, 23, 59, 59, 3, 364},
    {"Second", timestamp(arrow::TimeUnit::SECOND, 1700000000), 1700000000, 2023, 11, 14, 22, 13, 20, 2, 317},
    {"Nano", timestamp(arrow::TimeUnit::NANO, 1700000000123456789), 1700000000, 2023, 11, 14, 22, 13, 20, 2, 317},
    {"ZoneIgnoredCountsAreUtc", timestamp(arrow::TimeUnit::SECOND, 1700000000, "Europe/Berlin"), 1700000000,
     2023, 11, 14, 22, 13, 20, 2, 317},
    {"LastDayOfLeapYear", timestamp(arrow::TimeUnit::SECOND, 1735603200), 1735603200, 2024, 12, 31, 0, 0, 0, 2, 365},
    {"Year1600", timestamp(arrow::TimeUnit::SECOND, -11670912000), -11670912000, 1600, 3, 1, 0, 0, 0, 3, 60},
    {"Year9999", timestamp(arrow::TimeUnit::SECOND, 253402300799), 253402300799, 9999, 12, 31, 23, 59, 59, 5, 364},
    {"Date32Minus1", cell<arrow::Date32Builder, int32_t>(arrow::date32(), -1), -86400, 1969, 12, 31, 0, 0, 0, 3, 364},
    {"Date32NewYear2024", cell<arrow::Date32Builder, int32_t>(arrow::date32(), 19723), 1704067200, 2024, 1, 1, 0, 0, 0, 1, 0},
    {"Date64LeapDay", cell<arrow::Date64Builder, int64_t>(arrow::date64(), 951782400000), 951782400, 2000, 2, 29, 0, 0, 0, 2, 59},
    {"Date64WithTimeOfDay", cell<arrow::Date64Builder, int64_t>(arrow::date64(), 951827696789), 951827696, 2000, 2, 29, 12, 34, 56, 2, 59},
    {"Date64Minus1500", cell<arrow::Date64Builder, int64_t>(arrow::date64(), -1500), -2, 1969, 12, 31, 23, 59, 58, 3, 364},
    {"Date64Minus1", cell<arrow::Date64Builder, int64_t>(arrow::date64(), -1), -1, 1969, 12, 31, 23, 59, 59, 3, 364},
};

class TimeReader : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeReader, GivesWholeSecondsAndTheBrokenDownTimeWithMonthFromOneAndFullYear) {
    const TimeCase& c = GetParam();
    auto reader = readerOf(tableOf(c.array()));
    double seconds = 0;
    struct tm* t = nullptr;
    ASSERT_TRUE(reader->getTM(0, &seconds, &t));
    ASSERT_NE(t, nullptr);
    // getTM hands out the seconds as a double, and getSeconds hands out the same value as an
    // integer.
    EXPECT_EQ(seconds, static_cast<double>(c.seconds));
    int64_t wholeSeconds = 0;
    ASSERT_TRUE(reader->getSeconds(0, &wholeSeconds));
    EXPECT_EQ(wholeSeconds, c.seconds);
    EXPECT_EQ(t->tm_year, c.year);
    EXPECT_EQ(t->tm_mon, c.month);
    EXPECT_EQ(t->tm_mday, c.day);
    EXPECT_EQ(t->tm_hour, c.hour);
    EXPECT_EQ(t->tm_min, c.minute);
    EXPECT_EQ(t->tm_sec, c.second);
    EXPECT_EQ(t->tm_wday, c.wday);
    EXPECT_EQ(t->tm_yday, c.yday);
    // No daylight-saving flag is ever set, the zoned case included.
    EXPECT_EQ(t->tm_isdst, 0);
}

INSTANTIATE_TEST_SUITE_P(Readers, TimeReader, ::testing::ValuesIn(timeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimeReader, HandsOutItsOwnStructTmOverwrittenByEachRead) {
    // Three rows: a leap day, a null, and 2024-01-01.
    auto reader = readerOf(tableOf(
        arrayOf<arrow::Date64Builder, int64_t>(arrow::date64(), {951782400000, std::nullopt, 1704067200000})));
    double seconds = 0;
    struct tm* first = nullptr;
    ASSERT_TRUE(reader->getTM(0, &seconds, &first));
    EXPECT_EQ(first->tm_mday, 29);
    struct tm* second = nullptr;
    // A null cell fails yet still hands out the reader's struct tm, changing neither it nor
    // seconds.
    EXPECT_FALSE(reader->getTM(1, &seconds, &second));
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->tm_mday, 29) << "a null cell leaves the time as it was";
    EXPECT_EQ(seconds, 951782400);
    ASSERT_TRUE(reader->getTM(2, &seconds, &second));
    // The same struct is reused and overwritten by the next successful read.
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->tm_year, 2024);
    EXPECT_EQ(first->tm_mon, 1);
    EXPECT_EQ(first->tm_mday, 1);
}

TEST(TimeReader, AYearBeyondTheStructTmFails) {
    // INT64_MAX and INT64_MIN seconds give years that tm_year cannot hold, so getTM fails without
    // writing seconds; row 2 shows the reader still works afterwards.
    auto reader = readerOf(tableOf(arrayOf<arrow::TimestampBuilder, int64_t>(
        arrow::timestamp(arrow::TimeUnit::SECOND), {INT64_MAX, INT64_MIN, 0})));
    double seconds = 77;
    struct tm* t = nullptr;
    EXPECT_FALSE(reader->getTM(0, &seconds, &t));
    EXPECT_FALSE(reader->getTM(1, &seconds, &t));
    EXPECT_EQ(seconds, 77);
    ASSERT_TRUE(reader->getTM(2, &seconds, &t));
    EXPECT_EQ(t->tm_year, 1970);
}

// The calendar arithmetic against the C library's own UTC conversion, over ±3000 years.
TEST(SecondsToTM, AgreesWithGmtimeOverAWideSweep) {
    // 3000 years of 366 days each bounds the sweep to at least ±3000 years around 1970.
    constexpr int64_t span = 3000LL * 366 * 86400;
    // The stride adds the low byte of t, so successive probes fall at varying times of day instead
    // of repeating one pattern.
    for (int64_t t = -span; t <= span; t += 7777777 + (t & 0xFF)) {
        struct tm expected {};
        const time_t tt = t;
        // gmtime_r is the POSIX reference, with years from 1900 and months from 0, so secondsToTM
        // must fill struct tm in that convention, unlike what getTM hands out.
        ASSERT_NE(gmtime_r(&tt, &expected), nullptr);
        struct tm got {};
        ASSERT_TRUE(secondsToTM(t, &got));
        ASSERT_EQ(std::tie(got.tm_year, got.tm_mon, got.tm_mday, got.tm_hour, got.tm_min, got.tm_sec,
                           got.tm_wday, got.tm_yday),
                  std::tie(expected.tm_year, expected.tm_mon, expected.tm_mday, expected.tm_hour,
                           expected.tm_min, expected.tm_sec, expected.tm_wday, expected.tm_yday))
            << "t = " << t;
    }
}

}  // namespace
}  // namespace arrow4cxx
