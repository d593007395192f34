#pragma once
// UTF-8 client over a 3.13 engine whose functions take wide text (plain names, no companion): text
// converts between UTF-8 and UTF-32 both ways.

#include <optional>

#include "NarrowInterface.h"

namespace velmoifc_2_21 {

struct Utf8Over313Wide {
    using Char = char;
    using EngineChar = wchar_t;
    static constexpr NameForm nameForm = NameForm::Plain;
    static constexpr bool convertsText = true;
    static constexpr bool unicodeEngine = true;
    static constexpr std::optional<Converters> converters = Converters{kUtf8Charset, kUtf32Charset};
    static constexpr bool nullErrorTextIsNull = true;
    static constexpr bool companion = false;
};

class iVelmoA_UTF8_313uni final : public NarrowInterface<Utf8Over313Wide> {
public:
    using NarrowInterface::NarrowInterface;
};

iVelmoT<char>* make_iVelmoA_UTF8_313uni(const char* enginePath);

}  // namespace velmoifc_2_21
