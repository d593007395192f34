// The connection's engine calls where they answer a question rather than pass a status on: set
// membership, by element and by name, against the stand-in engine and against an engine that
// answers it otherwise.

#include <memory>

#include "BindingFixture.h"
#include "EngineCalls.h"
#include "TestInterface.h"

namespace binding_test {
namespace {

// The stand-in, except that a set's value at an element it does not hold comes back as a success
// with the value 0 instead of "no value": an engine may answer membership either way.
class ZeroForNonMembers final : public TestInterface {
public:
    ZeroForNonMembers() : TestInterface(STANDIN_DIR "/libvelmo3.so") {}

    int VelmoValueRetrieve(int handle, int* tuple, VelmoValueRecord* value) override {
        const int status = ForwardingInterface::VelmoValueRetrieve(handle, tuple, value);
        if (status == 1) return status;
        value->intValue = 0;
        return 1;
    }
};

// The stand-in, except that a name no element has comes back as a success with element 0 instead
// of "unknown element": an engine may answer a look-up either way.
class ZeroForUnknownNames final : public TestInterface {
public:
    ZeroForUnknownNames() : TestInterface(STANDIN_DIR "/libvelmo3.so") {}

    int VelmoSetNameToElement(int set, const wchar_t* name, int* element) override {
        const int status = ForwardingInterface::VelmoSetNameToElement(set, name, element);
        if (status == 1) return status;
        *element = 0;
        return 1;
    }
};

class EngineCallsTest : public BindingTest {};

TEST_F(EngineCallsTest, AnElementIsInASetWhenItsValueThereIsOne) {
    const int berlin = element(L"Cities", L"Berlin"), paris = element(L"Cities", L"Paris");
    Handle hubs(L"Hubs");
    for (auto engine : {standinInterface(), std::shared_ptr<EngineInterface>(std::make_shared<ZeroForNonMembers>())}) {
        velmopy::EngineCalls calls(engine);
        EXPECT_TRUE(calls.set_contains(hubs, berlin));
        EXPECT_FALSE(calls.set_contains(hubs, paris));
        EXPECT_FALSE(calls.set_contains(hubs, 0));
    }
}

TEST_F(EngineCallsTest, ASetHasANameWhenTheLookUpGivesAnElement) {
    Handle hubs(L"Hubs");
    const auto name = [](const wchar_t* text) { return velmopy::checkedName(text, "test"); };
    const auto zeroForUnknown = std::shared_ptr<EngineInterface>(std::make_shared<ZeroForUnknownNames>());
    for (auto engine : {standinInterface(), zeroForUnknown}) {
        velmopy::EngineCalls calls(engine);
        EXPECT_TRUE(calls.set_has_name(hubs, name(L"Berlin")));
        EXPECT_FALSE(calls.set_has_name(hubs, name(L"Paris")));  // a member of the superset only
        EXPECT_FALSE(calls.set_has_name(hubs, name(L"Rome")));   // no element at all
    }
}

}  // namespace
}  // namespace binding_test
