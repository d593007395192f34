/*
 * Makes both wide 3.13 interfaces with plain new, returning the concrete class pointer.
 */
#include "Wide313Policies.h"

namespace velmoifc_2_21 {

iVelmoW_uni_313uni* make_iVelmoW_uni_313uni(const char* enginePath) { return new iVelmoW_uni_313uni(enginePath); }
iVelmoW_uni_313asc* make_iVelmoW_uni_313asc(const char* enginePath) { return new iVelmoW_uni_313asc(enginePath); }

}  // namespace velmoifc_2_21
