// What the stand-in exports: the functions the binding calls, under the names it looks up, and
// nothing it does not model, so such a call reaches MethodNotSupportedException honestly.

#include <dlfcn.h>

#include "StandinFixture.h"

namespace standin_test {
namespace {

class Exports : public StandinTest {
protected:
    // RTLD_NOLOAD returns a handle only for a library already loaded, so the symbols checked are
    // those of the very copy the interface loaded, and no second copy is mapped.
    static void* library(const char* file) {
        void* h = dlopen((std::string(STANDIN_DIR "/") + file).c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(h, nullptr) << file << " is loaded by the interface";
        return h;
    }
};

TEST_F(Exports, EveryFunctionTheBindingCallsUnderItsName) {
    const char* engineFunctions[] = {
        "VelmoAttributeNameW", "VelmoAttributeType", "VelmoAttributeStorage", "VelmoAttributeDimension",
        "VelmoAttributeRootDomain", "VelmoAttributeDeclarationDomain", "VelmoAttributeCallDomain",
        "VelmoAttributeSlicing", "VelmoAttributeFlagsSet", "VelmoAttributeFlagsGet", "VelmoAttributeElementRange",
        "VelmoIdentifierHandleCreateW", "VelmoIdentifierHandleDelete", "VelmoIdentifierEmpty",
        "VelmoIdentifierDataVersion", "VelmoValueCard", "VelmoValueResetHandle", "VelmoValueNextW",
        "VelmoValueNextMultiW", "VelmoValueRetrieveW", "VelmoValueAssignW", "VelmoValueAssignMultiW",
        "VelmoSetElementNumberW", "VelmoSetAddElementW", "VelmoSetAddElementRecursiveMulti", "VelmoSetElementToNameW",
        "VelmoSetOrdinalToNameW", "VelmoSetNameToElementW", "VelmoSetIsCalendar", "VelmoSetElementToDate",
        "VelmoSetDateToElement", "VelmoProcedureHandleCreateW", "VelmoProcedureHandleDelete", "VelmoProcedureRunW",
        "VelmoAPILastErrorW", "VelmoProjectOpenW", "VelmoProjectClose", "VelmoMeRootCount", "VelmoMeOpenRoot",
        "VelmoMeOpenNodeW", "VelmoMeNameW", "VelmoMeRelativeNameW", "VelmoMeType", "VelmoMeTypeNameW",
        "VelmoMeGetAttributeW", "VelmoMeSetAttributeW", "VelmoMeAttributes", "VelmoMeAttributeNameW", "VelmoMeFirst",
        "VelmoMeNext"};
    void* engineLibrary = library("libvelmo3.so");
    // Text functions are looked up under their W names, the others under their plain names.
    for (const char* name : engineFunctions) EXPECT_NE(dlsym(engineLibrary, name), nullptr) << name;
    // Not the other string form, not the plain name of a text function, nothing unmodelled.
    for (const char* name : {"VelmoAttributeNameA", "VelmoAttributeName", "VelmoValueSearchW", "DLLGetSignalHub",
                             "VelmoGetSignalHub"})
        EXPECT_EQ(dlsym(engineLibrary, name), nullptr) << name;
    // DLLGetSignalHub lives in the companion library, not in libvelmo3.so.
    void* companion = library("libSignalHub.so");
    EXPECT_NE(dlsym(companion, "DLLGetSignalHub"), nullptr);
}

TEST_F(Exports, AnUnmodelledFunctionIsNotFoundThroughTheInterface) {
    int tuple = 0;
    ValueRecord value{};
    try {
        // Calling a function the library does not export throws MethodNotSupportedException naming
        // the missing symbol, rather than returning a status.
        engine().VelmoValueSearch(handle(L"Demand"), &tuple, &value);
        FAIL() << "VelmoValueSearchW is not part of the stand-in";
    } catch (const velmoifc_2_21::MethodNotSupportedException& e) {
        EXPECT_STREQ(e.what(), "VelmoValueSearchW not found.");
    }
    // DLLGetSignalHub through the interface answers from libSignalHub.so with a nonzero value.
    EXPECT_NE(engine().DLLGetSignalHub(), 0) << "the companion answers";
}

}  // namespace
}  // namespace standin_test
