#pragma once
// Code-page client over a 3.13 narrow-text engine ("libvelmo.so", plain names, no companion): the
// engine takes the client's own text, so everything passes unchanged and no converter is needed.

#include "NarrowInterface.h"

namespace velmoifc_2_21 {

struct CcpOver313Narrow {
    using Char = char;
    using CopyUnit = char;
    static constexpr NameForm nameForm = NameForm::Plain;
    static constexpr bool companion = false;
    static constexpr bool unicodeEngine = false;
};

class iVelmoA_CCP_313asc final : public NarrowInterface<CcpOver313Narrow> {
public:
    using NarrowInterface::NarrowInterface;
};

// Plain new; the owner releases it through iFactoryManage::Destroy (or deletes it).
iVelmoT<char>* make_iVelmoA_CCP_313asc(const char* enginePath);

}  // namespace velmoifc_2_21
