#pragma once
// The stand-in's interface with one lie: identifiers of two or more index positions report
// `reported` positions. The stand-in's models stop at 32, so this is how the binding meets an
// engine that reports more than its tuples hold.

#include "TestInterface.h"

namespace binding_test {

class WideDimensionEngine final : public TestInterface {
public:
    explicit WideDimensionEngine(int reported) : TestInterface(STANDIN_DIR "/libvelmo3.so"), reported_(reported) {}

    int VelmoAttributeDimension(int handle, int* fullDimension, int* slicedDimension) override {
        const int status = ForwardingInterface::VelmoAttributeDimension(handle, fullDimension, slicedDimension);
        if (*fullDimension >= 2) *fullDimension = *slicedDimension = reported_;
        return status;
    }

private:
    int reported_;
};

}  // namespace binding_test
