#pragma once
// A connection on the sample model of the stand-in engine, for the table exchange. The
// connection records a Python owner, so the program runs an interpreter of its own (started once);
// the exchange itself needs none beyond that. Every test must give back each handle it took.

#include <gtest/gtest.h>

#include <pybind11/embed.h>

#include <memory>
#include <string>
#include <vector>

#include "StandinControl.h"
#include "TextConversions.h"
#include "VelmoAPI.h"
#include "VelmoException.h"

namespace exchange_test {

class ExchangeTest : public ::testing::Test {
protected:
    static standin_test::Control& control() { return standin_test::Control::get(); }
    static int liveHandles() { return control().live_identifier_handles() + control().live_set_handles(); }

    static void SetUpTestSuite() {
        if (!Py_IsInitialized()) {
            static pybind11::scoped_interpreter interpreter;
        }
    }

    void SetUp() override {
        ASSERT_EQ(control().reset(), 1) << control().last_error();
        api = std::make_unique<velmopy::VelmoAPI>(STANDIN_DIR, velmopy::fromUtf8(STANDIN_SAMPLE_MODEL),
                                                  pybind11::none(), false);
        baseline_ = liveHandles();
    }

    void TearDown() override {
        control().clear_failures();
        EXPECT_EQ(liveHandles(), baseline_) << "engine handles left behind";
        EXPECT_EQ(api->catalogue().open_data_handles(), 0);
        api.reset();
    }

    // Runs `f` and gives the text of the VelmoPyException it throws ("" when none).
    template <class F>
    static std::string failureOf(F f) {
        try {
            f();
        } catch (const velmopy::VelmoPyException& e) {
            EXPECT_EQ(e.code(), 100);
            return e.what();
        }
        return "";
    }

    // The number of values (or elements) an identifier holds, asked of the engine itself.
    static int card(const std::wstring& name) {
        velmopy::EngineInterface& engine = *velmopy::get_velmo_interface();
        int handle = 0, n = -1;
        engine.VelmoIdentifierHandleCreate(name.c_str(), nullptr, nullptr, velmo_engine_codes::kHandleFlags, &handle);
        engine.VelmoValueCard(handle, &n);
        engine.VelmoIdentifierHandleDelete(handle);
        return n;
    }

    std::unique_ptr<velmopy::VelmoAPI> api;

private:
    int baseline_ = 0;
};

}  // namespace exchange_test
