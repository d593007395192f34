#pragma once
// The wide interface for the current engine generation ("libvelmo3.so", W-suffixed text functions,
// companion "libSignalHub.so"): client text is already wide and passes unchanged.

#include <memory>

#include "ForwardingInterface.h"

namespace velmoifc_2_21 {

using Wide314Policy = InterfacePolicy<wchar_t, wchar_t, PolicyColumns{
    .nameForm = NameForm::Wide, .unicodeEngine = true, .charsets = {Charset::Utf32, Charset::Utf32},
    .companion = Companion::SignalHub}>;

class iVelmoW_uni_314 final : public ForwardingInterface<Wide314Policy> {
public:
    // Loads the engine library and the companion beside it. Throws std::runtime_error
    // "libvelmo not found" when the path's file name lacks "libvelmo", std::invalid_argument for a
    // null path; a library that fails to load is not an error (every call then throws).
    explicit iVelmoW_uni_314(const char* enginePath);
};

// One allocation for object and reference count; used by the connection's factory entry.
std::shared_ptr<iVelmoT<wchar_t>> make_shared_iVelmoW_uni_314(const char* enginePath);
// Plain new; the caller releases it through iFactoryManage::Destroy.
iVelmoW_uni_314* make_iVelmoW_uni_314(const char* enginePath);

}  // namespace velmoifc_2_21
