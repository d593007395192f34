#pragma once
// Code-page client over a 3.13 engine whose functions take narrow text ("libvelmo.so", plain
// names, no companion): the engine takes the client's own text, so everything passes unchanged and
// the class has no converter.

#include <optional>

#include "NarrowInterface.h"

namespace velmoifc_2_21 {

struct CcpOver313Narrow {
    using Char = char;
    using EngineChar = char;
    static constexpr NameForm nameForm = NameForm::Plain;
    static constexpr bool convertsText = false;
    static constexpr bool unicodeEngine = false;
    static constexpr std::optional<Converters> converters = std::nullopt;
    static constexpr bool companion = false;
};

class iVelmoA_CCP_313asc final : public NarrowInterface<CcpOver313Narrow> {
public:
    using NarrowInterface::NarrowInterface;
};

iVelmoT<char>* make_iVelmoA_CCP_313asc(const char* enginePath);

}  // namespace velmoifc_2_21
