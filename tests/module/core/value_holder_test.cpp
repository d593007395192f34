/*
 * Checks VelmoValueHolder through its public fields. It covers how the constructor sets capacity,
 * storage kind and text buffer, what resetForRead restores, and what convert writes into the
 * converted record for kinds 1, 2 and 4. Tests set storage, value and text directly to build a
 * state, then call convert, which overwrites converted and returns a pointer to it. first8Bytes
 * reads a record raw to show zeroing and sign extension.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "VelmoValueHolder.h"

using velmopy::VelmoValueHolder;

namespace {
// Copies the record's first 8 bytes, the width of its double, so bytes beyond intValue are seen
// too.
std::int64_t first8Bytes(const velmopy::VelmoValueRecord& record) {
    std::int64_t v;
    std::memcpy(&v, &record, sizeof v);
    return v;
}

// A holder with text storage made to hold a number of storage kind 1 (double) or 2 (int).
void holdNumber(VelmoValueHolder& holder, int storage, double doubleValue, int intValue) {
    // Only storage and the value change. The text buffer from construction stays, ready for a
    // conversion to text.
    holder.storage = storage;
    if (storage == 1) holder.value.doubleValue = doubleValue;
    else holder.value.intValue = intValue;
}

// Takes exactly length characters from the converted record, so no terminator is relied on.
std::wstring convertedText(const VelmoValueHolder& holder) {
    return {holder.converted.stringValue.text, static_cast<std::size_t>(holder.converted.stringValue.length)};
}
}  // namespace

TEST(ValueHolder, ConstructionClampsCapacityAndGivesTextStorageOnlyForStrings) {
    struct Case {
        int storage, requested;
        int capacity, heldStorage;
        bool hasText;
    };
    // Capacity is raised to 1024 and capped at 0x100000 for every kind, with 5000 kept as is. Only
    // kind 4 gets a text buffer, and kind 3 is held as 2.
    const Case cases[] = {
        {4, 0, 1024, 4, true},           {4, 1000, 1024, 4, true},         {4, 5000, 5000, 4, true},
        {4, 2000000, 0x100000, 4, true}, {1, 0, 1024, 1, false},           {1, 2000000, 0x100000, 1, false},
        {2, 1024, 1024, 2, false},       {3, 1024, 1024, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "storage " << c.storage << ", requested " << c.requested);
        VelmoValueHolder holder(c.storage, c.requested, 3);
        EXPECT_EQ(holder.capacity, c.capacity);
        EXPECT_EQ(holder.storage, c.heldStorage);
        EXPECT_EQ(holder.dimension, 3);
        for (int t : holder.tuple) EXPECT_EQ(t, 0);
        if (c.hasText) {
            ASSERT_NE(holder.text, nullptr);
            EXPECT_EQ(holder.textBuffer.size(), static_cast<std::size_t>(c.capacity));
            EXPECT_EQ(holder.value.stringValue.text, holder.text);
            // A fresh text record offers the whole buffer, its length being the capacity.
            EXPECT_EQ(holder.value.stringValue.length, c.capacity);
        } else {
            EXPECT_EQ(holder.text, nullptr);
            EXPECT_TRUE(holder.textBuffer.empty());
            // A numeric record starts zeroed.
            EXPECT_EQ(first8Bytes(holder.value), 0);
        }
    }
}

TEST(ValueHolder, ResetForReadPreparesTheRecordForTheEngine) {
    VelmoValueHolder text(4, 1024, 0);
    text.text[0] = L'x';
    // Spoils the record: resetForRead must restore the pointer and the full length and clear the
    // first character.
    text.value.stringValue = {7, nullptr};
    text.resetForRead();
    EXPECT_EQ(text.value.stringValue.text, text.text);
    EXPECT_EQ(text.value.stringValue.length, 1024);
    EXPECT_EQ(text.text[0], L'\0');

    VelmoValueHolder number(1, 1024, 0);
    number.value.doubleValue = 2.5;
    number.resetForRead();
    // A numeric record is zeroed in all 8 bytes, not left at 2.5.
    EXPECT_EQ(first8Bytes(number.value), 0);
}

// Holders are made for text (kind 4) and then set to their identifier's storage kind, so every
// conversion to text has text storage to write into.
TEST(ValueHolder, ConvertsNumbersToEachOther) {
    struct Case {
        int storage;
        double doubleValue;
        int intValue;
        double toDouble;
        std::int64_t toInteger;
    };
    // Double to integer rounds halves away from zero: 2.5 gives 3, -2.5 gives -3 and -0.5 gives
    // -1, while 2.4 gives 2. INT_MAX converts to double exactly.
    const Case cases[] = {
        {2, 0, -5, -5.0, -5},
        {2, 0, 2147483647, 2147483647.0, 2147483647},
        {1, 2.5, 0, 2.5, 3},
        {1, -2.5, 0, -2.5, -3},
        {1, 2.4, 0, 2.4, 2},
        {1, -0.5, 0, -0.5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "storage " << c.storage << ": " << c.doubleValue << " / " << c.intValue);
        VelmoValueHolder holder(4, 1024, 0);
        holdNumber(holder, c.storage, c.doubleValue, c.intValue);
        EXPECT_EQ(holder.convert(1)->doubleValue, c.toDouble);
        EXPECT_EQ(first8Bytes(*holder.convert(2)), c.toInteger);  // sign-extended into 8 bytes
        // convert(2) was the last call, so converted still holds its int result.
        EXPECT_EQ(holder.converted.intValue, static_cast<int>(c.toInteger));
    }
}

TEST(ValueHolder, ConvertsNumbersToText) {
    struct Case {
        int storage;
        double doubleValue;
        int intValue;
        std::wstring text;
    };
    // Integers print plainly. Doubles print as printf's %g does, to six significant digits:
    // 1234567 becomes 1.23457e+06, and -0 keeps its sign.
    const Case cases[] = {
        {2, 0, -5, L"-5"},       {2, 0, 0, L"0"},         {2, 0, -2147483647 - 1, L"-2147483648"},
        {1, 0.1, 0, L"0.1"},     {1, 1e20, 0, L"1e+20"},  {1, 1234567.0, 0, L"1.23457e+06"},
        {1, -0.0, 0, L"-0"},     {1, INFINITY, 0, L"inf"}, {1, 3.0, 0, L"3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "storage " << c.storage << ": " << c.doubleValue << " / " << c.intValue);
        VelmoValueHolder holder(4, 1024, 0);
        holdNumber(holder, c.storage, c.doubleValue, c.intValue);
        const auto* converted = holder.convert(4);
        EXPECT_EQ(converted->stringValue.text, holder.text);
        EXPECT_EQ(converted->stringValue.length, static_cast<int>(c.text.size()));  // no terminator counted
        EXPECT_EQ(convertedText(holder), c.text);
        // The terminator is still written, one past the counted length.
        EXPECT_EQ(holder.text[c.text.size()], L'\0');
    }
}

TEST(ValueHolder, ConvertsTextToNumbersAndKeepsTextAsItIs) {
    VelmoValueHolder holder(4, 1024, 0);
    std::wcscpy(holder.text, L"42");
    // Length 3 counts the terminator of 42. convert(4) below hands it back unchanged, so
    // text-to-text does not remeasure.
    holder.value.stringValue = {3, holder.text};
    EXPECT_EQ(holder.convert(1)->doubleValue, 42.0);
    EXPECT_EQ(first8Bytes(*holder.convert(2)), 42);
    const auto* same = holder.convert(4);
    EXPECT_EQ(same->stringValue.text, holder.text);
    EXPECT_EQ(same->stringValue.length, 3);

    // The record is not updated for -7, yet the conversion reads the new text from the buffer.
    std::wcscpy(holder.text, L"-7");
    EXPECT_EQ(first8Bytes(*holder.convert(2)), -7);  // sign-extended
}

TEST(ValueHolder, FailedTextConversionKeepsThePreviousResult) {
    VelmoValueHolder holder(4, 1024, 0);
    std::wcscpy(holder.text, L"1.5");
    EXPECT_EQ(holder.convert(1)->doubleValue, 1.5);
    std::wcscpy(holder.text, L"abc");
    // Both refusals leave converted alone: it still holds 1.5 from the first call.
    EXPECT_THROW(holder.convert(1), std::runtime_error);
    EXPECT_THROW(holder.convert(2), std::runtime_error);
    EXPECT_EQ(holder.converted.doubleValue, 1.5);
}
