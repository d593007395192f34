#include "iVelmoW_uni_314.h"

#include <cwchar>

#include "InterfaceFactory.h"

namespace velmoifc_2_21 {

namespace {
[[noreturn]] void mismatchedCopy() {
    throw std::runtime_error("ConvertToVelmo type mismatch with underlying Velmo");
}
}  // namespace

iVelmoW_uni_314::iVelmoW_uni_314(const char* enginePath) : ForwardingInterface(enginePath, &signalHubLibraryPath) {}

// Bounded copy that always ends inside the capacity with a terminator.
wchar_t* iVelmoW_uni_314::ConvertToVelmo(wchar_t* destination, std::size_t capacity, const wchar_t* source) {
    if (!destination || !source || capacity == 0) return nullptr;
    std::wcsncpy(destination, source, capacity - 1);
    destination[capacity - 1] = L'\0';
    return destination;
}

wchar_t* iVelmoW_uni_314::ConvertFromVelmo(wchar_t* destination, std::size_t capacity, const wchar_t* source) {
    return ConvertToVelmo(destination, capacity, source);
}

char* iVelmoW_uni_314::ConvertToVelmo(char*, std::size_t, const wchar_t*) { mismatchedCopy(); }
wchar_t* iVelmoW_uni_314::ConvertFromVelmo(wchar_t*, std::size_t, const char*) { mismatchedCopy(); }

std::shared_ptr<iVelmoT<wchar_t>> make_shared_iVelmoW_uni_314(const char* enginePath) {
    return std::make_shared<iVelmoW_uni_314>(enginePath);
}

iVelmoW_uni_314* make_iVelmoW_uni_314(const char* enginePath) {
    return new iVelmoW_uni_314(enginePath);
}

}  // namespace velmoifc_2_21
