#include "VelmoIdentifierBase.h"

#include <utility>

#include "EngineStatus.h"
#include "EngineText.h"

namespace velmopy {

using namespace velmo_engine_codes;

VelmoIdentifierBase::VelmoIdentifierBase(std::wstring name) : identifierName(std::move(name)) {}

VelmoIdentifierBase::~VelmoIdentifierBase() {
    EngineInterface* engine = maker.get();
    if (!engine) return;
    // A deletion the engine refuses leaves the handle with it: the line on standard error says so.
    for (int* owned : {&ownedHandle, &rangeSet}) {
        if (*owned == 0) continue;
        deleteIdentifierHandleReporting(*engine, *owned);
        *owned = 0;
    }
}

void VelmoIdentifierBase::createHandle(const TerminatedText& name, int extraFlags) {
    EngineInterface& engine = currentEngine("VelmoIOHandler");
    maker = shared_velmo_interface();
    const int status = engine.VelmoIdentifierHandleCreate(name.c_str(), nullptr, nullptr,
                                                          extraFlags | kHandleFlags, &ownedHandle);
    if (status == 1) {
        handle = ownedHandle;
        return;
    }
    handleError = readLastError(engine, kHandlerErrorCapacity);
    if (handleError.code == 0)
        handle = ownedHandle;
    else
        ownedHandle = 0;  // whatever the engine left there is not ours to delete
}

bool VelmoIdentifierBase::readAttributes() {
    EngineInterface& engine = currentEngine("VelmoIOHandler");
    attributeErrorText.clear();
    int type = 0, full = 0, sliced = 0, s = 0;
    bool read = engine.VelmoAttributeType(handle, &type) == 1 && engine.VelmoAttributeDimension(handle, &full, &sliced) == 1;
    // The engine writes one slicing entry per position: more than 32 would run past `slicing`.
    // Such an identifier is refused by the reader and writer right after this.
    if (read && full >= 0 && full <= kMaxDimension) read = engine.VelmoAttributeSlicing(handle, slicing.data()) == 1;
    if (read) read = engine.VelmoAttributeStorage(handle, &s) == 1;
    if (!read) {
        // Half-read attributes would pass values of one storage kind as another: nothing is kept.
        const EngineError error = readLastError(engine, kHandlerErrorCapacity);
        attributeErrorText = error.text.empty() ? L"engine error " + std::to_wstring(error.code) : error.text;
        type = full = sliced = s = 0;
        slicing.fill(0);
    }
    identifierType = type;
    fullDimension = full;
    slicedDimension = sliced;
    storage = s == velmoifc_2_21::Storage::Element ? velmoifc_2_21::Storage::Integer : s;
    return read;
}

}  // namespace velmopy
