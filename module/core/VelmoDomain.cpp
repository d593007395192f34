/*
 * Implements the index domains. Each init first deletes the set handles of the previous init, then
 * reads the identifier's dimensions, asks the engine for one set handle per position and sets the
 * domain flag on sets. A failed engine call does not throw: noteStatus keeps the first failure
 * with the engine's last error, and refuseFailure throws it later for a caller that needs the
 * domain. Set handles are deleted through maker, the interface taken at init, not through the
 * current one. elementNameAt maps a free position to its set, past the fixed ones, and reads an
 * element name from it.
 */
#include "VelmoDomain.h"

#include <string>

#include "EngineStatus.h"
#include "EngineText.h"
#include "Refusal.h"
#include "VelmoException.h"

namespace velmopy {

using namespace velmo_engine_codes;

// The interface is looked up again at every call; a missing one is refused under the caller's
// operation name.
EngineInterface& currentEngine(const char* operation) {
    EngineInterface* engine = get_velmo_interface();
    if (!engine)
        refuse(operation, "No engine interface: construct a VelmoAPI first");
    return *engine;
}

VelmoDomain::VelmoDomain() = default;

VelmoDomain::~VelmoDomain() { releaseSets(); }

void VelmoDomain::init(unsigned int handle) {
    // Releasing first also clears the recorded failure, so a second init starts with no failure.
    releaseSets();
    initDimensionsAndName(handle);
}

void VelmoDomain::initDimensionsAndName(unsigned int handle) {
    if (handle == 0) return;
    EngineInterface& engine = currentEngine("VelmoDomain");
    int full = 0, sliced = 0;
    // A failed read is recorded, not thrown: the range check below still runs on what the
    // variables hold, 0 when the engine wrote nothing.
    noteStatus(engine, engine.VelmoAttributeDimension(static_cast<int>(handle), &full, &sliced));
    // Set before the check so that name(), which answers empty while identifier is 0, can name the
    // identifier in the refusal.
    identifier = handle;
    // The engine fills one set handle per position into setHandles: more than it holds, or a
    // free part larger than the whole, would run past it.
    if (full > kMaxDimension || full < 0 || sliced < 0 || sliced > full)
        refuse("VelmoDomain", "Identifier ", quoted(name()), " has ", full, " index positions (", sliced,
               " free); at most ", kMaxDimension, " are supported");
    fullDimension = full;
    slicedDimension = sliced;
    // Example: 3 positions with 2 free give fixedPositions 1, so the free positions' sets start at
    // setHandles[1].
    fixedPositions = full - sliced;
}

std::wstring VelmoDomain::name() const {
    if (identifier == 0) return {};
    EngineInterface& engine = currentEngine("VelmoDomain");
    std::wstring buffer;
    return std::wstring(readEngineText(buffer, kHeldNameCapacity, true, [&](velmoifc_2_21::VelmoStringRecord* text) {
                            return engine.VelmoAttributeName(static_cast<int>(identifier), text);
                        }).text);
}

void VelmoDomain::initSets(unsigned int handle, int (EngineInterface::*fetch)(int, int*)) {
    releaseSets();
    initDimensionsAndName(handle);
    maker = shared_velmo_interface();
    EngineInterface& engine = currentEngine("VelmoDomain");
    // The fetch runs even for handle 0; only its status is then ignored.
    const int status = (engine.*fetch)(static_cast<int>(handle), setHandles);
    if (handle != 0) noteStatus(engine, status);  // handle 0 names no identifier: nothing to fail
    for (std::int64_t i = 0; i < slicedDimension; ++i)
        noteStatus(engine, engine.VelmoAttributeFlagsSet(setHandles[i], kDomainSetFlag));
}

void VelmoDomain::noteStatus(EngineInterface& engine, int status) {
    // Later statuses are dropped so that the recorded error stays the one read right after the
    // first failure.
    if (status == 1 || failed) return;
    failed = true;
    failure = readLastError(engine, kErrorMessageCapacity);
}

void VelmoDomain::refuseFailure(std::string_view operation, const std::string& what) const {
    if (!failed) return;
    // A failure whose last error could not itself be read is thrown as the engine's error, without
    // naming `what`.
    if (failure.status != 1) throwEngineError(failure);
    throwEngineRefusal(failure, operation, what);
}

void VelmoDomain::releaseSets() noexcept {
    // A deletion the engine refuses leaves the handle with it: the line on standard error says so.
    if (EngineInterface* engine = maker.get())
        for (const int set : setHandles)
            if (set != 0) deleteIdentifierHandleReporting(*engine, set);
    // Cleared even when there is no maker, so that a later release never deletes these handles
    // again.
    for (int& set : setHandles) set = 0;
    fullDimension = slicedDimension = fixedPositions = 0;
    identifier = 0;
    failed = false;
    failure = {};
}

void VelmoRootDomain::init(unsigned int handle) { initSets(handle, &EngineInterface::VelmoAttributeRootDomain); }

void VelmoDeclarationDomain::init(unsigned int handle) {
    initSets(handle, &EngineInterface::VelmoAttributeDeclarationDomain);
}

void VelmoCallDomain::init(unsigned int handle) { initSets(handle, &EngineInterface::VelmoAttributeCallDomain); }

void VelmoRangeDomain::init(unsigned int handle) {
    releaseSets();
    maker = shared_velmo_interface();
    EngineInterface& engine = currentEngine("VelmoRangeDomain");
    noteStatus(engine, engine.VelmoAttributeElementRange(static_cast<int>(handle), &setHandles[0]));
    // A range domain has one free position only when the engine gave it a set; fullDimension and
    // fixedPositions stay 0.
    if (setHandles[0] != 0) slicedDimension = 1;
}

std::wstring elementNameAt(const VelmoDomain& domain, std::uint64_t position, unsigned int element) {
    std::wstring buffer;
    return std::wstring(elementNameAt(domain, position, element, buffer).text);
}

EngineText elementNameAt(const VelmoDomain& domain, std::uint64_t position, unsigned int element,
                         std::wstring& buffer) {
    // A position that is not free answers status 1 with no text, without calling the engine.
    if (position >= static_cast<std::uint64_t>(domain.slicedDimension)) return {1, {}};
    // Free positions follow the fixed ones: with fixedPositions 1, position 0 reads setHandles[1].
    const int set = domain.setHandles[position + static_cast<std::uint64_t>(domain.fixedPositions)];
    EngineInterface& engine = currentEngine("elementNameAt");
    // An engine that reports success without writing must not hand back the previous name.
    if (!buffer.empty()) buffer[0] = L'\0';
    // A longer name is read again whole; a failed read gives the empty name.
    return readEngineText(buffer, kDomainElementNameCapacity, true, [&](velmoifc_2_21::VelmoStringRecord* name) {
        return engine.VelmoSetElementToName(set, static_cast<int>(element), name);
    });
}

}  // namespace velmopy
