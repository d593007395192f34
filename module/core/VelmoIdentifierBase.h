#pragma once
// The identifier part of the buffered reader and writer: the engine handle and the attributes of
// one identifier. Also built alone around a range set to read that set's attributes.

#include <array>
#include <cstdint>
#include <string>

#include "EngineText.h"
#include "TerminatedText.h"
#include "VelmoDomain.h"

namespace velmopy {

class VelmoIdentifierBase {
public:
    explicit VelmoIdentifierBase(std::wstring name = {});
    // Deletes the handles this object obtained (ownedHandle, rangeSet); a refused deletion is a
    // line on standard error. Never throws.
    ~VelmoIdentifierBase();
    VelmoIdentifierBase(const VelmoIdentifierBase&) = delete;
    VelmoIdentifierBase& operator=(const VelmoIdentifierBase&) = delete;

    // VelmoIdentifierHandleCreate for `name`, which is identifierName checked for the engine. A
    // failure is not reported: `handle` stays 0 unless the engine's last error code is 0, and
    // handleError keeps the engine's last error.
    void createHandle(const TerminatedText& name, int extraFlags);
    // Type, dimensions, slicing and storage (3 held as 2). False when the engine refused one of
    // them: the attributes are then all 0 and attributeErrorText holds the engine's text.
    bool readAttributes();

    std::shared_ptr<EngineInterface> maker = shared_velmo_interface();  // deletes the handles below
    int handle = 0;
    EngineError handleError;  // the engine's last error after a refused handle creation
    int rangeSet = 0;
    VelmoRootDomain rootDomain;
    int ownedHandle = 0;
    std::wstring identifierName;
    std::array<int, velmo_engine_codes::kMaxDimension> slicing{};
    int identifierType = 0;
    std::int64_t fullDimension = 0;
    std::int64_t slicedDimension = 0;
    int storage = 0;
    int calendar = -1;  // -1 not tested yet, 0 no, otherwise yes
    std::wstring attributeErrorText;
};

}  // namespace velmopy
