#pragma once
// The wide interface for a 3.13 engine whose functions take narrow text in the locale's charset:
// every text converts from the client's UTF-32 to that charset on the way in and back on the way
// out; plain function names; no companion library. The locale charset is read when the object is
// made (LC_CTYPE, else "LANG", else the codeset the C library reports).

#include <optional>

#include "ForwardingInterface.h"

namespace velmoifc_2_21 {

struct Wide313ascPolicy {
    using Char = wchar_t;
    using EngineChar = char;
    static constexpr NameForm nameForm = NameForm::Plain;
    static constexpr bool convertsText = true;
    static constexpr bool unicodeEngine = false;
    static constexpr std::optional<Converters> converters = Converters{kUtf32Charset, kLocaleCharset};
};

class iVelmoW_uni_313asc final : public ForwardingInterface<Wide313ascPolicy> {
public:
    // Any path is accepted; neither a library that fails to load nor a converter that fails to
    // open is an error here: the calls that need them fail instead.
    explicit iVelmoW_uni_313asc(const char* enginePath);
};

// Plain new; the caller releases it through iFactoryManage::Destroy.
iVelmoW_uni_313asc* make_iVelmoW_uni_313asc(const char* enginePath);

}  // namespace velmoifc_2_21
