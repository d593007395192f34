// A constructor that throws frees the memory on its way out.
#include "NarrowPolicies.h"

namespace velmoifc_2_21 {

// Each maker returns the new object upcast to its narrow contract, and the caller owns it from
// here.
iVelmoT<char>* make_iVelmoA_CCP_313asc(const char* enginePath) { return new iVelmoA_CCP_313asc(enginePath); }
iVelmoT<char>* make_iVelmoA_CCP_313uni(const char* enginePath) { return new iVelmoA_CCP_313uni(enginePath); }
// The two 3.14 makers build classes whose policy rows load the companion library beside the
// engine.
iVelmoT<char>* make_iVelmoA_CCP_314(const char* enginePath) { return new iVelmoA_CCP_314(enginePath); }
iVelmoT<char>* make_iVelmoA_UTF8_313asc(const char* enginePath) { return new iVelmoA_UTF8_313asc(enginePath); }
iVelmoT<char>* make_iVelmoA_UTF8_313uni(const char* enginePath) { return new iVelmoA_UTF8_313uni(enginePath); }
iVelmoT<char>* make_iVelmoA_UTF8_314(const char* enginePath) { return new iVelmoA_UTF8_314(enginePath); }

}  // namespace velmoifc_2_21
