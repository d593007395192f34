#pragma once
// The wide interface for a 3.13 engine whose functions take wide text: client text passes
// unchanged to the plain-named functions; there is no companion library, so DLLGetSignalHub is
// never found, even when one lies beside the engine.

#include <optional>

#include "ForwardingInterface.h"

namespace velmoifc_2_21 {

struct Wide313uniPolicy {
    using Char = wchar_t;
    using EngineChar = wchar_t;
    static constexpr NameForm nameForm = NameForm::Plain;
    static constexpr bool convertsText = false;
    static constexpr bool unicodeEngine = true;
    static constexpr std::optional<Converters> converters = std::nullopt;
};

class iVelmoW_uni_313uni final : public ForwardingInterface<Wide313uniPolicy> {
public:
    // Any path is accepted (no companion path is derived); a library that fails to load is not an
    // error: every engine-reaching call then throws.
    explicit iVelmoW_uni_313uni(const char* enginePath);
};

// Plain new; the caller releases it through iFactoryManage::Destroy.
iVelmoW_uni_313uni* make_iVelmoW_uni_313uni(const char* enginePath);

}  // namespace velmoifc_2_21
