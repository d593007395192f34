#pragma once
// Code-page client over the current engine ("libvelmo3.so" with its companion): its "A" functions
// take the client's own text, so the forwarding slots pass text unchanged. The engine is a wide one
// all the same: slot 108 answers 1 and the two wide copies (109, 111) go through the converters.

#include <optional>

#include "NarrowInterface.h"

namespace velmoifc_2_21 {

struct CcpOver314 {
    using Char = char;
    using EngineChar = char;
    static constexpr NameForm nameForm = NameForm::Narrow;
    static constexpr bool convertsText = false;
    static constexpr bool unicodeEngine = true;
    static constexpr std::optional<Converters> converters = Converters{kLocaleCharset, kUtf32Charset};
    static constexpr bool companion = true;
};

class iVelmoA_CCP_314 final : public NarrowInterface<CcpOver314> {
public:
    using NarrowInterface::NarrowInterface;
};

iVelmoT<char>* make_iVelmoA_CCP_314(const char* enginePath);

}  // namespace velmoifc_2_21
