#pragma once
// UTF-8 client over the current engine ("libvelmo3.so" with its companion) through its "W"
// functions: text converts between UTF-8 and UTF-32 both ways.

#include <optional>

#include "NarrowInterface.h"

namespace velmoifc_2_21 {

struct Utf8Over314 {
    using Char = char;
    using EngineChar = wchar_t;
    static constexpr NameForm nameForm = NameForm::Wide;
    static constexpr bool convertsText = true;
    static constexpr bool unicodeEngine = true;
    static constexpr std::optional<Converters> converters = Converters{kUtf8Charset, kUtf32Charset};
    static constexpr bool nullErrorTextIsNull = true;
    static constexpr bool companion = true;
};

class iVelmoA_UTF8_314 final : public NarrowInterface<Utf8Over314> {
public:
    using NarrowInterface::NarrowInterface;
};

iVelmoT<char>* make_iVelmoA_UTF8_314(const char* enginePath);

}  // namespace velmoifc_2_21
