// The engine's companion library: DLLGetSignalHub only.

#include <cstdint>

#include "stub_export.h"

// Every entry kind but STUB_HUB expands to nothing, so only the hub entries of
// engine_functions.def get exported here.
#define STUB_NOTHING(...)
#define STUB_TEXT STUB_NOTHING
#define STUB_SECOND STUB_NOTHING
#define STUB_PLAIN STUB_NOTHING
#define STUB_CPP STUB_NOTHING
// Each hub entry becomes an unmangled export that logs through Export, whose own address lets
// dladdr name the symbol.
#define STUB_HUB(slot, name, result, params, args) \
    extern "C" STUB_EXPORT result name params { return velmo_stub::Export<result>{reinterpret_cast<const void*>(&name)} args; }
#include "engine_functions.def"
