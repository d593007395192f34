/*
 * Supplies the maker for the code-page class over a narrow 3.13 engine.
 */
#include "iVelmoA_CCP_313asc.h"

namespace velmoifc_2_21 {

iVelmoT<char>* make_iVelmoA_CCP_313asc(const char* enginePath) { return makeNarrow<iVelmoA_CCP_313asc>(enginePath); }

}  // namespace velmoifc_2_21
