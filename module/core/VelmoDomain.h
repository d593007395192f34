#pragma once
// Index domains: the set handles the engine hands out for an identifier's root, declaration, call
// domain or element range, with the identifier's dimensions and name. A domain owns its set
// handles and deletes them when it goes. A failed engine call does not stop an init: the domain
// keeps what the engine gave and records the first failure, for the callers whose answer depends
// on the domain to refuse. The current engine interface (get_velmo_interface) is used at the time
// of each call.

#include <cstdint>
#include <string>
#include <string_view>

#include "CurrentInterface.h"
#include "EngineText.h"
#include "VelmoValueHolder.h"

namespace velmopy {

// The current engine interface; throws VelmoPyException "[<operation>] No engine interface ..."
// when no connection has published one yet.
EngineInterface& currentEngine(const char* operation);

class VelmoDomain {
public:
    VelmoDomain();
    virtual ~VelmoDomain();
    VelmoDomain(const VelmoDomain&) = delete;
    VelmoDomain& operator=(const VelmoDomain&) = delete;

    // Handle 0 does nothing. Otherwise dimensions from the engine. A second call first
    // deletes the set handles of the first. Throws VelmoPyException when the engine reports more
    // index positions than a domain holds, before any set handle is taken.
    virtual void init(unsigned int handle);

    // The set of the first free (not sliced) position; 0 when there is none.
    int firstFreeSet() const { return slicedDimension != 0 ? setHandles[fixedPositions] : 0; }

    std::shared_ptr<EngineInterface> maker = shared_velmo_interface();  // deletes the set handles
    int setHandles[velmo_engine_codes::kMaxDimension] = {};
    std::int64_t fullDimension = 0;
    std::int64_t slicedDimension = 0;
    std::int64_t fixedPositions = 0;
    unsigned int identifier = 0;  // the handle of the last init
    // The engine's last error after the first engine call of the last init that failed.
    bool failed = false;
    EngineError failure;
    // The name of the identifier the domain was last initialised with, read from the engine when
    // asked (only refusals show it): empty for none.
    std::wstring name() const;

    // Throws the recorded failure as the engine's refusal of `what` (see throwEngineRefusal); returns
    // when the last init had none.
    void refuseFailure(std::string_view operation, const std::string& what) const;

protected:
    // Records the first failed status of an init.
    void noteStatus(EngineInterface& engine, int status);
    void initDimensionsAndName(unsigned int handle);
    // Fills setHandles through `fetch`, then sets flag 4 on the free positions' sets.
    void initSets(unsigned int handle, int (EngineInterface::*fetch)(int, int*));
    // Deletes every set handle the domain holds and clears it. Every entry counts, not only the
    // first fullDimension: the engine also hands out sets when the dimensions could not be read,
    // and a range domain holds its set while fullDimension stays 0.
    void releaseSets() noexcept;
};

class VelmoRootDomain final : public VelmoDomain {
public:
    void init(unsigned int handle) override;
};

class VelmoDeclarationDomain final : public VelmoDomain {
public:
    void init(unsigned int handle) override;
};

class VelmoCallDomain final : public VelmoDomain {
public:
    void init(unsigned int handle) override;
};

// One position: the range set of an element parameter, in setHandles[0]; owned like the others.
class VelmoRangeDomain final : public VelmoDomain {
public:
    void init(unsigned int handle) override;
};

// The name of element `element` in the set of free position `position`; empty when the position
// is not free or the engine fails. A name longer than 255 characters is read again, whole.
std::wstring elementNameAt(const VelmoDomain& domain, std::uint64_t position, unsigned int element);
// The same into the caller's `buffer`, which the text views, with the engine's status: a caller
// naming many elements reuses one buffer instead of allocating and clearing one per name. A
// position that is not free gives status 1 and no text, without an engine call.
EngineText elementNameAt(const VelmoDomain& domain, std::uint64_t position, unsigned int element,
                         std::wstring& buffer);

}  // namespace velmopy
