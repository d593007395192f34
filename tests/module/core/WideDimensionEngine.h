#pragma once
// The stand-in's interface with one lie: identifiers of two or more index positions report
// `reported` positions. The stand-in's models stop at 32, so this is how the binding meets an
// engine that reports more than its tuples hold.

#include "ForwardingInterface.h"
#include "InterfaceFactory.h"
#include "iVelmoW_uni_314.h"

namespace binding_test {

class WideDimensionEngine final : public velmoifc_2_21::ForwardingInterface<velmoifc_2_21::Wide314Policy> {
public:
    explicit WideDimensionEngine(int reported)
        : ForwardingInterface(STANDIN_DIR "/libvelmo3.so", &velmoifc_2_21::signalHubLibraryPath), reported_(reported) {}

    int VelmoAttributeDimension(int handle, int* fullDimension, int* slicedDimension) override {
        const int status = ForwardingInterface::VelmoAttributeDimension(handle, fullDimension, slicedDimension);
        if (*fullDimension >= 2) *fullDimension = *slicedDimension = reported_;
        return status;
    }

    int UnderlyingVelmoIsUnicode() override { return 1; }
    wchar_t* ConvertToVelmo(wchar_t*, std::size_t, const wchar_t*) override { return nullptr; }
    char* ConvertToVelmo(char*, std::size_t, const wchar_t*) override { return nullptr; }
    wchar_t* ConvertFromVelmo(wchar_t*, std::size_t, const wchar_t*) override { return nullptr; }
    wchar_t* ConvertFromVelmo(wchar_t*, std::size_t, const char*) override { return nullptr; }

private:
    int reported_;
};

}  // namespace binding_test
