// This program is linked with --wrap=dlsym: the engine library's lookups (linked in statically)
// land here and go on to the loader's own dlsym. Libraries loaded at run time are not affected.
#include "lookup_counter.h"

#include <utility>

namespace velmo_test {
namespace {
std::vector<std::string>& lookups() {
    static std::vector<std::string> names;
    return names;
}
}  // namespace

std::vector<std::string> takeLookups() { return std::exchange(lookups(), {}); }

}  // namespace velmo_test

extern "C" void* __real_dlsym(void* handle, const char* name);

extern "C" void* __wrap_dlsym(void* handle, const char* name) {
    velmo_test::lookups().emplace_back(name);
    return __real_dlsym(handle, name);
}
