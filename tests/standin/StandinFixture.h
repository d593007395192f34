#pragma once
// Tests of the stand-in engine go through the interface the module uses (iVelmoW_uni_314 over
// the built libvelmo3.so); its control API is looked up in that same library with dlsym.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "InterfaceFactory.h"
#include "iVelmo.h"
#include "StandinControl.h"

namespace standin_test {

using Engine = velmoifc_2_21::iVelmoT<wchar_t>;
using StringRecord = velmoifc_2_21::VelmoStringRecord;
using ValueRecord = velmoifc_2_21::VelmoValueRecord;

inline constexpr int kHandleFlags = 0x48;  // what the binding passes
inline constexpr int kReadOnly = 0x10;

#define STANDIN_WIDE_(text) L##text
#define STANDIN_WIDE(text) STANDIN_WIDE_(text)
inline const std::wstring kSampleModel = STANDIN_WIDE(STANDIN_SAMPLE_MODEL);

struct LastError {
    int code = 0;
    std::wstring text;
};

// A sample model loaded afresh for every test; no failures injected, log off and empty.
class StandinTest : public ::testing::Test {
protected:
    static Engine& engine() {
        static std::shared_ptr<Engine> interface = velmoifc_2_21::createSharedWideInterface(false, STANDIN_DIR);
        if (!interface) throw std::runtime_error("no engine interface for " STANDIN_DIR);
        return *interface;
    }
    static Control& control() { return Control::get(); }

    void SetUp() override {
        engine();
        ASSERT_EQ(control().reset(), 1) << control().last_error();
        ASSERT_EQ(control().load_model_file(STANDIN_SAMPLE_MODEL), 1) << control().last_error();
    }

    void TearDown() override { control().reset(); }

    static LastError lastError() {
        LastError e;
        std::vector<wchar_t> buffer(4096, 0);
        EXPECT_EQ(engine().VelmoAPILastError(&e.code, buffer.data(), 4096), 1);
        e.text = buffer.data();
        return e;
    }

    static int handle(const std::wstring& name, int flags = kHandleFlags) {
        int h = 0;
        EXPECT_EQ(engine().VelmoIdentifierHandleCreate(name.c_str(), nullptr, nullptr, flags, &h), 1)
            << name << ": " << lastError().text;
        return h;
    }

    // The element of a name in a set's family (mode 0: look up only).
    static int element(int set, const std::wstring& name) {
        int e = 0, created = 0;
        EXPECT_EQ(engine().VelmoSetElementNumber(set, name.c_str(), 0, &e, &created), 1) << lastError().code;
        return e;
    }

    static int element(const std::wstring& set, const std::wstring& name) {
        const int h = handle(set);
        const int e = element(h, name);
        engine().VelmoIdentifierHandleDelete(h);
        return e;
    }

    static std::wstring elementName(int set, int element) {
        std::vector<wchar_t> buffer(1024, 0);
        StringRecord record{1024, buffer.data()};
        EXPECT_EQ(engine().VelmoSetElementToName(set, element, &record), 1);
        return buffer.data();
    }

    static int card(int h) {
        int n = -1;
        EXPECT_EQ(engine().VelmoValueCard(h, &n), 1);
        return n;
    }

    static int version(int h) {
        int v = -1;
        EXPECT_EQ(engine().VelmoIdentifierDataVersion(h, &v), 1);
        return v;
    }

    static int liveHandles() {
        return control().live_identifier_handles() + control().live_set_handles() + control().live_procedure_handles();
    }
};

}  // namespace standin_test
