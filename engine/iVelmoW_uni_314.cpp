/*
 * Constructs the wide 3.14 interface and hands it out either under shared ownership or as a plain
 * pointer.
 */
#include "iVelmoW_uni_314.h"

namespace velmoifc_2_21 {

iVelmoW_uni_314::iVelmoW_uni_314(const char* enginePath) : ForwardingInterface(enginePath) {}

std::shared_ptr<iVelmoT<wchar_t>> make_shared_iVelmoW_uni_314(const char* enginePath) {
    return std::make_shared<iVelmoW_uni_314>(enginePath);
}

iVelmoW_uni_314* make_iVelmoW_uni_314(const char* enginePath) {
    return new iVelmoW_uni_314(enginePath);
}

}  // namespace velmoifc_2_21
