#pragma once
// The base of the binding tests' engine doubles: the current wide interface over a given engine
// library (none: every engine function missing), with the client-side hooks that a wide client
// does not use. A double overrides only the answer it changes.

#include <cstddef>

#include "ForwardingInterface.h"
#include "InterfaceFactory.h"
#include "iVelmoW_uni_314.h"

namespace binding_test {

class TestInterface : public velmoifc_2_21::ForwardingInterface<velmoifc_2_21::Wide314Policy> {
public:
    // With the stand-in's library and its companion, or with no engine at all.
    explicit TestInterface(const char* library)
        : ForwardingInterface(library, library ? &velmoifc_2_21::signalHubLibraryPath : nullptr) {}

    int UnderlyingVelmoIsUnicode() override { return 1; }
    wchar_t* ConvertToVelmo(wchar_t*, std::size_t, const wchar_t*) override { return nullptr; }
    char* ConvertToVelmo(char*, std::size_t, const wchar_t*) override { return nullptr; }
    wchar_t* ConvertFromVelmo(wchar_t*, std::size_t, const wchar_t*) override { return nullptr; }
    wchar_t* ConvertFromVelmo(wchar_t*, std::size_t, const char*) override { return nullptr; }
};

}  // namespace binding_test
