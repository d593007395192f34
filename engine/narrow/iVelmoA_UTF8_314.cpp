/*
 * Supplies the maker for the UTF-8 class over the 3.14 engine.
 */
#include "iVelmoA_UTF8_314.h"

namespace velmoifc_2_21 {

iVelmoT<char>* make_iVelmoA_UTF8_314(const char* enginePath) { return makeNarrow<iVelmoA_UTF8_314>(enginePath); }

}  // namespace velmoifc_2_21
