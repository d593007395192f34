// Load and unload of a stub library, in the shared log: shows the order in which libraries go.
#include "stub_export.h"

namespace {

void record(const char* what) {
    std::string library, symbol;
    velmo_stub::whereIs(reinterpret_cast<const void*>(&record), library, symbol);
    velmo_stub::state().events.push_back(std::string(what) + " " + library);
}

__attribute__((constructor)) void loaded() { record("load"); }
__attribute__((destructor)) void unloaded() { record("unload"); }

}  // namespace
