// The buffered reader and writer against the stand-in engine: batch sizes and end of data,
// text slots, the pooled transfer buffers, write batches and their flushes, the element caches,
// the calendar tests, and the limits that keep the transfer buffer from being overrun.

#include <algorithm>
#include <cctype>
#include <cwchar>
#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BindingFixture.h"
#include "EngineText.h"
#include "TextConversions.h"
#include "VelmoException.h"
#include "VelmoIOHandler.h"
#include "WideDimensionEngine.h"
#include "stderr_capture.h"

namespace binding_test {
namespace {

using Handler = velmopy::VelmoIOHandler<1024, 1024>;
using velmopy::ReadResult;
using velmopy::TransferBuffer;

// Builds each handler through checkedName with "test" as its context, passing the requested
// capacity and the fixed arguments true and 0 through. A shared pointer lets a test end a handler
// early with reset(), which runs its destructor and with it any pending flush and the return of
// its block.
std::shared_ptr<Handler> handler(const std::wstring& name, int capacity = 1024) {
    return std::make_shared<Handler>(velmopy::checkedName(name, "test"), capacity, true, 0);
}

// Zero-initialised record with only the integer field set, used for integer parameters and set
// memberships alike.
VelmoValueRecord integer(int v) {
    VelmoValueRecord r{};
    r.intValue = v;
    return r;
}

// Zero-initialised record with only the double field set, for numeric parameters such as Big,
// Demand and Rate.
VelmoValueRecord number(double v) {
    VelmoValueRecord r{};
    r.doubleValue = v;
    return r;
}

// Turns a case label into a parameterised test name, which GoogleTest allows to hold only letters,
// digits and underscores: every other character becomes '_', so "16384 keeps 64 rows" gives
// "16384_keeps_64_rows". The cast to unsigned char keeps isalnum defined for bytes above 127.
std::string testName(const char* what) {
    std::string name = what;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// A string parameter over 1000 elements, for text batches.
constexpr const char* kWordsModel = R"({"roots": [{"name": "M", "type": "section", "children": [
    {"name": "I", "type": "set", "elements": {"prefix": "i", "from": 1, "to": 1000, "width": 4}},
    {"name": "i", "type": "index", "set": "I"},
    {"name": "Words", "type": "string_parameter", "index": ["i"]}]}]})";

class HandlerTest : public BindingTest {
protected:
    // Loads the Words model and fills its parameter with the given number of rows. The ASSERT
    // macros return from this helper only, so a failure here stops the fill but not the calling
    // test.
    void loadWords(long long rows) {
        ASSERT_EQ(control().load_model_json(kWordsModel), 1) << control().last_error();
        ASSERT_EQ(control().fill("Words", rows), 1) << control().last_error();
    }

    // Rows asked and delivered by each VelmoValueNextMultiW call since startLog.
    static std::vector<std::pair<int, int>> readCalls() {
        // Each logged bulk-read call gives its asked and delivered counts, in call order. With
        // 2500 rows and 1024-row batches that reads {1024,1024}, {1024,1024}, {1024,452},
        // {1024,0}.
        std::vector<std::pair<int, int>> calls;
        for (const StandinCall& c : log("VelmoValueNextMultiW")) calls.emplace_back(c.count, c.delivered);
        return calls;
    }

    // Elements of the sample's sets I and J: i0001 ... i1000, j0001 ... j1000.
    static int iElement(int k) { return element(L"I", numbered(L'i', k)); }
    static int jElement(int k) { return element(L"J", numbered(L'j', k)); }
    // Writes the prefix and k padded to four digits, so numbered(L'j', 7) gives L"j0007"; the
    // 16-character buffer has room well beyond the four digits the sets use.
    static std::wstring numbered(wchar_t prefix, int k) {
        wchar_t name[16];
        std::swprintf(name, 16, L"%lc%04d", prefix, k);
        return name;
    }

    // The text as the engine holds it, however long.
    static std::wstring wholeText(const std::wstring& name, int element) {
        // Reads the text straight from the engine through readEngineText, starting from a
        // 1024-character buffer and retrieving by the given handle and element, so the check does
        // not pass through the handler under test.
        Handle h(name);
        std::wstring buffer;
        return std::wstring(velmopy::readEngineText(buffer, 1024, true, [&](VelmoStringRecord* record) {
                                return engine().VelmoValueRetrieve(h, &element, record);
                            }).text);
    }

    static int readAll(Handler& h) {
        int rows = 0;
        while (h.readNext(h.record) == ReadResult::Row) ++rows;
        return rows;
    }
};

// ---------------------------------------------------------------- reading

class ReadBatches : public HandlerTest, public ::testing::WithParamInterface<int> {};

// Runs once for each way the engine ends the data. The 2500 rows fill two 1024-row batches and
// leave 2500 - 2048 = 452 for the third. A fourth call that delivers nothing marks the end, and
// each row's value is its position plus 0.5.
TEST_P(ReadBatches, ReadsFullBatchesThenTheRestThenTheEnd) {
    ASSERT_EQ(control().set_end_style(GetParam()), 1);
    ASSERT_EQ(control().fill("Big", 2500), 1);
    auto big = handler(L"Big");
    startLog();
    int rows = 0;
    while (big->readNext(big->record) == ReadResult::Row) {
        EXPECT_EQ(big->record.value.doubleValue, rows + 0.5) << "row " << rows;
        if (rows == 1000) {  // the odometer has turned once: (i0002, j0001)
            EXPECT_EQ(big->record.tuple[0], iElement(2));
            EXPECT_EQ(big->record.tuple[1], jElement(1));
        }
        ++rows;
    }
    EXPECT_EQ(rows, 2500);
    const std::vector<std::pair<int, int>> expected{{1024, 1024}, {1024, 1024}, {1024, 452}, {1024, 0}};
    EXPECT_EQ(readCalls(), expected);
    EXPECT_EQ(big->readNext(big->record), ReadResult::EndOfData);  // over for good, without asking again
    EXPECT_EQ(readCalls().size(), 4u);
    EXPECT_EQ(big->lastErrorText, L"");
}

// Parameter 0 makes the engine end the data by failing with code 145, parameter 1 by delivering
// zero rows; the lambda names the two instances after that.
INSTANTIATE_TEST_SUITE_P(EndStyles, ReadBatches, ::testing::Values(0, 1), [](const auto& info) {
    return std::string(info.param == 0 ? "FailureWithCode145" : "ZeroRows");
});

// Reads the whole identifier row by row on one handler to get the reference, then on a second
// handler mixes one readNext with readRows, and checks that the two agree row for row.
TEST_F(HandlerTest, RowsReadInPlaceAreTheRowsReadOneByOne) {
    ASSERT_EQ(control().fill("Big", 2500), 1);
    auto byRow = handler(L"Big");
    std::vector<int> expectedTuples;
    std::vector<double> expectedValues;
    while (byRow->readNext(byRow->record) == ReadResult::Row) {
        expectedTuples.insert(expectedTuples.end(), byRow->record.tuple, byRow->record.tuple + 2);
        expectedValues.push_back(byRow->record.value.doubleValue);
    }
    auto inPlace = handler(L"Big");
    // The first row one by one, the rest in place: both kinds of read share the batches.
    ASSERT_EQ(inPlace->readNext(inPlace->record), ReadResult::Row);
    // Seeds the in-place collection with the single row that readNext gave, so the rows from
    // readRows must carry on right after it.
    std::vector<int> tuples(inPlace->record.tuple, inPlace->record.tuple + 2);
    std::vector<double> values{inPlace->record.value.doubleValue};
    const int* t = nullptr;
    const velmopy::VelmoValueRecord* v = nullptr;
    int count = 0;
    std::vector<int> counts;
    ReadResult result;
    while ((result = inPlace->readRows(t, v, count)) == ReadResult::Row) {
        counts.push_back(count);
        // Big has two index positions, so each row's tuple is two ints and a block of count rows
        // holds 2 * count of them.
        tuples.insert(tuples.end(), t, t + 2 * count);
        for (int k = 0; k < count; ++k) values.push_back(v[k].doubleValue);
    }
    EXPECT_EQ(result, ReadResult::EndOfData);
    // At the end readRows also reports zero rows in count, not just EndOfData.
    EXPECT_EQ(count, 0);
    // The first readRows gives the 1023 rows left in the first 1024-row batch after the single
    // readNext, then a full 1024, then the last 452.
    EXPECT_EQ(counts, (std::vector<int>{1023, 1024, 452}));
    EXPECT_EQ(tuples, expectedTuples);
    EXPECT_EQ(values, expectedValues);
}

// The second bulk read is made to fail with code 499, so the first readRows still delivers a full
// batch of 1024 and the second reports Failed with the engine's text.
TEST_F(HandlerTest, RowsInPlaceReportAFailureAndAreRefusedForTextsAndScalars) {
    ASSERT_EQ(control().fill("Big", 2500), 1);
    auto big = handler(L"Big");
    ASSERT_EQ(control().inject_failure("VelmoValueNextMultiW", 2, 499, "disk gone"), 1);
    const int* t = nullptr;
    const velmopy::VelmoValueRecord* v = nullptr;
    int count = 0;
    EXPECT_EQ(big->readRows(t, v, count), ReadResult::Row);
    EXPECT_EQ(count, 1024);
    EXPECT_EQ(big->readRows(t, v, count), ReadResult::Failed);
    EXPECT_EQ(big->lastErrorText, L"disk gone");
    // Label, a text, and Rate, a scalar, cannot hand out rows in place: readRows refuses them at
    // once and leaves count at 0.
    for (const wchar_t* name : {L"Label", L"Rate"}) {
        auto other = handler(name);
        EXPECT_EQ(other->readRows(t, v, count), ReadResult::Failed) << name;
        EXPECT_EQ(count, 0);
    }
}

// One code injected into the second bulk read, with the result and error text the handler must
// report for it.
struct ReadFailureCase {
    const char* what;
    int code;
    ReadResult expected;
    std::wstring text;
};
// Lets GoogleTest print a case by its label rather than as raw bytes.
void PrintTo(const ReadFailureCase& c, std::ostream* out) { *out << c.what; }

class ReadFailure : public HandlerTest, public ::testing::WithParamInterface<ReadFailureCase> {};

// Only the first batch arrives before the injected failure, so 1024 rows are read whatever the
// code. What follows depends on the code alone, and a further read gives the same result. The code
// is kept in lastErrorCode even when it counts as end of data, and in that case the text stays
// empty.
TEST_P(ReadFailure, TellsEndOfDataFromAnEngineFailure) {
    const ReadFailureCase& c = GetParam();
    ASSERT_EQ(control().fill("Big", 2500), 1);
    auto big = handler(L"Big");
    ASSERT_EQ(control().inject_failure("VelmoValueNextMultiW", 2, c.code, "disk gone"), 1);
    int rows = 0;
    ReadResult result;
    while ((result = big->readNext(big->record)) == ReadResult::Row) ++rows;
    EXPECT_EQ(rows, 1024);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(big->readNext(big->record), c.expected);
    EXPECT_EQ(big->lastErrorCode, c.code);
    EXPECT_EQ(big->lastErrorText, c.text);
}

// 499 counts as an engine failure, while 124 (no value) and 145 (end of data) both end the data
// quietly.
INSTANTIATE_TEST_SUITE_P(
    Codes, ReadFailure,
    ::testing::Values(ReadFailureCase{"engine failure", 499, ReadResult::Failed, L"disk gone"},
                      ReadFailureCase{"no value", 124, ReadResult::EndOfData, L""},
                      ReadFailureCase{"end of data", 145, ReadResult::EndOfData, L""}),
    [](const auto& info) { return testName(info.param.what); });

// Texts of any length arrive whole; the rows of the next batches get room for the longest met,
// so that a column of short texts never takes more than short slots.
TEST_F(HandlerTest, TextsAreReadWholeSixtyFourRowsAtATime) {
    // 150 rows give bulk reads of 64, 64 and 22 rows and a closing empty one. The first batch has
    // 256 characters of room per row, too little for any of the four long texts, so each is
    // fetched again by its own retrieve. Later batches get 16384 per row, enough for the
    // 5000-character text at row 100, which therefore needs no extra retrieve.
    loadWords(150);
    const std::wstring texts[] = {std::wstring(2000, L'x'), std::wstring(1024, L'y'), std::wstring(1023, L'z'),
                                  std::wstring(70'000, L'w')};
    for (int k = 0; k < 4; ++k) assignText(L"Words", {iElement(k + 1)}, texts[k]);
    assignText(L"Words", {iElement(100)}, std::wstring(5000, L'q'));
    auto words = handler(L"Words");
    startLog();
    for (const std::wstring& expected : texts) {
        ASSERT_EQ(words->readNext(words->record), ReadResult::Row);
        EXPECT_EQ(std::wstring(words->record.text), expected);
        // The length counts the terminator: a 2000-character text reports 2001.
        EXPECT_EQ(words->record.value.stringValue.length, static_cast<int>(expected.size()) + 1);
        // The record's string value points into the record's own text storage.
        EXPECT_EQ(words->record.value.stringValue.text, words->record.text);
    }
    ASSERT_EQ(words->readNext(words->record), ReadResult::Row);
    EXPECT_EQ(std::wstring(words->record.text), L"v4");
    // Two characters plus the terminator.
    EXPECT_EQ(words->record.value.stringValue.length, 3);
    // Five rows were read before this loop, so the count starts at 5 and the row holding the
    // 5000-character text is the hundredth.
    int rows = 5;
    while (words->readNext(words->record) == ReadResult::Row)
        if (++rows == 100) {
            EXPECT_EQ(std::wstring(words->record.text), std::wstring(5000, L'q'));
        }
    EXPECT_EQ(rows, 150);
    const std::vector<std::pair<int, int>> expected{{64, 64}, {64, 64}, {64, 22}, {64, 0}};
    EXPECT_EQ(readCalls(), expected);
    std::vector<int> slots;
    for (const StandinCall& c : log("VelmoValueNextMultiW")) slots.push_back(c.text_length);
    EXPECT_EQ(slots, (std::vector<int>{256, 16384, 16384, 16384})) << "room follows the texts met, up to a limit";
    EXPECT_EQ(log("VelmoValueRetrieveW").size(), 4u) << "the texts longer than their row's room, read again";
}

TEST_F(HandlerTest, HolderGrowsForALongTextAndAFailedSecondReadIsReported) {
    loadWords(3);
    assignText(L"Words", {iElement(1)}, std::wstring(3000, L'x'));
    auto words = handler(L"Words");
    // A holder of 1024 characters is too small for the 3000-character text, so the handler must
    // retrieve that text on its own. The first such retrieve is made to fail, and the handler must
    // report the failure rather than give a cut text.
    velmopy::VelmoValueHolder small(velmoifc_2_21::Storage::String, 1024, 1);
    ASSERT_EQ(control().inject_failure("VelmoValueRetrieveW", 1, 0, "disk gone"), 1);
    EXPECT_EQ(words->readNext(small), ReadResult::Failed);
    EXPECT_EQ(words->lastErrorText, L"disk gone");
    // A new handler reads into the same holder: this time the retrieve succeeds, the holder grows
    // to fit the text and its terminator (3001 characters), and the next row reads normally
    // afterwards.
    auto again = handler(L"Words");
    ASSERT_EQ(again->readNext(small), ReadResult::Row);
    EXPECT_EQ(std::wstring(small.text), std::wstring(3000, L'x'));
    EXPECT_GE(small.capacity, 3001);
    ASSERT_EQ(again->readNext(small), ReadResult::Row);
    EXPECT_EQ(std::wstring(small.text), L"v1");
}

TEST_F(HandlerTest, ScalarTextIsReadWhole) {
    const std::wstring longText(1'500'000, L'n');  // beyond the largest capacity too
    // An empty element list, since LongText has no index.
    assignText(L"LongText", {}, longText);
    auto h = handler(L"LongText");
    ASSERT_EQ(h->readNext(h->record), ReadResult::Row);
    EXPECT_EQ(std::wstring(h->record.text), longText);
}

// One capacity requested for one identifier, with the capacity, write limit and rows per bulk read
// expected after clamping.
struct CapacityCase {
    const char* what;
    const wchar_t* identifier;
    int requested;
    int capacity;
    int writeLimit;
    int readBatch;
};
void PrintTo(const CapacityCase& c, std::ostream* out) { *out << c.what; }

class Capacity : public HandlerTest, public ::testing::WithParamInterface<CapacityCase> {};

// The clamped capacity sizes both the handler's record and its read batches. For texts, rows per
// batch times characters per row must fit the block's text room: 64 × 16384 and 32 × 32768 both
// come to 1,048,576, and the largest capacity leaves room for a single row. For numbers the check
// uses a bound that no batch can reach.
TEST_P(Capacity, IsClampedAndSizesTheBatches) {
    const CapacityCase& c = GetParam();
    loadWords(150);
    auto h = handler(c.identifier, c.requested);
    EXPECT_EQ(h->capacity, c.capacity);
    EXPECT_EQ(h->writeLimit, c.writeLimit);
    EXPECT_EQ(h->maxReadBatch, c.readBatch);
    // Only a text identifier's record takes the clamped capacity; any other record keeps 1024.
    EXPECT_EQ(h->record.capacity, h->isString ? c.capacity : 1024);
    EXPECT_LE(static_cast<long long>(h->maxReadBatch) * h->capacity, h->isString ? TransferBuffer::kTextCharacters : 1LL << 40);
    startLog();
    ASSERT_EQ(h->readNext(h->record), ReadResult::Row);
    // The first bulk read asks for exactly the expected batch size.
    EXPECT_EQ(readCalls().at(0).first, c.readBatch);
}

// 0 and 1000 are raised to the smallest capacity, 1024, and 2,000,000 is lowered to 1,048,576. The
// index i, a number identifier, keeps the capacity as asked, but its batches stay at 1024 rows.
INSTANTIATE_TEST_SUITE_P(
    Requests, Capacity,
    ::testing::Values(CapacityCase{"nothing requested", L"Words", 0, 1024, 1024, 64},
                      CapacityCase{"below the smallest", L"Words", 1000, 1024, 1024, 64},
                      CapacityCase{"16384 keeps 64 rows", L"Words", 16384, 16384, 1024, 64},
                      CapacityCase{"32768 reads 32 rows", L"Words", 32768, 32768, 1024, 32},
                      CapacityCase{"beyond the largest", L"Words", 2'000'000, 1'048'576, 1024, 1},
                      CapacityCase{"numbers ignore it", L"i", 32768, 32768, 1024, 1024}),
    [](const auto& info) { return testName(info.param.what); });

// Expected value of a scalar: the switch in the test checks storage 1 in the double field, 2 in
// the integer field and 4 as text.
struct ScalarCase {
    const wchar_t* identifier;
    int storage;
    double number;
    std::wstring text;
};
void PrintTo(const ScalarCase& c, std::ostream* out) { *out << velmopy::lossyUtf8(c.identifier); }

class Scalar : public HandlerTest, public ::testing::WithParamInterface<ScalarCase> {};

// Each scalar gives a single row and then EndOfData, without taking a transfer block.
TEST_P(Scalar, GivesExactlyOneRow) {
    const ScalarCase& c = GetParam();
    auto h = handler(c.identifier);
    ASSERT_EQ(h->readNext(h->record), ReadResult::Row);
    EXPECT_EQ(h->buffer, nullptr) << "a scalar never batches, so it takes no block";
    switch (c.storage) {
        case 1: EXPECT_EQ(h->record.value.doubleValue, c.number); break;
        case 2: EXPECT_EQ(h->record.value.intValue, static_cast<int>(c.number)); break;
        case 4: EXPECT_EQ(std::wstring(h->record.text), c.text); break;
    }
    EXPECT_EQ(h->readNext(h->record), ReadResult::EndOfData);
}

INSTANTIATE_TEST_SUITE_P(Identifiers, Scalar,
                         ::testing::Values(ScalarCase{L"Rate", 1, 0.25, L""}, ScalarCase{L"Count", 2, 7, L""},
                                           ScalarCase{L"Title", 4, 0, L"abc"},
                                           ScalarCase{L"Note", 4, 0, L""}),  // no value: the reset value
                         [](const auto& info) { return velmopy::lossyUtf8(info.param.identifier); });

// Only "no value" (124) gives a scalar's reset value; every other refusal is a failure.
TEST_F(HandlerTest, ScalarWhoseRetrieveFailsReportsTheFailure) {
    // With an empty injected message, code 0 leaves the handler's own text, which names the
    // function. 124 turns the refusal into the scalar's reset value of 0.0. 145, which ends
    // batched reads quietly, is a failure for a scalar.
    const struct {
        int code;
        ReadResult result;
        const wchar_t* text;
    } cases[] = {{0, ReadResult::Failed, L"injected failure in VelmoValueRetrieveW"},
                 {124, ReadResult::Row, L""},
                 {145, ReadResult::Failed, L"no value to read"}};
    for (const auto& c : cases) {
        // A fresh handler for each case, so a result from the last case cannot be reused.
        auto rate = handler(L"Rate");
        ASSERT_EQ(control().inject_failure("VelmoValueRetrieveW", 1, c.code, ""), 1);
        EXPECT_EQ(rate->readNext(rate->record), c.result) << c.code;
        EXPECT_EQ(rate->lastErrorText, c.text) << c.code;
        if (c.result == ReadResult::Row) {
            EXPECT_EQ(rate->record.value.doubleValue, 0.0);
        }
    }
}

// ---------------------------------------------------------------- transfer buffers

TEST_F(HandlerTest, PoolHandsBlocksBackLastInFirstOut) {
    // Handlers take their block at the first batch. Releasing b and then a leaves a's block on top
    // of the free list, so the next two handlers get a's block first and b's second.
    TransferBuffer* first;
    TransferBuffer* second;
    {
        auto a = handler(L"Big");
        auto b = handler(L"Demand");
        EXPECT_EQ(a->buffer, nullptr) << "taken at the first batch, not before";
        a->readNext(a->record);
        b->readNext(b->record);
        first = a->buffer;
        second = b->buffer;
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first, second);
        b.reset();
        a.reset();  // returned last, handed out first
    }
    auto c = handler(L"Big");
    auto d = handler(L"Demand");
    c->readNext(c->record);
    d->readNext(d->record);
    EXPECT_EQ(c->buffer, first);
    EXPECT_EQ(d->buffer, second);
}

TEST_F(HandlerTest, NewBlockIsAllZeros) {
    std::vector<TransferBuffer*> taken;
    while (velmopy::transferBufferPool::freeBlocks() > 0) taken.push_back(velmopy::transferBufferPool::acquire());
    TransferBuffer* fresh = velmopy::transferBufferPool::acquire();
    const auto* bytes = reinterpret_cast<const unsigned char*>(fresh);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(TransferBuffer), [](unsigned char b) { return b == 0; }));
    velmopy::transferBufferPool::release(fresh);
    for (TransferBuffer* block : taken) velmopy::transferBufferPool::release(block);
}

// Ten rows are queued without auto flush, then the handler goes out of scope. Its destructor must
// hand the ten rows over in one bulk assignment and only then give its block back: the next
// handler to take a block gets that same one.
TEST_F(HandlerTest, DestroyingHandsPendingRowsOverBeforeTheBlockGoesBack) {
    const int i1 = iElement(1);
    TransferBuffer* block;
    {
        auto big = handler(L"Big");
        for (int r = 0; r < 10; ++r) {
            const int tuple[] = {i1, jElement(r + 1)};
            const VelmoValueRecord v = number(r);
            ASSERT_TRUE(big->write(tuple, &v, false));
        }
        block = big->buffer;
        // Started inside the scope, so the log holds only what the destructor does.
        startLog();
    }
    EXPECT_EQ(log("VelmoValueAssignMultiW").at(0).count, 10);
    EXPECT_EQ(card(L"Big"), 10);
    auto demand = handler(L"Demand");
    demand->readNext(demand->record);
    EXPECT_EQ(demand->buffer, block);
}

// ---------------------------------------------------------------- writing

TEST_F(HandlerTest, FullBatchIsHandedOverAtItsLastRowAndAnEmptyFlushCallsNothing) {
    // 1024 rows: the first 1000 on i0001 with j0001 to j1000, the last 24 on i0002 from j0001 up.
    // With auto flush on, nothing reaches the engine until the 1024th row fills the batch, which
    // is then handed over at once and leaves nothing pending.
    auto big = handler(L"Big");
    // Indexed from 1, so j[k] is the element of set J numbered k.
    std::vector<int> j(1001);
    for (int k = 1; k <= 1000; ++k) j[k] = jElement(k);
    const int i1 = iElement(1), i2 = iElement(2);
    startLog();
    for (int r = 0; r < 1024; ++r) {
        // r % 1000 + 1 runs from 1 to 1000 and then starts again at 1, so r = 1000 gives (i0002,
        // j0001).
        const int tuple[] = {r < 1000 ? i1 : i2, j[r % 1000 + 1]};
        const VelmoValueRecord v = number(r);
        EXPECT_TRUE(big->write(tuple, &v, true));
        EXPECT_EQ(log("VelmoValueAssignMultiW").size(), r < 1023 ? 0u : 1u) << "row " << r;
    }
    EXPECT_EQ(log("VelmoValueAssignMultiW").at(0).count, 1024);
    EXPECT_EQ(big->pendingTotal, 0);
    startLog();
    // The batch went out with its last row, so this flush finds nothing to send and calls no
    // engine function at all.
    EXPECT_TRUE(big->flush());
    EXPECT_EQ(control().log_size(), 0);
    EXPECT_EQ(card(L"Big"), 1024);
}

// Without auto flush the batch stops at 1024 rows: the 1025th write is refused and queues nothing.
// After a flush the batch is empty and takes rows again.
TEST_F(HandlerTest, FullBatchWithoutAutoFlushRefusesTheNextRow) {
    auto demand = handler(L"Demand");
    const int tuple[] = {element(L"Cities", L"Paris")};
    const VelmoValueRecord v = number(1.5);
    for (int r = 0; r < 1024; ++r) ASSERT_TRUE(demand->write(tuple, &v, false));
    EXPECT_FALSE(demand->write(tuple, &v, false));
    EXPECT_EQ(demand->pendingValues, 1024);
    EXPECT_EQ(demand->lastErrorText, L"the write batch is full");
    EXPECT_TRUE(demand->flush());
    EXPECT_TRUE(demand->write(tuple, &v, false));
    EXPECT_TRUE(demand->flush());
}

// Creating Rome through elementFromName queues it as an element to add, and writing 0 for Berlin
// queues a value row. One flush must send the addition first and the assignment after it.
TEST_F(HandlerTest, FlushAddsElementsBeforeAssigningValues) {
    auto cities = handler(L"Cities");
    std::wstring rome = L"Rome";
    const int romeElement = cities->elementFromName(rome, false);
    ASSERT_NE(romeElement, 0);
    EXPECT_EQ(cities->pendingElements, 1);
    const int berlin[] = {element(L"Cities", L"Berlin")};
    // The value 0 takes Berlin out of the set, so with Rome in the count stays at three.
    const VelmoValueRecord out = integer(0);
    ASSERT_TRUE(cities->write(berlin, &out, false));
    EXPECT_EQ(cities->pendingValues, 1);
    startLog();
    EXPECT_TRUE(cities->flush());
    EXPECT_EQ(logFunctions(), (std::vector<std::string>{"VelmoSetAddElementRecursiveMulti", "VelmoValueAssignMultiW"}));
    cities.reset();
    EXPECT_EQ(card(L"Cities"), 3);  // Amsterdam, Paris, Rome
    EXPECT_EQ(element(L"Cities", L"Rome"), romeElement);
}

// A failed flush drops its rows, so nothing stays pending afterwards. The text is the engine's
// message alone, and lastErrorCode reads 499.
TEST_F(HandlerTest, FailedAssignmentIsReportedByFlush) {
    auto demand = handler(L"Demand");
    const int tuple[] = {element(L"Cities", L"Paris")};
    const VelmoValueRecord v = number(1.5);
    ASSERT_TRUE(demand->write(tuple, &v, false));
    ASSERT_EQ(control().inject_failure("VelmoValueAssignMultiW", 1, 0, "no room"), 1);
    EXPECT_FALSE(demand->flush());
    EXPECT_EQ(demand->lastErrorText, L"no room") << "the engine's words alone: callers name the identifier";
    EXPECT_EQ(demand->lastErrorCode, 499);
    EXPECT_EQ(demand->pendingTotal, 0);
}

// Rows 0 to 999 write 2 for Amsterdam (value rows), rows 1000 to 1023 write 1 for Paris (element
// rows), and the rest are value rows again, all with auto flush, while the first element addition
// is made to fail. After every row the counts must stay within the write limit and add up, so a
// failed addition can never let the queued rows outgrow the block.
TEST_F(HandlerTest, FailedElementAdditionNeverLetsTheBatchOutgrowItsBlock) {
    auto cities = handler(L"Cities");
    const int amsterdam[] = {element(L"Cities", L"Amsterdam")};
    const int paris[] = {element(L"Cities", L"Paris")};
    const VelmoValueRecord member = integer(2);  // a value row: membership by a value other than 1
    const VelmoValueRecord one = integer(1);     // an element row
    ASSERT_EQ(control().inject_failure("VelmoSetAddElementRecursiveMulti", 1, 0, ""), 1);
    startLog();
    bool refused = false;
    for (int r = 0; r < 3000; ++r) {
        const bool elementRow = r >= 1000 && r < 1024;
        refused |= !cities->write(elementRow ? paris : amsterdam, elementRow ? &one : &member, true);
        ASSERT_LE(cities->pendingValues, cities->writeLimit) << "row " << r;
        ASSERT_LE(cities->pendingElements, cities->writeLimit) << "row " << r;
        ASSERT_EQ(cities->pendingTotal, cities->pendingElements + cities->pendingValues) << "row " << r;
        // By the 1024th row the batch is full, the flush's element addition has failed and a write
        // has been refused, yet the 1000 value rows are still queued.
        if (r == 1023) {
            EXPECT_TRUE(refused);
            EXPECT_EQ(cities->lastErrorText, L"injected failure in VelmoSetAddElementRecursiveMulti");
            EXPECT_EQ(cities->pendingValues, 1000);  // kept for the next flush
        }
    }
    EXPECT_TRUE(cities->flush());
    // Every bulk assignment, the automatic ones included, stays within one batch of 1024 rows.
    for (const StandinCall& c : log("VelmoValueAssignMultiW")) EXPECT_LE(c.count, 1024);
}

// Only the creation call fails, so elementFromName returns 0 with the engine's text and queues
// nothing.
TEST_F(HandlerTest, FailedElementCreationReturnsNoElementAndQueuesNothing) {
    auto cities = handler(L"Cities");
    // Call 1 looks the exact name up (mode 0), call 2 creates it.
    ASSERT_EQ(control().inject_failure("VelmoSetElementNumberW", 2, 0, "set locked"), 1);
    std::wstring rome = L"Rome";
    EXPECT_EQ(cities->elementFromName(rome, false), 0);
    EXPECT_EQ(cities->lastErrorText, L"set locked");
    EXPECT_EQ(cities->pendingTotal, 0);
    // Set again because elementFromName may clean the string it is given in place.
    rome = L"Rome";
    EXPECT_NE(cities->elementFromName(rome, false), 0);  // a 0 in the cache is asked again
}

TEST_F(HandlerTest, TextsAreWrittenWholeOneAfterAnother) {
    // Words starts with no rows, so every text written here is new.
    loadWords(0);
    auto words = handler(L"Words");
    // Short texts, texts of 2000 and 70,000 characters, a non-ASCII text and an empty one: each
    // must come back whole after a single flush.
    const std::wstring texts[] = {L"first", std::wstring(2000, L'y'), L"日本", L"", std::wstring(70'000, L'z')};
    for (int r = 0; r < 5; ++r) {
        const int tuple[] = {iElement(r + 1)};
        std::wstring copy = texts[r] + L"\0tail";  // the length counts past the terminator: it ends there
        VelmoValueRecord v{};
        v.stringValue = {static_cast<int>(copy.size()), copy.data()};
        ASSERT_TRUE(words->write(tuple, &v, false));
    }
    ASSERT_TRUE(words->flush());
    // Each text is read back directly from the engine.
    for (int r = 0; r < 5; ++r) EXPECT_EQ(wholeText(L"Words", iElement(r + 1)), texts[r]) << "row " << r;
}

// Two 400,000-character texts fit in one batch, but a third would take it to 1,200,000 characters,
// past the block's text room, so without auto flush it is refused. With auto flush the first two
// go out together and the third starts a new batch. The 1,500,000-character text is longer than
// any batch: it makes the pending third go out first and is then sent by itself at the flush,
// three bulk assignments in all.
TEST_F(HandlerTest, TextBatchEndsAtAMegacharacterUnlessOneTextIsLonger) {
    loadWords(0);
    auto words = handler(L"Words");
    std::wstring large(400'000, L'a');
    // A designated initialiser sets only the string field, which points into large; large lives to
    // the end of the test, past the last flush.
    const VelmoValueRecord v{.stringValue = {static_cast<int>(large.size()), large.data()}};
    for (int r = 1; r <= 2; ++r) {
        const int tuple[] = {iElement(r)};
        ASSERT_TRUE(words->write(tuple, &v, false));
    }
    const int third[] = {iElement(3)};
    EXPECT_FALSE(words->write(third, &v, false));
    EXPECT_EQ(words->lastErrorText, L"the write batch is full");
    startLog();
    EXPECT_TRUE(words->write(third, &v, true));  // hands the first two over first
    ASSERT_EQ(log("VelmoValueAssignMultiW").size(), 1u);
    EXPECT_EQ(log("VelmoValueAssignMultiW")[0].count, 2);
    std::wstring huge(1'500'000, L'h');
    const VelmoValueRecord alone{.stringValue = {static_cast<int>(huge.size()), huge.data()}};
    const int fourth[] = {iElement(4)};
    EXPECT_TRUE(words->write(fourth, &alone, true));
    ASSERT_TRUE(words->flush());
    EXPECT_EQ(log("VelmoValueAssignMultiW").size(), 3u);
    EXPECT_EQ(wholeText(L"Words", iElement(3)), large);
    EXPECT_EQ(wholeText(L"Words", iElement(4)), huge);
}

// Texts given as UTF-8 arrive whole, each widened once into its batch. Their bytes bound their
// characters: a batch ends when the next text's bytes would pass its room, a text that fills the
// room exactly still joins it, and a longer one goes alone. A text the engine could not take as
// it stands is refused and queues nothing.
TEST_F(HandlerTest, TextsGivenAsUtf8ArriveWholeInBatchesBoundedByTheirBytes) {
    // The rows go out in four bulk assignments of 3, 1, 1 and 2 rows. The first three fill one
    // batch, "next" goes out alone when the 1,500,000-byte text arrives, that text is sent by
    // itself, and the two-byte letters share the last batch with "last", which the final flush
    // sends.
    loadWords(0);
    auto words = handler(L"Words");
    // The block's text room, in characters.
    constexpr std::size_t room = TransferBuffer::kTextCharacters;
    const std::string multiByte = "Stra\u00dfe \u65e5\u672c \U0001D11E";  // 11 characters in 19 bytes
    // 600,000 two-byte letters: 1,200,000 bytes but only 600,000 characters.
    std::string twoByteLetters;
    for (int k = 0; k < 600'000; ++k) twoByteLetters += "\u00e9";  // more bytes than a batch's room
    // "first" takes 5 characters and a terminator, and the 11-character text takes 12, so a filler
    // of room − 19 characters plus its own terminator fills what is left exactly.
    const std::string texts[] = {
        "first",
        multiByte,
        std::string(room - (6 + 12) - 1, 'f'),  // the room the two before leave, less its terminator
        "next",
        std::string(1'500'000, 'h'),
        twoByteLetters,
        "last",
    };
    startLog();
    for (int r = 0; r < 7; ++r) {
        const int tuple[] = {iElement(r + 1)};
        ASSERT_TRUE(words->writeUtf8(tuple, texts[r], true)) << "row " << r;
    }
    // Kept so that each refused text below can be shown to queue nothing.
    const int pending = words->pendingValues;
    // One text with an embedded NUL byte and one that ends partway through a two-byte UTF-8
    // sequence: both must be refused with the same text.
    for (const std::string& faulty : {std::string("a\0b", 3), std::string("cut \xC3")}) {
        const int tuple[] = {iElement(8)};
        EXPECT_FALSE(words->writeUtf8(tuple, faulty, true));
        EXPECT_EQ(words->lastErrorText, L"the text is not UTF-8, holds a NUL character or is longer than the engine takes");
        EXPECT_EQ(words->pendingValues, pending) << "nothing queued";
    }
    ASSERT_TRUE(words->flush());
    std::vector<int> batches;
    for (const StandinCall& c : log("VelmoValueAssignMultiW")) batches.push_back(c.count);
    EXPECT_EQ(batches, (std::vector<int>{3, 1, 1, 2}));
    // Each row must read back as its UTF-8 text widened.
    for (int r = 0; r < 7; ++r) EXPECT_EQ(wholeText(L"Words", iElement(r + 1)), velmopy::fromUtf8(texts[r])) << "row " << r;
    EXPECT_EQ(card(L"Words"), 7);
}

// A scalar text is assigned straight away by one single-value call, even at over 1,500,000
// characters, with no batch involved.
TEST_F(HandlerTest, ScalarTextGivenAsUtf8IsAssignedAtOnce) {
    const std::string text = "Stra\u00dfe " + std::string(1'500'000, 'n');
    auto title = handler(L"Title");
    startLog();
    EXPECT_TRUE(title->writeUtf8(nullptr, text, false));
    EXPECT_EQ(logFunctions(), std::vector<std::string>{"VelmoValueAssignW"});
    auto reader = handler(L"Title");
    ASSERT_EQ(reader->readNext(reader->record), ReadResult::Row);
    EXPECT_EQ(std::wstring(reader->record.text), velmopy::fromUtf8(text));
}

// Ten handlers each take a block. Big has no rows here, so each first read ends at once, yet it
// still takes a block. Once all ten are gone, the free list holds exactly kKeptBlocks blocks.
TEST_F(HandlerTest, PoolKeepsOnlyAFewBlocks) {
    {
        std::vector<std::shared_ptr<Handler>> many;
        for (int k = 0; k < 10; ++k) {
            many.push_back(handler(L"Big"));
            ASSERT_EQ(many.back()->readNext(many.back()->record), ReadResult::EndOfData);
            ASSERT_NE(many.back()->buffer, nullptr);
        }
    }
    EXPECT_EQ(velmopy::transferBufferPool::freeBlocks(), velmopy::transferBufferPool::kKeptBlocks);
}

// Writing a scalar calls the single-value assignment at once, so a failure shows in write's own
// result and text, with no flush needed.
TEST_F(HandlerTest, ScalarIsAssignedAtOnce) {
    auto rate = handler(L"Rate");
    const VelmoValueRecord v = number(0.75);
    startLog();
    EXPECT_TRUE(rate->write(nullptr, &v, false));
    EXPECT_EQ(logFunctions(), std::vector<std::string>{"VelmoValueAssignW"});
    ASSERT_EQ(control().inject_failure("VelmoValueAssignW", 1, 0, "frozen"), 1);
    EXPECT_FALSE(rate->write(nullptr, &v, false));
    EXPECT_EQ(rate->lastErrorText, L"frozen");
}

// The destructor's flush fails. The destructor must not throw but writes one line to standard
// error naming the identifier, whereas after an explicit flush lastErrorText holds the engine's
// words alone.
TEST_F(HandlerTest, DestructorSwallowsAFailedFlushAndSaysSo) {
    auto demand = handler(L"Demand");
    const int tuple[] = {element(L"Cities", L"Paris")};
    const VelmoValueRecord v = number(1.5);
    ASSERT_TRUE(demand->write(tuple, &v, false));
    ASSERT_EQ(control().inject_failure("VelmoValueAssignMultiW", 1, 0, "no room"), 1);
    ::testing::internal::CaptureStderr();
    demand.reset();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error writing pending values of 'Demand': no room\n");
}

// ---------------------------------------------------------------- elements and names

struct CleanCase {
    // A raw name and what cleanElementName must make of it.
    const char* what;
    std::wstring given;
    std::wstring expected;
};
void PrintTo(const CleanCase& c, std::ostream* out) { *out << c.what; }

// A plain parameterised test with no fixture, since cleaning a name needs no engine.
class CleanName : public ::testing::TestWithParam<CleanCase> {};

// cleanElementName changes the string in place.
TEST_P(CleanName, TrimsCutsAndBlanksControls) {
    std::wstring name = GetParam().given;
    velmopy::cleanElementName(name);
    EXPECT_EQ(name, GetParam().expected);
}

// The ends lose blanks, tabs, line ends, form feeds, vertical tabs and byte order marks. Inside
// the name, tabs and other control characters become blanks, while blanks and byte order marks
// stay. Names are cut to 255 characters only after trimming, so two leading blanks do not cost two
// characters of the name.
INSTANTIATE_TEST_SUITE_P(
    Names, CleanName,
    ::testing::Values(CleanCase{"plain", L"Berlin", L"Berlin"},
                      CleanCase{"blanks and a tab", L"  Berlin\t", L"Berlin"},
                      CleanCase{"line ends form feed vertical tab", L"\r\n\f\vBerlin\v\f\n\r", L"Berlin"},
                      CleanCase{"byte order marks", L"\uFEFFBerlin\uFEFF", L"Berlin"},
                      CleanCase{"inner blank kept", L" New York ", L"New York"},
                      CleanCase{"inner tab becomes blank", L"New\tYork", L"New York"},
                      CleanCase{"inner control becomes blank", L"a\x01" L"b\x1f" L"c", L"a b c"},
                      CleanCase{"inner byte order mark kept", L"a\uFEFFb", L"a\uFEFFb"},
                      CleanCase{"300 characters keep 255", std::wstring(300, L'n'), std::wstring(255, L'n')},
                      CleanCase{"cut after trimming", L"  " + std::wstring(300, L'n'), std::wstring(255, L'n')},
                      CleanCase{"all blanks", L" \t\uFEFF\r\n ", L""},
                      CleanCase{"non-ASCII kept", L" é日本 ", L"é日本"}),
    [](const auto& info) { return testName(info.param.what); });

// A name with blanks around it is first looked up exactly and then cleaned, and the cleaned name
// is written back into the caller's string. The answer is cached under the text as given, so
// asking again with the same uncleaned text makes no engine call.
TEST_F(HandlerTest, ElementIsLookedUpTrimmedAndCachedUnderTheGivenText) {
    auto cities = handler(L"Cities");
    const int berlin = element(L"Cities", L"Berlin");
    std::wstring given = L"  Berlin\t";
    startLog();
    EXPECT_EQ(cities->elementFromName(given, true), berlin);
    EXPECT_EQ(given, L"Berlin");
    ASSERT_EQ(log("VelmoSetNameToElementW").size(), 2u);  // the exact name first, then the cleaned one
    EXPECT_STREQ(log("VelmoSetNameToElementW")[0].text, "  Berlin\t");
    EXPECT_STREQ(log("VelmoSetNameToElementW")[1].text, "Berlin");
    startLog();
    given = L"  Berlin\t";
    EXPECT_EQ(cities->elementFromName(given, true), berlin);
    EXPECT_EQ(control().log_size(), 0);
}

// The first look-up and the first name query may call the engine, but repeating them must not, and
// Paris is queued for the set only once.
TEST_F(HandlerTest, CacheHitsMakeNoEngineCall) {
    auto cities = handler(L"Cities");
    const int paris = element(L"Cities", L"Paris");
    startLog();
    std::wstring name = L"Paris";
    EXPECT_EQ(cities->elementFromName(name, false), paris);
    EXPECT_EQ(cities->elementName(paris), "Paris");
    const int callsAfterFirstUse = control().log_size();
    EXPECT_EQ(cities->elementFromName(name, false), paris);
    EXPECT_EQ(cities->elementName(paris), "Paris");
    EXPECT_EQ(cities->pendingElements, 1);  // queued once, for the set's membership
    EXPECT_EQ(control().log_size(), callsAfterFirstUse);
}

// Demand is a parameter, not a set, so it gives no name and no element. Element 0 has no name, and
// an empty name finds no element. None of these asks the engine.
TEST_F(HandlerTest, ElementNamesOnlyForSetsAndRealElements) {
    auto demand = handler(L"Demand");
    auto cities = handler(L"Cities");
    const int paris = element(L"Cities", L"Paris");
    startLog();
    EXPECT_EQ(demand->elementName(paris), "");
    EXPECT_EQ(cities->elementName(0), "");
    std::wstring name = L"Paris";
    EXPECT_EQ(demand->elementFromName(name, false), 0);
    name.clear();
    EXPECT_EQ(cities->elementFromName(name, false), 0);
    EXPECT_EQ(control().log_size(), 0);
}

// Hubs is a subset of Cities. A look-up alone finds no Rome and creates none. When it may create,
// the handler first looks the exact name up (mode 0), then creates it (mode 1) and queues it for
// the subset, and destroying the handler flushes the addition.
TEST_F(HandlerTest, MissingElementIsCreatedUnlessOnlyLookedUp) {
    auto hubs = handler(L"Hubs");
    std::wstring rome = L"Rome";
    EXPECT_EQ(hubs->elementFromName(rome, true), 0);
    EXPECT_EQ(element(L"Cities", L"Rome"), 0);
    startLog();
    rome = L"Rome";
    const int created = hubs->elementFromName(rome, false);
    EXPECT_NE(created, 0);
    ASSERT_EQ(log("VelmoSetElementNumberW").size(), 2u);
    EXPECT_EQ(log("VelmoSetElementNumberW")[0].flags, 0);  // mode 0: the exact name looked up
    EXPECT_EQ(log("VelmoSetElementNumberW")[1].flags, 1);  // mode 1: create
    EXPECT_EQ(hubs->pendingElements, 1);
    hubs.reset();
    EXPECT_EQ(card(L"Hubs"), 3);  // added to the subset and, recursively, kept in Cities
}

// A refused look-up means a missing element only when the engine's error, read, says so: any
// other failure, an error that cannot be read among them, is left for the caller and not cached.
// `unreadAt` is the engine's last-error read that fails (0: none), counted from the first look-up.
TEST_F(HandlerTest, OnlyTheEnginesUnknownElementErrorMeansMissing) {
    // Each case injects one failure into one call, may also make reading the engine's last error
    // fail, and then checks the element, whether lookupFailed is set, the error text and whether
    // the answer was cached. Code 406 is the unknown-element error, and in the writer case it
    // still ends at Paris.
    const int paris = element(L"Cities", L"Paris");
    const std::wstring unread = L"the engine's error could not be read";
    const struct {
        const char* what;
        std::wstring given;
        bool lookupOnly;
        const char* function;
        int nth;
        int code;
        int unreadAt;
        int expected;
        bool failed;
        std::wstring text;
    } cases[] = {
        {"unknown element", L"Paris", true, "VelmoSetNameToElementW", 1, 406, 0, 0, false, L""},
        {"another code", L"Paris", true, "VelmoSetNameToElementW", 1, 377, 0, 0, true, L"index lost"},
        {"error unread", L"Paris", true, "VelmoSetNameToElementW", 1, 406, 1, 0, true, unread},
        {"error unread, cleaned name", L" Paris", true, "VelmoSetNameToElementW", 2, 406, 2, 0, true, unread},
        {"unknown element, writer", L"Paris", false, "VelmoSetElementNumberW", 1, 406, 0, paris, false, L""},
        {"error unread, writer", L"Paris", false, "VelmoSetElementNumberW", 1, 406, 1, 0, true, unread},
        {"error unread, creation", L"Rome", false, "VelmoSetElementNumberW", 2, 377, 2, 0, true, unread},
    };
    for (const auto& c : cases) {
        auto cities = handler(L"Cities");
        ASSERT_EQ(control().inject_failure(c.function, c.nth, c.code, "index lost"), 1);
        if (c.unreadAt != 0) {
            ASSERT_EQ(control().inject_failure("VelmoAPILastErrorW", c.unreadAt, 0, ""), 1);
        }
        std::wstring name = c.given;
        EXPECT_EQ(cities->elementFromName(name, c.lookupOnly), c.expected) << c.what;
        EXPECT_EQ(cities->lookupFailed, c.failed) << c.what;
        EXPECT_EQ(cities->lastErrorText, c.text) << c.what;
        EXPECT_EQ(cities->elementByName.count(c.given), c.failed ? 0u : 1u) << c.what;
        // Any failure a case left untriggered is removed so it cannot strike the next case.
        control().clear_failures();
    }
    EXPECT_EQ(element(L"Cities", L"Rome"), 0);
}

// Names are taken as given when an element has exactly that name; only otherwise cleaned, and
// never cut: a name that cleaning would cut is refused, not moved to another element. Every answer
// but a refusal is cached under the text as given.
TEST_F(HandlerTest, ExactNamesComeFirstAndLongNamesAreNeverCut) {
    // Five elements are made directly, with odd names: blanks, a tab, a 300-character name, and
    // that name's first 255 characters, which is what cutting the 300- or 301-character name would
    // give.
    auto cities = handler(L"Cities");
    const std::wstring long300 = std::wstring(L"L300_") + std::wstring(295, L'b');
    Handle set(L"Cities");
    struct Made {
        std::wstring name;
        int element = 0;
    } made[] = {{L" x"}, {L"x"}, {L"Ber\tlin"}, {long300}, {long300.substr(0, 255)}};
    for (Made& m : made) {
        int created = 0;
        // Mode 1 creates the element, and its number is stored in the entry.
        ASSERT_EQ(engine().VelmoSetElementNumber(set, m.name.c_str(), 1, &m.element, &created), 1);
    }
    // A negative expectation accepts any nonzero element; it is used for Oslo, which must be
    // created.
    const struct {
        const char* what;
        std::wstring given;
        bool lookupOnly;
        int expected;
        bool tooLong;
    } cases[] = {
        {"blank in front, exact", L" x", true, made[0].element, false},
        {"plain, exact", L"x", true, made[1].element, false},
        {"tab inside, exact", L"Ber\tlin", true, made[2].element, false},
        {"300 characters, exact", long300, false, made[3].element, false},
        {"no exact element: cleaned", L" Paris\t", true, element(L"Cities", L"Paris"), false},
        {"no exact element: cleaned, created", L"\uFEFFOslo ", false, -1, false},
        {"301 characters: never the cut one", long300 + L"c", true, 0, true},
        {"301 characters: not created", long300 + L"c", false, 0, true},
        {"300 characters, exact, again", long300, true, made[3].element, false},
        {"long only by its blanks", L"  " + long300.substr(0, 255) + L"  ", true, made[4].element, false},
    };
    // The last case has 259 characters with its blanks but 255 after trimming, so it needs no cut
    // and finds the 255-character element. The 301-character name would be cut to that same
    // element, so it is refused instead, in both modes, and never cached.
    for (const auto& c : cases) {
        std::wstring name = c.given;
        const int found = cities->elementFromName(name, c.lookupOnly);
        if (c.expected >= 0)
            EXPECT_EQ(found, c.expected) << c.what;
        else
            EXPECT_NE(found, 0) << c.what;
        EXPECT_EQ(cities->nameTooLong, c.tooLong) << c.what;
        // A huge cell would be held twice: a name refused as too long is never cached.
        EXPECT_EQ(cities->elementByName.count(c.given), c.tooLong ? 0u : 1u) << c.what;
        if (c.tooLong) {
            EXPECT_EQ(cities->lastErrorText, L"the name is longer than 255 characters") << c.what;
        }
        // The table exchange keeps its own cache by cell: its look-up gives the same answer and
        // leaves the handler's cache as it was.
        if (c.lookupOnly) {
            // A fresh handler, so its look-up cannot draw on the cache the loop fills.
            auto uncached = handler(L"Cities");
            std::wstring again = c.given;
            EXPECT_EQ(uncached->lookUpElement(again), found) << c.what;
            EXPECT_EQ(uncached->nameTooLong, c.tooLong) << c.what;
            EXPECT_EQ(again, name) << c.what;  // cleaned in place alike
            EXPECT_TRUE(uncached->elementByName.empty()) << c.what;
        }
    }
    // The flush sends the queued creation of Oslo, so the engine can be asked for it.
    ASSERT_TRUE(cities->flush());
    EXPECT_NE(element(L"Cities", L"Oslo"), 0);
    EXPECT_EQ(card(L"Cities"), 9);  // 3 + 5 made + Oslo: no cut name was created
}

// Reading a name back has no 255-character limit: the 300-character name comes back whole, as
// UTF-8.
TEST_F(HandlerTest, ElementNameLongerThan255CharactersIsGivenWhole) {
    auto longNames = handler(L"LongNames");
    const std::string long300 = "L300_" + std::string(295, 'b');
    const int e = element(L"LongNames", velmopy::fromUtf8(long300));
    ASSERT_NE(e, 0);
    EXPECT_EQ(longNames->elementName(e), long300);
}

// A set whose names are odd (blanks at either end and inside, non-ASCII, one longer than 255
// characters) and whose numbering has gaps: a member removed, one made after another set's.
constexpr const char* kOddNamesModel = R"({"roots": [{"name": "M", "type": "section", "children": [
    {"name": "Odd", "type": "set", "elements": [" lead", "trail ", "in side", "\u00e9", "\u65e5\u672c",
        "\ud834\udd1ex", {"prefix": "L", "repeat": "ab", "times": 150}, "z"]},
    {"name": "Other", "type": "set", "elements": ["o1"]},
    {"name": "o", "type": "index", "set": "Odd"}]}]})";

// The names the reader keeps for a call are the set's own, element by element, whatever was read
// before them: a short name after a long one, a name after a failed read, a cached name again.
TEST_F(HandlerTest, ElementNamesAreEachElementsOwnWhateverWasReadBefore) {
    // é is taken out by assigning 0 to its membership, and "late" is made after o2 in Other, which
    // leaves a gap in Odd's numbers.
    ASSERT_EQ(control().load_model_json(kOddNamesModel), 1) << control().last_error();
    Handle odd(L"Odd");
    const int removed = element(L"Odd", L"\u00e9");
    VelmoValueRecord zero = integer(0);
    int at = removed;
    ASSERT_EQ(engine().VelmoValueAssign(odd, &at, &zero), 1);
    {
        Handle other(L"Other");
        int made = 0, created = 0;
        ASSERT_EQ(engine().VelmoSetElementNumber(other, L"o2", 1, &made, &created), 1);
    }
    int late = 0, created = 0;
    ASSERT_EQ(engine().VelmoSetElementNumber(odd, L"late", 1, &late, &created), 1);
    ASSERT_GT(late, element(L"Other", L"o2"));  // a gap in Odd's numbering

    // L followed by 150 repeats of "ab": 301 characters.
    std::wstring longName = L"L";
    for (int k = 0; k < 150; ++k) longName += L"ab";
    std::vector<std::pair<int, std::string>> members;
    for (const std::wstring& name : {std::wstring(L" lead"), std::wstring(L"trail "), std::wstring(L"in side"),
                                     std::wstring(L"\u65e5\u672c"), std::wstring(L"\U0001D11Ex"), longName,
                                     std::wstring(L"z"), std::wstring(L"late")}) {
        members.emplace_back(element(L"Odd", name), velmopy::toUtf8(name));
        ASSERT_NE(members.back().first, 0) << members.back().second;
    }
    ASSERT_EQ(card(L"Odd"), static_cast<int>(members.size()));
    // The long name first, so that every shorter one follows a longer one in the same buffer.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    ASSERT_EQ(members.front().second.size(), 301u);

    // Both the set itself and its index o must give the set's names.
    for (const wchar_t* name : {L"Odd", L"o"}) {
        SCOPED_TRACE(velmopy::toUtf8(name));
        auto reader = handler(name);
        for (const auto& [e, expected] : members) EXPECT_EQ(reader->elementName(e), expected) << e;
        EXPECT_EQ(reader->elementName(removed), "");  // no longer a member: no name, not the last one
        EXPECT_EQ(reader->elementName(members.back().first), members.back().second);
        // Read uncached into one string, as the table writer reads them: each name its own.
        std::string into = "left over";
        for (const auto& [e, expected] : members) {
            EXPECT_TRUE(reader->readElementName(e, into)) << e;
            EXPECT_EQ(into, expected) << e;
        }
        // A removed element empties the string rather than leaving the last name read into it.
        reader->readElementName(removed, into);
        EXPECT_EQ(into, "");
        startLog();
        // A second pass over the same elements must be served from what the first pass kept.
        for (const auto& [e, expected] : members) EXPECT_EQ(reader->elementName(e), expected) << e;
        EXPECT_EQ(control().log_size(), 0);  // kept for the call
        control().log_enable(0);
    }
}

// A name that is no Unicode is refused each time it is asked for, never kept in part.
TEST_F(HandlerTest, ElementNameThatIsNoUnicodeIsRefusedEveryTime) {
    // 0xD800 on its own is half of a surrogate pair, which has no UTF-8 form.
    Handle cities(L"Cities");
    const std::wstring broken = std::wstring(L"ok") + static_cast<wchar_t>(0xD800) + L"x";
    int e = 0, created = 0;
    ASSERT_EQ(engine().VelmoSetElementNumber(cities, broken.c_str(), 1, &e, &created), 1);
    auto reader = handler(L"Cities");
    // Standard error is captured for the rest of the test and not checked.
    StderrCapture err;
    // Asked twice, it throws both times, so the failed conversion is not cached.
    for (int ask = 0; ask < 2; ++ask) EXPECT_THROW(reader->elementName(e), std::range_error) << ask;
    // Other elements of the set still read normally afterwards.
    EXPECT_EQ(reader->elementName(element(L"Cities", L"Paris")), "Paris");
}

// ---------------------------------------------------------------- attributes and calendars

// A refused attribute query leaves no handler that would take one storage kind for another.
TEST_F(HandlerTest, FailedAttributeQueryIsReportedWithTheEngineText) {
    // Each attribute query fails once in turn. The constructor must then throw code 100, with the
    // engine's text added to a message that names the identifier.
    for (const char* function : {"VelmoAttributeType", "VelmoAttributeDimension", "VelmoAttributeSlicing",
                                 "VelmoAttributeStorage"}) {
        ASSERT_EQ(control().inject_failure(function, 1, 0, "attributes gone"), 1);
        try {
            handler(L"Demand");
            ADD_FAILURE() << function << ": no exception";
        } catch (const velmopy::VelmoPyException& e) {
            EXPECT_EQ(e.code(), 100) << function;
            EXPECT_STREQ(e.what(), "[VelmoIOHandler] Failed to read the attributes of identifier 'Demand': attributes gone")
                << function;
        }
        control().clear_failures();
    }
    auto demand = handler(L"Demand");  // and all is well again
    EXPECT_EQ(demand->storage, 1);
}

// A handle the engine refuses to delete stays with it: the handler says so on standard error, for
// its own handle and for its range set's, as the connection does for the catalogue's.
TEST_F(HandlerTest, RefusedHandleDeletionIsOneLineOnStandardError) {
    // Run twice: the first time the handler's own handle fails to delete, the second time the
    // range set's handle, which Capital, an element parameter over Cities, also owns.
    for (int nth : {1, 2}) {
        SCOPED_TRACE(nth);
        auto capital = handler(L"Capital");
        EXPECT_EQ(capital->rangeName(), L"Cities");  // the range set's handle, the handler's to delete
        // The handle the engine keeps, noted before the handler goes.
        const int kept = nth == 1 ? capital->ownedHandle : capital->rangeSet;
        ASSERT_EQ(control().inject_failure("VelmoIdentifierHandleDelete", nth, 444, "busy"), 1);
        {
            StderrCapture err;
            capital.reset();
            EXPECT_EQ(err.text(), "Error deleting handle: Error code: 444, message: busy\n");
        }
        control().clear_failures();
        EXPECT_EQ(engine().VelmoIdentifierHandleDelete(kept), 1);  // given back here: the handle count holds
    }
}

// The stand-in's interface with one lie: text parameters report numbers as their storage.
class TextAsNumberEngine final : public binding_test::TestInterface {
public:
    // Loads the engine library from the test directory, so only the storage answer differs.
    TextAsNumberEngine() : TestInterface(STANDIN_DIR "/libvelmo3.so") {}
    // Forwards the query, then reports any string storage as double and returns the forwarded
    // status unchanged.
    int VelmoAttributeStorage(int handle, int* storage) override {
        const int status = ForwardingInterface::VelmoAttributeStorage(handle, storage);
        if (*storage == velmoifc_2_21::Storage::String) *storage = velmoifc_2_21::Storage::Double;
        return status;
    }
};

// Label holds text, so a handler told that its storage is a number must refuse it, while Demand,
// whose storage is left alone, still opens. The usual interface is put back at the end so that
// later tests are unaffected.
TEST_F(HandlerTest, TextParameterWithNumberStorageIsRefused) {
    velmopy::set_current_velmo_interface(std::make_shared<TextAsNumberEngine>());
    try {
        handler(L"Label");
        ADD_FAILURE() << "no exception";
    } catch (const velmopy::VelmoPyException& e) {
        EXPECT_STREQ(e.what(),
                     "[VelmoIOHandler] Identifier 'Label' of type 32 has values of storage kind 1, which the binding "
                     "cannot transfer");
    }
    EXPECT_NO_THROW(handler(L"Demand"));
    velmopy::set_current_velmo_interface(standinInterface());
}

struct CalendarCase {
    const wchar_t* identifier;
    bool isCalendar;
    bool hasCalendarRange;
    std::wstring rootDomainSet;  // set found through a root domain, empty for the direct route
};
void PrintTo(const CalendarCase& c, std::ostream* out) { *out << velmopy::lossyUtf8(c.identifier); }

class Calendar : public HandlerTest, public ::testing::WithParamInterface<CalendarCase> {};

// Each answer is worked out on the first questions and kept, so asking again makes no engine call.
// For an identifier reached without a root domain, firstFreeSet is 0 and the calendar handle is
// the identifier's own. Otherwise the calendar handle names the set found through the root domain.
TEST_P(Calendar, IsRecognisedOnceAndRemembered) {
    const CalendarCase& c = GetParam();
    auto h = handler(c.identifier);
    EXPECT_EQ(h->isCalendar(), c.isCalendar);
    EXPECT_EQ(h->hasCalendarRange(), c.hasCalendarRange);
    if (c.rootDomainSet.empty()) {
        EXPECT_EQ(h->rootDomain.firstFreeSet(), 0);
        EXPECT_EQ(h->calendarHandle(), h->handle);
    } else {
        EXPECT_EQ(identifierName(h->calendarHandle()), c.rootDomainSet);
    }
    startLog();
    EXPECT_EQ(h->isCalendar(), c.isCalendar);
    EXPECT_EQ(h->hasCalendarRange(), c.hasCalendarRange);
    EXPECT_EQ(control().log_size(), 0);
}

// WorkDays and the index t lead to Days through their root domain. StartDay and WorkStart are not
// calendars but have one as their range.
INSTANTIATE_TEST_SUITE_P(Identifiers, Calendar,
                         ::testing::Values(CalendarCase{L"Days", true, false, L""},
                                           CalendarCase{L"WorkDays", true, false, L"Days"},
                                           CalendarCase{L"t", true, false, L"Days"},
                                           CalendarCase{L"Cities", false, false, L""},
                                           CalendarCase{L"StartDay", false, true, L""},
                                           CalendarCase{L"WorkStart", false, true, L"Days"},
                                           CalendarCase{L"HubOf", false, false, L""},
                                           CalendarCase{L"Demand", false, false, L""}),
                         [](const auto& info) { return velmopy::lossyUtf8(info.param.identifier); });

// Each temporary handler lives only to the end of its statement.
TEST_F(HandlerTest, RangeNameOnlyForElementParameters) {
    EXPECT_EQ(handler(L"HubOf")->rangeName(), L"Hubs");
    EXPECT_EQ(handler(L"Capital")->rangeName(), L"Cities");
    EXPECT_EQ(handler(L"Demand")->rangeName(), L"");
}

// The handler owns the identifier's handle, reads its attributes when it is built, and sizes its
// record from them.
TEST_F(HandlerTest, AttributesOfTheIdentifier) {
    auto stock = handler(L"Stock");
    EXPECT_NE(stock->handle, 0);
    EXPECT_EQ(stock->ownedHandle, stock->handle);
    EXPECT_EQ(stock->identifierType, 30);
    EXPECT_EQ(stock->fullDimension, 2);
    EXPECT_EQ(stock->slicedDimension, 2);
    EXPECT_EQ(stock->storage, 2);
    EXPECT_EQ(stock->record.storage, 2);
    EXPECT_EQ(stock->record.dimension, 2);
    EXPECT_EQ(stock->name(), L"Stock");
}

// An identifier the engine cannot open gives a handler with no handle and no block. It refuses
// reads and writes, but its flush succeeds because nothing is pending.
TEST_F(HandlerTest, IdentifierThatCannotBeOpenedGetsNoBlockAndReadsNothing) {
    auto missing = handler(L"NoSuchIdentifier");
    EXPECT_EQ(missing->handle, 0);
    EXPECT_EQ(missing->ownedHandle, 0);
    EXPECT_EQ(missing->buffer, nullptr);
    EXPECT_EQ(missing->readNext(missing->record), ReadResult::Failed);
    const VelmoValueRecord v = number(1);
    EXPECT_FALSE(missing->write(nullptr, &v, true));
    EXPECT_TRUE(missing->flush());
}

// Big3 is opened first, so its handle is already in the count. The engine then reports 33 index
// positions, one more than a tuple holds. The handler refuses with code 100, and the root domain
// refuses before asking for its attribute; neither leaves a handle open. The usual interface is
// restored at the end.
TEST_F(HandlerTest, MoreIndexPositionsThanATupleHoldsAreRefused) {
    Handle big3(L"Big3");
    const int before = liveHandles();
    velmopy::set_current_velmo_interface(std::make_shared<WideDimensionEngine>(33));
    try {
        handler(L"Big3");
        ADD_FAILURE() << "no exception";
    } catch (const velmopy::VelmoPyException& e) {
        EXPECT_EQ(e.code(), 100);
        EXPECT_STREQ(e.what(), "[VelmoIOHandler] Identifier 'Big3' has 33 index positions; at most 32 are supported");
    }
    startLog();
    velmopy::VelmoRootDomain domain;
    try {
        domain.init(static_cast<unsigned>(big3.id));
        ADD_FAILURE() << "no exception";
    } catch (const velmopy::VelmoPyException& e) {
        EXPECT_STREQ(e.what(), "[VelmoDomain] Identifier 'Big3' has 33 index positions (33 free); at most 32 are supported");
    }
    EXPECT_EQ(log("VelmoAttributeRootDomain").size(), 0u);
    EXPECT_EQ(liveHandles(), before);
    velmopy::set_current_velmo_interface(standinInterface());
}

}  // namespace
}  // namespace binding_test
