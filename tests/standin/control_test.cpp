// The control API: injected failures and the last error, the call log, generated rows.

#include "StandinFixture.h"

namespace standin_test {
namespace {

class ControlApi : public StandinTest {
protected:
    // The log entry at a zero-based index; a failed lookup reports the control API's own error.
    static StandinCall entry(int index) {
        StandinCall call{};
        EXPECT_EQ(control().log_entry(index, &call), 1) << control().last_error();
        return call;
    }
};

TEST_F(ControlApi, AnInjectedFailureHitsTheCallAskedForAndIsReportedThroughTheLastError) {
    // Call number 2 is hit: the first VelmoValueCard after injection succeeds and only the second
    // returns 0, with code 377. Functions are named by their exported symbol, hence no W here and
    // VelmoAPILastErrorW further down.
    ASSERT_EQ(control().inject_failure("VelmoValueCard", 2, 377, "card refused"), 1);
    const int h = handle(L"Demand");
    int n = -1;
    EXPECT_EQ(engine().VelmoValueCard(h, &n), 1);
    n = -1;
    EXPECT_EQ(engine().VelmoValueCard(h, &n), 0);
    EXPECT_EQ(n, -1) << "an injected failure touches no output";
    // What the binding's error translation reads: 256 characters at most.
    int code = 0;
    // Filled with '#' so the comparison shows the text ends at its own terminator.
    std::vector<wchar_t> message(256, L'#');
    ASSERT_EQ(engine().VelmoAPILastError(&code, message.data(), 256), 1);
    EXPECT_EQ(code, 377);
    EXPECT_EQ(std::wstring(message.data()), L"card refused");
    EXPECT_EQ(engine().VelmoValueCard(h, &n), 1) << "only that one call fails";
}

TEST_F(ControlApi, InjectedFailuresOnEveryCallWithDefaultsUntilCleared) {
    // Call number 0 fails every call until cleared; code 0 and empty text fall back to 499 and a
    // message naming the function.
    ASSERT_EQ(control().inject_failure("VelmoMeRootCount", 0, 0, ""), 1);
    int count = 0;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(engine().VelmoMeRootCount(&count), 0);
    const LastError e = lastError();
    EXPECT_EQ(e.code, 499);
    EXPECT_EQ(e.text, L"injected failure in VelmoMeRootCount");
    control().clear_failures();
    EXPECT_EQ(engine().VelmoMeRootCount(&count), 1);
}

TEST_F(ControlApi, TheLastErrorReadItselfCanFail) {
    // A null text is accepted; only the first read fails and the second succeeds.
    ASSERT_EQ(control().inject_failure("VelmoAPILastErrorW", 1, 0, nullptr), 1);
    int code = -1;
    std::vector<wchar_t> message(256, 0);
    EXPECT_EQ(engine().VelmoAPILastError(&code, message.data(), 256), 0);
    EXPECT_EQ(engine().VelmoAPILastError(&code, message.data(), 256), 1);
}

TEST_F(ControlApi, InjectionNeedsAnExportedFunction) {
    // Each row is refused with a non-empty message: VelmoValueSearchW is not exported,
    // VelmoValueCardW is not the exported name, the empty name names nothing, and call number -1
    // is refused though the name is right.
    const std::pair<const char*, int> rows[] = {{"VelmoValueSearchW", 1}, {"VelmoValueCardW", 1}, {"", 1},
                                                {"VelmoValueCard", -1}};
    for (const auto& [function, call] : rows) {
        EXPECT_EQ(control().inject_failure(function, call, 1, "x"), 0) << function;
        EXPECT_NE(std::string(control().last_error()), "");
    }
}

TEST_F(ControlApi, TheLastErrorHoldsAtMost4095Characters) {
    const std::string longText(5000, 'e');
    // 5000 characters go in; the kept error is cut to 4095.
    ASSERT_EQ(control().inject_failure("VelmoMeRootCount", 1, 9, longText.c_str()), 1);
    int count = 0;
    ASSERT_EQ(engine().VelmoMeRootCount(&count), 0);
    // -1: the engine writes straight into the caller's 4096 characters.
    std::vector<wchar_t> message(4100, L'#');
    int code = 0;
    ASSERT_EQ(engine().VelmoAPILastError(&code, message.data(), -1), 1);
    EXPECT_EQ(std::wstring(message.data()), std::wstring(4095, L'e'));
    // Position 4096 keeps its '#': with length -1 nothing is written past 4096 characters, the
    // 4095 plus a terminator.
    EXPECT_EQ(message[4096], L'#');
    std::vector<wchar_t> small(256, L'#');
    // With room for 256 the text is cut to 255 characters and a terminator.
    ASSERT_EQ(engine().VelmoAPILastError(&code, small.data(), 256), 1);
    EXPECT_EQ(std::wstring(small.data()), std::wstring(255, L'e'));
}

TEST_F(ControlApi, TheCallLogRecordsHandlesCountsFlagsAndTextLengths) {
    // Big gets 1500 rows before logging starts, so neither the fill nor the handles taken next
    // appear in the log.
    ASSERT_EQ(control().fill("Big", 1500), 1);
    const int quiet = handle(L"Big"), label = handle(L"Label");
    int amsterdam = element(L"Cities", L"Amsterdam");
    EXPECT_EQ(control().log_size(), 0) << "off until switched on";
    control().log_enable(1);
    // Only calls between log_enable(1) and log_enable(0) are logged, so the log ends with four
    // entries: this create, two NextMulti reads and the assign; the VelmoValueCard after switching
    // off is left out.
    const int h = handle(L"Big", 8264);
    std::vector<int> tuples(2048);
    std::vector<ValueRecord> values(1024);
    int count = 1024;
    ASSERT_EQ(engine().VelmoValueNextMulti(h, &count, tuples.data(), values.data()), 1);
    count = 1024;
    // The second read asks for 1024 again but only 476 remain: 1500 - 1024.
    ASSERT_EQ(engine().VelmoValueNextMulti(h, &count, tuples.data(), values.data()), 1);
    wchar_t text[] = L"quay";
    StringRecord record{4, text};
    // The record's length of 4 is what the log keeps as text_length, and the one value assigned
    // shows as count 1.
    ASSERT_EQ(engine().VelmoValueAssign(label, &amsterdam, &record), 1);
    control().log_enable(0);
    engine().VelmoValueCard(quiet, &count);

    ASSERT_EQ(control().log_size(), 4);
    const StandinCall create = entry(0);
    EXPECT_STREQ(create.function, "VelmoIdentifierHandleCreateW");
    EXPECT_EQ(create.handle, h);
    EXPECT_EQ(create.flags, 8264);
    EXPECT_STREQ(create.text, "Big");
    EXPECT_EQ(create.status, 1);
    const StandinCall first = entry(1), second = entry(2);
    EXPECT_STREQ(first.function, "VelmoValueNextMultiW");
    EXPECT_EQ(first.handle, h);
    EXPECT_EQ(first.count, 1024);
    EXPECT_EQ(first.delivered, 1024);
    EXPECT_EQ(second.delivered, 476);
    EXPECT_EQ(control().log_count("VelmoValueNextMultiW"), 2);
    const StandinCall assign = entry(3);
    EXPECT_STREQ(assign.function, "VelmoValueAssignW");
    EXPECT_EQ(assign.text_length, 4);
    EXPECT_EQ(assign.count, 1);
    StandinCall none{};
    // Index 4 is past the last of the four entries and is refused.
    EXPECT_EQ(control().log_entry(4, &none), 0);
    control().log_clear();
    EXPECT_EQ(control().log_size(), 0);
}

TEST_F(ControlApi, FillWritesTheFirstTuplesOfTheIndexProduct) {
    ASSERT_EQ(control().fill("Big3", 250), 1);
    const int big3 = handle(L"Big3");
    EXPECT_EQ(card(big3), 250);
    int tuple[3] = {element(L"I", L"i0001"), element(L"J", L"j0003"), element(L"K", L"k050")};
    ValueRecord value{};
    ASSERT_EQ(engine().VelmoValueRetrieve(big3, tuple, &value), 1);
    // 249.5 means row 249, the last of the 250 written, so this tuple is the 250th in product
    // order.
    EXPECT_EQ(value.doubleValue, 249.5) << "row r holds r + 0.5, the last position turning fastest";
    // A row count beyond the index product, a set and an unknown name are each refused with the
    // message shown.
    const std::tuple<const char*, long long, const char*> failing[] = {
        {"Other", 1001, "'Other' has 1000 tuples in its index product, not 1001"},
        {"Cities", 1, "'Cities' is not a parameter"},
        {"Nope", 1, "unknown identifier 'Nope'"},
    };
    for (const auto& [name, rows, message] : failing) {
        EXPECT_EQ(control().fill(name, rows), 0);
        EXPECT_EQ(std::string(control().last_error()), message);
    }
    // Label and HubOf can be filled too; HubOf then counts exactly the 3 rows asked for.
    ASSERT_EQ(control().fill("Label", 2), 1);
    ASSERT_EQ(control().fill("HubOf", 3), 1);
    EXPECT_EQ(card(handle(L"HubOf")), 3);
}

TEST_F(ControlApi, EndStyleTakesOnlyItsTwoValues) {
    EXPECT_EQ(control().set_end_style(2), 0);
    EXPECT_EQ(control().set_end_style(1), 1);
}

TEST_F(ControlApi, ResetReloadsTheModelAndClearsTheSwitches) {
    const int h = handle(L"Demand");
    ASSERT_EQ(engine().VelmoIdentifierEmpty(h), 1);
    // Call number 0 fails every VelmoValueCard, so the card below would fail unless reset cleared
    // the injection.
    ASSERT_EQ(control().inject_failure("VelmoValueCard", 0, 1, "x"), 1);
    control().log_enable(1);
    ASSERT_EQ(control().reset(), 1);
    EXPECT_EQ(control().log_size(), 0);
    // Demand, emptied above, holds 2 values again: reset reloads the model.
    EXPECT_EQ(card(handle(L"Demand")), 2) << "the model as loaded, no failure injected";
    EXPECT_EQ(control().log_size(), 0) << "the log is off again";
}

TEST_F(ControlApi, ProjectOpenAndCloseThroughTheEngine) {
    int project = 0;
    // A path padded with spaces on both sides still opens.
    ASSERT_EQ(engine().VelmoProjectOpen((L"  " + kSampleModel + L"  ").c_str(), &project), 1) << lastError().text;
    EXPECT_GT(project, 0);
    const int h = handle(L"Rate");
    // A project number never handed out fails with 402 and leaves the open project as it is.
    EXPECT_EQ(engine().VelmoProjectClose(project + 1, 0), 0);
    EXPECT_EQ(lastError().code, 402);
    ASSERT_EQ(engine().VelmoProjectClose(project, 0), 1);
    int n = 0;
    // Closing drops the model: a handle taken while it was open and the root count both fail, the
    // latter with 412.
    EXPECT_EQ(engine().VelmoValueCard(h, &n), 0);
    EXPECT_EQ(engine().VelmoMeRootCount(&n), 0);
    EXPECT_EQ(lastError().code, 412);
    EXPECT_EQ(engine().VelmoProjectClose(project, 0), 0) << "closed already";
}

}  // namespace
}  // namespace standin_test
