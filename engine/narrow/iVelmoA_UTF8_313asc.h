#pragma once
// UTF-8 client over a 3.13 engine whose functions take narrow text in the locale's charset (plain
// names, no companion): text converts between UTF-8 and that charset both ways, char to char.

#include <optional>

#include "NarrowInterface.h"

namespace velmoifc_2_21 {

struct Utf8Over313Narrow {
    using Char = char;
    using EngineChar = char;
    static constexpr NameForm nameForm = NameForm::Plain;
    static constexpr bool convertsText = true;
    static constexpr bool unicodeEngine = false;
    static constexpr std::optional<Converters> converters = Converters{kUtf8Charset, kLocaleCharset};
    static constexpr bool nullErrorTextIsNull = true;
    static constexpr bool companion = false;
};

class iVelmoA_UTF8_313asc final : public NarrowInterface<Utf8Over313Narrow> {
public:
    using NarrowInterface::NarrowInterface;
};

iVelmoT<char>* make_iVelmoA_UTF8_313asc(const char* enginePath);

}  // namespace velmoifc_2_21
