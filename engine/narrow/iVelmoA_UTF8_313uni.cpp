/*
 * Supplies the maker for the UTF-8 class over a wide 3.13 engine.
 */
#include "iVelmoA_UTF8_313uni.h"

namespace velmoifc_2_21 {

iVelmoT<char>* make_iVelmoA_UTF8_313uni(const char* enginePath) { return makeNarrow<iVelmoA_UTF8_313uni>(enginePath); }

}  // namespace velmoifc_2_21
