#pragma once
// A connection on the sample model of the stand-in engine, for the table exchange, which needs
// no interpreter. Every test must give back each handle it took.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ColumnMapping.h"
#include "fixtures.h"
#include "Connection.h"
#include "StandinControl.h"
#include "TextConversions.h"
#include "VelmoException.h"

namespace exchange_test {

// One record per name, with the given modes and no mapping.
inline std::vector<velmopy::ColumnOptions> optionsFor(
    const std::vector<std::wstring>& names, velmopy::ValidationMode validation = velmopy::ValidationMode::Report,
    velmopy::ElementMode extend = velmopy::ElementMode::Extend) {
    return velmopy::createColumnOptions(names, {extend, validation, false},
                                        [](const std::wstring&) { return std::optional<std::wstring>(); }, "test");
}

// Runs `build` with a pool that grants 0, 1, 2, ... allocations before refusing, and gives the
// distinct refusals that came after the columns got their room: cells refused partway through the
// table, and columns that could not be finished.
template <class Build>
inline std::vector<std::string> refusalsPartway(Build build) {
    std::vector<std::string> partway;
    for (int grants = 0; grants < 64; ++grants) {
        arrow4cxx::testing::RefusingPool pool;
        pool.grantsLeft = grants;
        std::string message;
        try {
            build(&pool);
        } catch (const std::exception& e) {
            message = e.what();
        }
        if (message.empty()) break;  // enough grants: the table was built
        if (message.find("cannot hold") == std::string::npos && (partway.empty() || partway.back() != message))
            partway.push_back(message);
    }
    return partway;
}

class ExchangeTest : public ::testing::Test {
protected:
    static standin_test::Control& control() { return standin_test::Control::get(); }
    static int liveHandles() { return control().live_identifier_handles() + control().live_set_handles(); }

    void SetUp() override {
        ASSERT_EQ(control().reset(), 1) << control().last_error();
        api = std::make_unique<velmopy::Connection>(STANDIN_DIR, velmopy::fromUtf8(STANDIN_SAMPLE_MODEL), false);
        baseline_ = liveHandles();
    }

    void TearDown() override {
        control().clear_failures();
        EXPECT_EQ(liveHandles(), baseline_) << "engine handles left behind";
        EXPECT_EQ(api->catalogue().open_data_handles(), 0);
        api.reset();
    }

    // The column mapping of `options`, with handlers of its own.
    velmopy::ColumnLayout mapOptions(const std::vector<velmopy::ColumnOptions>& options) {
        velmopy::ExchangeHandlers handlers;
        return velmopy::createColumnMapping(*api, handlers, options, "createColumnMapping");
    }
    velmopy::ColumnLayout map(const std::vector<std::wstring>& names) { return mapOptions(optionsFor(names)); }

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

    std::unique_ptr<velmopy::Connection> api;

private:
    int baseline_ = 0;
};

}  // namespace exchange_test
