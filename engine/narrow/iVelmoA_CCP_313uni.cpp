/*
 * Supplies the maker for the code-page class over a wide 3.13 engine.
 */
#include "iVelmoA_CCP_313uni.h"

namespace velmoifc_2_21 {

iVelmoT<char>* make_iVelmoA_CCP_313uni(const char* enginePath) { return makeNarrow<iVelmoA_CCP_313uni>(enginePath); }

}  // namespace velmoifc_2_21
