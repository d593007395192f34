// The buffered reader and writer against the stand-in engine: batch sizes and end of data,
// text slots, the pooled transfer buffers, write batches and their flushes, the element caches,
// the calendar tests, and the limits that keep the transfer buffer from being overrun.

#include <algorithm>
#include <cctype>
#include <cwchar>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "BindingFixture.h"
#include "VelmoException.h"
#include "VelmoIOHandler.h"
#include "WideDimensionEngine.h"

namespace binding_test {
namespace {

using Handler = velmopy::VelmoIOHandler<1024, 1024>;
using velmopy::ReadResult;
using velmopy::TransferBuffer;

std::shared_ptr<Handler> handler(const std::wstring& name, int capacity = 1024) {
    return std::make_shared<Handler>(name, capacity, true, 0);
}

VelmoValueRecord integer(int v) {
    VelmoValueRecord r{};
    r.intValue = v;
    return r;
}

VelmoValueRecord number(double v) {
    VelmoValueRecord r{};
    r.doubleValue = v;
    return r;
}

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
    void loadWords(long long rows) {
        ASSERT_EQ(control().load_model_json(kWordsModel), 1) << control().last_error();
        ASSERT_EQ(control().fill("Words", rows), 1) << control().last_error();
    }

    // Rows asked and delivered by each VelmoValueNextMultiW call since startLog.
    static std::vector<std::pair<int, int>> readCalls() {
        std::vector<std::pair<int, int>> calls;
        for (const StandinCall& c : log("VelmoValueNextMultiW")) calls.emplace_back(c.count, c.delivered);
        return calls;
    }

    // Elements of the sample's sets I and J: i0001 ... i1000, j0001 ... j1000.
    static int iElement(int k) { return element(L"I", numbered(L'i', k)); }
    static int jElement(int k) { return element(L"J", numbered(L'j', k)); }
    static std::wstring numbered(wchar_t prefix, int k) {
        wchar_t name[16];
        std::swprintf(name, 16, L"%lc%04d", prefix, k);
        return name;
    }

    static int readAll(Handler& h) {
        int rows = 0;
        while (h.readNext(h.record) == ReadResult::Row) ++rows;
        return rows;
    }
};

// ---------------------------------------------------------------- reading

class ReadBatches : public HandlerTest, public ::testing::WithParamInterface<int> {};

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

INSTANTIATE_TEST_SUITE_P(EndStyles, ReadBatches, ::testing::Values(0, 1), [](const auto& info) {
    return std::string(info.param == 0 ? "FailureWithCode145" : "ZeroRows");
});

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
    std::vector<int> tuples(inPlace->record.tuple, inPlace->record.tuple + 2);
    std::vector<double> values{inPlace->record.value.doubleValue};
    const int* t = nullptr;
    const velmopy::VelmoValueRecord* v = nullptr;
    int count = 0;
    std::vector<int> counts;
    ReadResult result;
    while ((result = inPlace->readRows(t, v, count)) == ReadResult::Row) {
        counts.push_back(count);
        tuples.insert(tuples.end(), t, t + 2 * count);
        for (int k = 0; k < count; ++k) values.push_back(v[k].doubleValue);
    }
    EXPECT_EQ(result, ReadResult::EndOfData);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(counts, (std::vector<int>{1023, 1024, 452}));
    EXPECT_EQ(tuples, expectedTuples);
    EXPECT_EQ(values, expectedValues);
}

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
    EXPECT_EQ(big->lastErrorText, L"Big: disk gone (error 499)");
    for (const wchar_t* name : {L"Label", L"Rate"}) {
        auto other = handler(name);
        EXPECT_EQ(other->readRows(t, v, count), ReadResult::Failed) << name;
        EXPECT_EQ(count, 0);
    }
}

struct ReadFailureCase {
    const char* what;
    int code;
    ReadResult expected;
    std::wstring text;
};
void PrintTo(const ReadFailureCase& c, std::ostream* out) { *out << c.what; }

class ReadFailure : public HandlerTest, public ::testing::WithParamInterface<ReadFailureCase> {};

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

INSTANTIATE_TEST_SUITE_P(
    Codes, ReadFailure,
    ::testing::Values(ReadFailureCase{"engine failure", 499, ReadResult::Failed, L"Big: disk gone (error 499)"},
                      ReadFailureCase{"no value", 124, ReadResult::EndOfData, L""},
                      ReadFailureCase{"end of data", 145, ReadResult::EndOfData, L""}),
    [](const auto& info) { return testName(info.param.what); });

TEST_F(HandlerTest, TextsAreReadSixtyFourRowsAtATimeAndCutToTheirSlot) {
    loadWords(150);
    const std::wstring longText(2000, L'x');
    assignText(L"Words", {element(L"I", L"i0001")}, longText);
    auto words = handler(L"Words");
    startLog();
    ASSERT_EQ(words->readNext(words->record), ReadResult::Row);
    EXPECT_EQ(std::wstring(words->record.text), longText.substr(0, 1023));
    EXPECT_EQ(words->record.value.stringValue.length, 1024);
    EXPECT_EQ(words->record.value.stringValue.text, words->record.text);
    ASSERT_EQ(words->readNext(words->record), ReadResult::Row);
    EXPECT_EQ(std::wstring(words->record.text), L"v1");
    EXPECT_EQ(words->record.value.stringValue.length, 3);
    EXPECT_EQ(readAll(*words), 148);
    const std::vector<std::pair<int, int>> expected{{64, 64}, {64, 64}, {64, 22}, {64, 0}};
    EXPECT_EQ(readCalls(), expected);
}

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

TEST_P(Capacity, IsClampedAndSizesTheBatches) {
    const CapacityCase& c = GetParam();
    loadWords(150);
    auto h = handler(c.identifier, c.requested);
    EXPECT_EQ(h->capacity, c.capacity);
    EXPECT_EQ(h->writeLimit, c.writeLimit);
    EXPECT_EQ(h->maxReadBatch, c.readBatch);
    EXPECT_EQ(h->record.capacity, h->isString ? c.capacity : 1024);
    EXPECT_LE(static_cast<long long>(h->writeLimit) * h->capacity, h->isString ? TransferBuffer::kTextCharacters : 1LL << 40);
    startLog();
    ASSERT_EQ(h->readNext(h->record), ReadResult::Row);
    EXPECT_EQ(readCalls().at(0).first, c.readBatch);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Capacity,
    ::testing::Values(CapacityCase{"nothing requested", L"Words", 0, 1024, 1024, 64},
                      CapacityCase{"below the smallest", L"Words", 1000, 1024, 1024, 64},
                      CapacityCase{"16384 keeps 64 rows", L"Words", 16384, 16384, 64, 64},
                      CapacityCase{"32768 reads 32 rows", L"Words", 32768, 32768, 32, 32},
                      CapacityCase{"beyond the largest", L"Words", 2'000'000, 1'048'576, 1, 1},
                      CapacityCase{"numbers ignore it", L"i", 32768, 32768, 1024, 1024}),
    [](const auto& info) { return testName(info.param.what); });

struct ScalarCase {
    const wchar_t* identifier;
    int storage;
    double number;
    std::wstring text;
};
void PrintTo(const ScalarCase& c, std::ostream* out) { *out << velmopy::lossyUtf8(c.identifier); }

class Scalar : public HandlerTest, public ::testing::WithParamInterface<ScalarCase> {};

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
    const struct {
        int code;
        ReadResult result;
        const wchar_t* text;
    } cases[] = {{0, ReadResult::Failed, L"Rate: injected failure in VelmoValueRetrieveW (error 499)"},
                 {124, ReadResult::Row, L""},
                 {145, ReadResult::Failed, L"Rate: no value to read (error 145)"}};
    for (const auto& c : cases) {
        auto rate = handler(L"Rate");
        ASSERT_EQ(control().inject_failure("VelmoValueRetrieveW", 1, c.code, ""), 1);
        EXPECT_EQ(rate->readNext(rate->record), c.result) << c.code;
        EXPECT_EQ(rate->lastErrorText, c.text) << c.code;
        if (c.result == ReadResult::Row) EXPECT_EQ(rate->record.value.doubleValue, 0.0);
    }
}

// ---------------------------------------------------------------- transfer buffers

TEST_F(HandlerTest, PoolHandsBlocksBackLastInFirstOut) {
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
    auto big = handler(L"Big");
    std::vector<int> j(1001);
    for (int k = 1; k <= 1000; ++k) j[k] = jElement(k);
    const int i1 = iElement(1), i2 = iElement(2);
    startLog();
    for (int r = 0; r < 1024; ++r) {
        const int tuple[] = {r < 1000 ? i1 : i2, j[r % 1000 + 1]};
        const VelmoValueRecord v = number(r);
        EXPECT_TRUE(big->write(tuple, &v, true));
        EXPECT_EQ(log("VelmoValueAssignMultiW").size(), r < 1023 ? 0u : 1u) << "row " << r;
    }
    EXPECT_EQ(log("VelmoValueAssignMultiW").at(0).count, 1024);
    EXPECT_EQ(big->pendingTotal, 0);
    startLog();
    EXPECT_TRUE(big->flush());
    EXPECT_EQ(control().log_size(), 0);
    EXPECT_EQ(card(L"Big"), 1024);
}

TEST_F(HandlerTest, FullBatchWithoutAutoFlushRefusesTheNextRow) {
    auto demand = handler(L"Demand");
    const int tuple[] = {element(L"Cities", L"Paris")};
    const VelmoValueRecord v = number(1.5);
    for (int r = 0; r < 1024; ++r) ASSERT_TRUE(demand->write(tuple, &v, false));
    EXPECT_FALSE(demand->write(tuple, &v, false));
    EXPECT_EQ(demand->pendingValues, 1024);
    EXPECT_EQ(demand->lastErrorText, L"Demand: the write batch is full");
    EXPECT_TRUE(demand->flush());
    EXPECT_TRUE(demand->write(tuple, &v, false));
    EXPECT_TRUE(demand->flush());
}

TEST_F(HandlerTest, FlushAddsElementsBeforeAssigningValues) {
    auto cities = handler(L"Cities");
    std::wstring rome = L"Rome";
    const int romeElement = cities->elementFromName(rome, false);
    ASSERT_NE(romeElement, 0);
    EXPECT_EQ(cities->pendingElements, 1);
    const int berlin[] = {element(L"Cities", L"Berlin")};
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

TEST_F(HandlerTest, FailedAssignmentIsReportedByFlush) {
    auto demand = handler(L"Demand");
    const int tuple[] = {element(L"Cities", L"Paris")};
    const VelmoValueRecord v = number(1.5);
    ASSERT_TRUE(demand->write(tuple, &v, false));
    ASSERT_EQ(control().inject_failure("VelmoValueAssignMultiW", 1, 0, "no room"), 1);
    EXPECT_FALSE(demand->flush());
    EXPECT_EQ(demand->lastErrorText, L"Demand: no room (error 499)");
    EXPECT_EQ(demand->pendingTotal, 0);
}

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
        if (r == 1023) {
            EXPECT_TRUE(refused);
            EXPECT_EQ(cities->lastErrorText, L"Cities: injected failure in VelmoSetAddElementRecursiveMulti (error 499)");
            EXPECT_EQ(cities->pendingValues, 1000);  // kept for the next flush
        }
    }
    EXPECT_TRUE(cities->flush());
    for (const StandinCall& c : log("VelmoValueAssignMultiW")) EXPECT_LE(c.count, 1024);
}

TEST_F(HandlerTest, FailedElementCreationReturnsNoElementAndQueuesNothing) {
    auto cities = handler(L"Cities");
    ASSERT_EQ(control().inject_failure("VelmoSetElementNumberW", 1, 0, "set locked"), 1);
    std::wstring rome = L"Rome";
    EXPECT_EQ(cities->elementFromName(rome, false), 0);
    EXPECT_EQ(cities->lastErrorText, L"Cities: set locked (error 499)");
    EXPECT_EQ(cities->pendingTotal, 0);
    rome = L"Rome";
    EXPECT_NE(cities->elementFromName(rome, false), 0);  // a 0 in the cache is asked again
}

TEST_F(HandlerTest, TextsAreWrittenIntoTheirSlotsCutToTheCapacity) {
    loadWords(0);
    auto words = handler(L"Words");
    const std::wstring longText(2000, L'y');
    const std::wstring texts[] = {L"first", longText, L"日本"};
    for (int r = 0; r < 3; ++r) {
        const int tuple[] = {element(L"I", L"i000" + std::to_wstring(r + 1))};
        std::wstring copy = texts[r];
        VelmoValueRecord v{};
        v.stringValue = {static_cast<int>(copy.size()), copy.data()};
        ASSERT_TRUE(words->write(tuple, &v, false));
    }
    EXPECT_EQ(words->buffer->values[1].stringValue.length, 1023);
    EXPECT_EQ(words->buffer->values[1].stringValue.text, words->buffer->texts + 1024);
    ASSERT_TRUE(words->flush());
    EXPECT_EQ(text(L"Words", {element(L"I", L"i0001")}), L"first");
    EXPECT_EQ(text(L"Words", {element(L"I", L"i0002")}), longText.substr(0, 1023));
    EXPECT_EQ(text(L"Words", {element(L"I", L"i0003")}), L"日本");
}

TEST_F(HandlerTest, ScalarIsAssignedAtOnce) {
    auto rate = handler(L"Rate");
    const VelmoValueRecord v = number(0.75);
    startLog();
    EXPECT_TRUE(rate->write(nullptr, &v, false));
    EXPECT_EQ(logFunctions(), std::vector<std::string>{"VelmoValueAssignW"});
    ASSERT_EQ(control().inject_failure("VelmoValueAssignW", 1, 0, "frozen"), 1);
    EXPECT_FALSE(rate->write(nullptr, &v, false));
    EXPECT_EQ(rate->lastErrorText, L"Rate: frozen (error 499)");
}

TEST_F(HandlerTest, DestructorSwallowsAFailedFlushAndSaysSo) {
    auto demand = handler(L"Demand");
    const int tuple[] = {element(L"Cities", L"Paris")};
    const VelmoValueRecord v = number(1.5);
    ASSERT_TRUE(demand->write(tuple, &v, false));
    ASSERT_EQ(control().inject_failure("VelmoValueAssignMultiW", 1, 0, "no room"), 1);
    ::testing::internal::CaptureStderr();
    demand.reset();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error writing pending values of 'Demand': Demand: no room (error 499)\n");
}

// ---------------------------------------------------------------- elements and names

struct CleanCase {
    const char* what;
    std::wstring given;
    std::wstring expected;
};
void PrintTo(const CleanCase& c, std::ostream* out) { *out << c.what; }

class CleanName : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanName, TrimsCutsAndBlanksControls) {
    std::wstring name = GetParam().given;
    velmopy::cleanElementName(name);
    EXPECT_EQ(name, GetParam().expected);
}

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

TEST_F(HandlerTest, ElementIsLookedUpTrimmedAndCachedUnderTheGivenText) {
    auto cities = handler(L"Cities");
    const int berlin = element(L"Cities", L"Berlin");
    std::wstring given = L"  Berlin\t";
    startLog();
    EXPECT_EQ(cities->elementFromName(given, true), berlin);
    EXPECT_EQ(given, L"Berlin");
    ASSERT_EQ(log("VelmoSetNameToElementW").size(), 1u);
    EXPECT_STREQ(log("VelmoSetNameToElementW")[0].text, "Berlin");
    startLog();
    given = L"  Berlin\t";
    EXPECT_EQ(cities->elementFromName(given, true), berlin);
    EXPECT_EQ(control().log_size(), 0);
}

TEST_F(HandlerTest, CacheHitsMakeNoEngineCall) {
    auto cities = handler(L"Cities");
    const int paris = element(L"Cities", L"Paris");
    startLog();
    EXPECT_EQ(cities->elementFromUtf8Name("Paris", false), paris);
    EXPECT_EQ(cities->elementName(paris), "Paris");
    const int callsAfterFirstUse = control().log_size();
    EXPECT_EQ(cities->elementFromUtf8Name(std::string_view("Paris, France").substr(0, 5), false), paris);
    EXPECT_EQ(cities->elementName(paris), "Paris");
    EXPECT_EQ(cities->pendingElements, 1);  // queued once, for the set's membership
    EXPECT_EQ(control().log_size(), callsAfterFirstUse);
}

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

TEST_F(HandlerTest, MissingElementIsCreatedUnlessOnlyLookedUp) {
    auto hubs = handler(L"Hubs");
    std::wstring rome = L"Rome";
    EXPECT_EQ(hubs->elementFromName(rome, true), 0);
    EXPECT_EQ(element(L"Cities", L"Rome"), 0);
    startLog();
    rome = L"Rome";
    const int created = hubs->elementFromName(rome, false);
    EXPECT_NE(created, 0);
    ASSERT_EQ(log("VelmoSetElementNumberW").size(), 1u);
    EXPECT_EQ(log("VelmoSetElementNumberW")[0].flags, 1);  // mode 1: create
    EXPECT_EQ(hubs->pendingElements, 1);
    hubs.reset();
    EXPECT_EQ(card(L"Hubs"), 3);  // added to the subset and, recursively, kept in Cities
}

// ---------------------------------------------------------------- attributes and calendars

struct CalendarCase {
    const wchar_t* identifier;
    bool isCalendar;
    bool hasCalendarRange;
    std::wstring rootDomainSet;  // set found through a root domain, empty for the direct route
};
void PrintTo(const CalendarCase& c, std::ostream* out) { *out << velmopy::lossyUtf8(c.identifier); }

class Calendar : public HandlerTest, public ::testing::WithParamInterface<CalendarCase> {};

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

TEST_F(HandlerTest, RangeNameOnlyForElementParameters) {
    EXPECT_EQ(handler(L"HubOf")->rangeName(), L"Hubs");
    EXPECT_EQ(handler(L"Capital")->rangeName(), L"Cities");
    EXPECT_EQ(handler(L"Demand")->rangeName(), L"");
}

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
