/*
 * Supplies the maker for the code-page class over the 3.14 engine.
 */
#include "iVelmoA_CCP_314.h"

namespace velmoifc_2_21 {

iVelmoT<char>* make_iVelmoA_CCP_314(const char* enginePath) { return makeNarrow<iVelmoA_CCP_314>(enginePath); }

}  // namespace velmoifc_2_21
