// Procedures: type words, runs that read one record per declared argument, results and failures.

#include "StandinFixture.h"

namespace standin_test {
namespace {

// Test fixture that creates procedure handles and captures everything the creation call writes.
class Procedures : public StandinTest {
protected:
    // The words buffer has 40 entries filled with -1. Anything written past the first 32 shows up
    // as a changed value.
    struct Made {
        int status, handle, count;
        std::vector<int> words;
    };
    static Made make(const wchar_t* name) {
        Made m{0, -1, -1, std::vector<int>(40, -1)};
        m.status = engine().VelmoProcedureHandleCreate(name, &m.handle, &m.count, m.words.data());
        return m;
    }
};

// Procedures report their declared type words. ManyArgs declares 33 and reports a count of 33, but
// only 32 words are written. A parameter gives code 413 and an unknown name gives 401. The six
// successful rows leave six live handles, because none is deleted.
TEST_F(Procedures, HandleCreationWritesTheTypeWordsButNeverMoreThan32) {
    struct Row {
        const wchar_t* name;
        int code;
        std::vector<int> words;
    };
    const Row rows[] = {
        {L"Solve", 0, {1, 2, 0x14, 0x81}},
        {L"TwoArgs", 0, {1, 2}},
        {L"PlainString", 0, {4}},
        {L"Failing", 0, {}},
        {L"SetRate", 0, {1}},
        {L"ManyArgs", 0, std::vector<int>(33, 2)},
        {L"Rate", 413, {}},
        {L"Nope", 401, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.name)));
        const Made m = make(row.name);
        if (row.code) {
            EXPECT_EQ(m.status, 0);
            EXPECT_EQ(lastError().code, row.code);
            EXPECT_EQ(m.handle, -1);
            continue;
        }
        ASSERT_EQ(m.status, 1);
        EXPECT_GT(m.handle, 0);
        EXPECT_EQ(m.count, static_cast<int>(row.words.size()));
        const std::size_t written = std::min<std::size_t>(row.words.size(), 32);
        EXPECT_EQ(std::vector<int>(m.words.begin(), m.words.begin() + static_cast<std::ptrdiff_t>(written)),
                  std::vector<int>(row.words.begin(), row.words.begin() + static_cast<std::ptrdiff_t>(written)));
        // For ManyArgs, index 32 is still inside the 40-entry buffer and must keep its -1.
        EXPECT_EQ(m.words[written], -1) << "nothing past the words written";
    }
    EXPECT_EQ(control().live_procedure_handles(), 6);
}

// Solve sums one number from each of its four arguments: 2.6 rounds to 3, the integer gives 3,
// "abcd" counts 4, and -1.5 rounds to -2, for a total of 8. The call log confirms how many records
// were read.
TEST_F(Procedures, RunComputesFromEveryDeclaredArgument) {
    Made solve = make(L"Solve");
    wchar_t text[] = L"abcd";
    ValueRecord args[4];
    args[0].doubleValue = 2.6;   // rounds to 3
    args[1].intValue = 3;
    args[2].stringValue = {5, text};  // counts by its length: 4
    args[3].doubleValue = -1.5;  // rounds half away from zero: -2
    control().log_enable(1);
    int result = -99;
    ASSERT_EQ(engine().VelmoProcedureRun(solve.handle, 4, solve.words.data(), args, &result), 1) << lastError().text;
    EXPECT_EQ(result, 3 + 3 + 4 - 2);
    StandinCall entry{};
    // The newest log entry belongs to this run.
    ASSERT_EQ(control().log_entry(control().log_size() - 1, &entry), 1);
    EXPECT_STREQ(entry.function, "VelmoProcedureRunW");
    EXPECT_EQ(entry.count, 4) << "one record read per declared word";
    EXPECT_EQ(entry.text_length, 5) << "the length given with the text";

    // Fewer arguments given than declared: the caller hands zero-filled records for the rest.
    ValueRecord two[4] = {};
    // With one argument given and zeros for the rest, the result is 1.0 rounded plus zero from
    // each remaining record, which is 1.
    two[0].doubleValue = 1.0;
    ASSERT_EQ(engine().VelmoProcedureRun(solve.handle, 1, solve.words.data(), two, &result), 1);
    EXPECT_EQ(result, 1);
}

// A run that passes one argument for word 4 throws std::runtime_error before reaching the engine.
// With zero arguments the same procedure runs and returns 0.
TEST_F(Procedures, APlainStringWordIsRefusedByTheInterfaceNotTheEngine) {
    Made plain = make(L"PlainString");
    ValueRecord arg{};
    int result = -1;
    EXPECT_THROW(engine().VelmoProcedureRun(plain.handle, 1, plain.words.data(), &arg, &result), std::runtime_error);
    ASSERT_EQ(engine().VelmoProcedureRun(plain.handle, 0, plain.words.data(), &arg, &result), 1);
    EXPECT_EQ(result, 0) << "a zero record is the empty text";
}

// SetRate stores its argument, 0.75, in Rate, returns 0 and changes Rate's data version.
TEST_F(Procedures, SetRateAssignsItsArgument) {
    Made setRate = make(L"SetRate");
    const int rate = handle(L"Rate");
    const int before = version(rate);
    ValueRecord arg{.doubleValue = 0.75};
    int result = -1;
    ASSERT_EQ(engine().VelmoProcedureRun(setRate.handle, 1, setRate.words.data(), &arg, &result), 1);
    EXPECT_EQ(result, 0);
    ValueRecord value{};
    ASSERT_EQ(engine().VelmoValueRetrieve(rate, nullptr, &value), 1);
    EXPECT_EQ(value.doubleValue, 0.75);
    EXPECT_NE(version(rate), before);
}

// A failing run returns 0, leaves result at -1, and reports the procedure's own code 301 and text.
TEST_F(Procedures, FailingFailsWithItsCodeAndText) {
    Made failing = make(L"Failing");
    int result = -1;
    EXPECT_EQ(engine().VelmoProcedureRun(failing.handle, 0, failing.words.data(), nullptr, &result), 0);
    EXPECT_EQ(result, -1);
    const LastError e = lastError();
    EXPECT_EQ(e.code, 301);
    EXPECT_EQ(e.text, L"procedure Failing failed on purpose");
}

// All 33 integer arguments, 0 to 32, are read: their sum is 33 * 32 / 2 = 528. The test passes its
// own 33-word array because creation writes only 32 words.
TEST_F(Procedures, ManyArgumentsAreReadByTheirDeclaredCount) {
    Made many = make(L"ManyArgs");
    ASSERT_EQ(many.count, 33);
    std::vector<int> words(33, 2);
    std::vector<ValueRecord> args(33);
    for (int i = 0; i < 33; ++i) args[static_cast<std::size_t>(i)].intValue = i;
    int result = 0;
    ASSERT_EQ(engine().VelmoProcedureRun(many.handle, 33, words.data(), args.data(), &result), 1);
    EXPECT_EQ(result, 33 * 32 / 2);
}

// The second delete fails with code 402, and a run with the deleted handle fails as well.
TEST_F(Procedures, DeletingTwiceFails) {
    Made two = make(L"TwoArgs");
    EXPECT_EQ(engine().VelmoProcedureHandleDelete(two.handle), 1);
    EXPECT_EQ(engine().VelmoProcedureHandleDelete(two.handle), 0);
    EXPECT_EQ(lastError().code, 402);
    int result = -1;
    ValueRecord args[2] = {};
    EXPECT_EQ(engine().VelmoProcedureRun(two.handle, 2, two.words.data(), args, &result), 0);
    EXPECT_EQ(control().live_procedure_handles(), 0);
}

}  // namespace
}  // namespace standin_test
