/*
 * Builds the wide interface over a wide 3.13 engine, passing no companion path.
 */
#include "iVelmoW_uni_313uni.h"

namespace velmoifc_2_21 {

iVelmoW_uni_313uni::iVelmoW_uni_313uni(const char* enginePath) : ForwardingInterface(enginePath, nullptr) {}

iVelmoW_uni_313uni* make_iVelmoW_uni_313uni(const char* enginePath) { return new iVelmoW_uni_313uni(enginePath); }

}  // namespace velmoifc_2_21
