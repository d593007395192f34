#pragma once
// The binding's reader and writer and its domains reach the engine only through the current
// engine interface: these tests publish the stand-in's interface through the same seam a
// connection uses, load the sample model afresh and check that every scenario gives back each
// engine handle it took.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CurrentInterface.h"
#include "InterfaceFactory.h"
#include "StandinControl.h"

namespace binding_test {

using velmopy::EngineInterface;
using velmoifc_2_21::VelmoStringRecord;
using velmoifc_2_21::VelmoValueRecord;

class BindingTest : public ::testing::Test {
protected:
    // Built on the first call and kept for the whole test process, so every test shares one
    // interface; a null result stays null, so every call then throws.
    static std::shared_ptr<EngineInterface> standinInterface() {
        static std::shared_ptr<EngineInterface> interface =
            velmoifc_2_21::createSharedWideInterface(true, STANDIN_DIR);
        if (!interface) throw std::runtime_error("no engine interface for " STANDIN_DIR);
        return interface;
    }
    static EngineInterface& engine() { return *standinInterface(); }
    static standin_test::Control& control() { return standin_test::Control::get(); }

    void SetUp() override {
        // ASSERT in SetUp stops the test body when the reset or the model load fails.
        velmopy::set_current_velmo_interface(standinInterface());
        ASSERT_EQ(control().reset(), 1) << control().last_error();
        ASSERT_EQ(control().load_model_file(STANDIN_SAMPLE_MODEL), 1) << control().last_error();
        // Taken after the model load, so handles the loaded model itself holds count as the
        // baseline and not as a leak.
        baseline_ = liveHandles();
    }

    void TearDown() override {
        // Checked before the reset, so handles a test left behind still show in the count.
        EXPECT_EQ(liveHandles(), baseline_) << "engine handles left behind";
        control().reset();
    }

    static int liveHandles() { return control().live_identifier_handles() + control().live_set_handles(); }

    // The call log from now on.
    static void startLog() {
        control().log_clear();
        control().log_enable(1);
    }
    static std::vector<StandinCall> log() {
        // Sized from the log's length, then each entry is filled by its index.
        std::vector<StandinCall> calls(static_cast<std::size_t>(control().log_size()));
        for (std::size_t i = 0; i < calls.size(); ++i) control().log_entry(static_cast<int>(i), &calls[i]);
        return calls;
    }
    static std::vector<StandinCall> log(const std::string& function) {
        std::vector<StandinCall> calls;
        for (const StandinCall& c : log())
            if (function == c.function) calls.push_back(c);
        return calls;
    }
    static std::vector<std::string> logFunctions() {
        std::vector<std::string> names;
        for (const StandinCall& c : log()) names.emplace_back(c.function);
        return names;
    }

    // Raw engine helpers for setting up and checking, each giving its handle back.
    struct Handle {
        int id = 0;
        explicit Handle(const std::wstring& name) {
            // A failed create is a non-fatal expectation; id then stays 0.
            EXPECT_EQ(engine().VelmoIdentifierHandleCreate(name.c_str(), nullptr, nullptr, 0x48, &id), 1);
        }
        ~Handle() { engine().VelmoIdentifierHandleDelete(id); }
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        // Lets a Handle be passed straight to engine calls that take an int handle.
        operator int() const { return id; }
    };
    static int element(const std::wstring& set, const std::wstring& name) {
        Handle h(set);
        // e stays 0 when the look-up fails.
        int e = 0, created = 0;
        engine().VelmoSetElementNumber(h, name.c_str(), 0, &e, &created);
        return e;
    }
    static std::wstring identifierName(int handle) {
        // Zero-filled, so a failing call gives an empty name.
        wchar_t buffer[256] = {};
        VelmoStringRecord record{256, buffer};
        engine().VelmoAttributeName(handle, &record);
        return buffer;
    }
    static int card(const std::wstring& name) {
        Handle h(name);
        // -1 is left when the call fails, telling that apart from an empty set's 0.
        int n = -1;
        engine().VelmoValueCard(h, &n);
        return n;
    }
    static std::wstring text(const std::wstring& name, std::vector<int> tuple) {
        Handle h(name);
        std::wstring buffer(4096, L'\0');
        VelmoStringRecord record{4096, buffer.data()};
        // An empty tuple is passed as nullptr.
        engine().VelmoValueRetrieve(h, tuple.empty() ? nullptr : tuple.data(), &record);
        // c_str cuts at the first null, so the padding of the 4096-character buffer is dropped.
        return buffer.c_str();
    }
    static void assignText(const std::wstring& name, std::vector<int> tuple, const std::wstring& value) {
        Handle h(name);
        // The record needs a non-const pointer, so the value is copied; its size excludes the
        // terminator.
        std::wstring copy = value;
        VelmoStringRecord record{static_cast<int>(copy.size()), copy.data()};
        ASSERT_EQ(engine().VelmoValueAssign(h, tuple.empty() ? nullptr : tuple.data(), &record), 1);
    }

private:
    int baseline_ = 0;
};

}  // namespace binding_test
