/*
 * Builds the wide interface over a narrow 3.13 engine, passing no companion path.
 */
#include "iVelmoW_uni_313asc.h"

namespace velmoifc_2_21 {

iVelmoW_uni_313asc::iVelmoW_uni_313asc(const char* enginePath) : ForwardingInterface(enginePath, nullptr) {}

iVelmoW_uni_313asc* make_iVelmoW_uni_313asc(const char* enginePath) { return new iVelmoW_uni_313asc(enginePath); }

}  // namespace velmoifc_2_21
