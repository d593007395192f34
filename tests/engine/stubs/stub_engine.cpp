// An engine library made of recording exports. STUB_GENERATION 314: the text functions under their
// W and A names (STUB_WITHOUT_W or STUB_WITHOUT_A leaves one form out); 313: under their plain
// names, with text units of STUB_CHAR.

#include <cstdint>

#include "stub_export.h"

// The engine's listener type, at global scope: the listener functions are exported as C++ names.
struct VelmoDataChangeListener;

namespace {
using Listener = VelmoDataChangeListener;
}

#define STUB_CALL(result, function, args) \
    { return velmo_stub::Export<result>{reinterpret_cast<const void*>(&function)} args; }
#define STUB_NOTHING(...)

// Functions with one plain name and no text unit in their parameters.
#define STUB_TEXT STUB_NOTHING
#define STUB_SECOND STUB_NOTHING
#define STUB_PLAIN(slot, name, result, params, args) extern "C" STUB_EXPORT result name params STUB_CALL(result, name, args)
#define STUB_HUB STUB_PLAIN
#define STUB_CPP(slot, name, symbol, result, params, args) STUB_EXPORT result name params STUB_CALL(result, name, args)
#include "engine_functions.def"
#undef STUB_TEXT
#undef STUB_PLAIN
#undef STUB_HUB
#undef STUB_CPP
#define STUB_PLAIN STUB_NOTHING
#define STUB_HUB STUB_NOTHING
#define STUB_CPP STUB_NOTHING

// Text functions, once per exported form.

#if STUB_GENERATION == 314
#ifndef STUB_WITHOUT_W
namespace wide {
using C = wchar_t;
using Rec = velmo_stub::TextRecord<C>;
using Val = velmo_stub::ValueRecord<C>;
#define STUB_TEXT(slot, name, result, params, args) \
    extern "C" STUB_EXPORT result name##W params STUB_CALL(result, name##W, args)
#include "engine_functions.def"
#undef STUB_TEXT
}  // namespace wide
#endif
#ifndef STUB_WITHOUT_A
namespace narrow {
using C = char;
using Rec = velmo_stub::TextRecord<C>;
using Val = velmo_stub::ValueRecord<C>;
#define STUB_TEXT(slot, name, result, params, args) \
    extern "C" STUB_EXPORT result name##A params STUB_CALL(result, name##A, args)
#include "engine_functions.def"
#undef STUB_TEXT
}  // namespace narrow
#endif
#else
namespace plain {
using C = STUB_CHAR;
using Rec = velmo_stub::TextRecord<C>;
using Val = velmo_stub::ValueRecord<C>;
#define STUB_TEXT(slot, name, result, params, args) \
    extern "C" STUB_EXPORT result name params STUB_CALL(result, name, args)
#include "engine_functions.def"
#undef STUB_TEXT
}  // namespace plain
#endif
