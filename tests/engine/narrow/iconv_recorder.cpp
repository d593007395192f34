// This program is linked with --wrap=iconv_open and --wrap=iconv_close: the converters of the
// engine library (linked in statically) land here, and each close goes into the stubs' event log
// as "iconv_close <from> to <to>", so its order against the libraries' unloads shows.
#include <iconv.h>

#include <map>
#include <string>

#include "stub_state.h"

namespace {
std::map<iconv_t, std::string>& opened() {
    static std::map<iconv_t, std::string> descriptors;
    return descriptors;
}
}  // namespace

extern "C" iconv_t __real_iconv_open(const char* to, const char* from);
extern "C" int __real_iconv_close(iconv_t descriptor);

extern "C" iconv_t __wrap_iconv_open(const char* to, const char* from) {
    const iconv_t descriptor = __real_iconv_open(to, from);
    if (descriptor != reinterpret_cast<iconv_t>(-1)) opened()[descriptor] = std::string(from) + " to " + to;
    return descriptor;
}

extern "C" int __wrap_iconv_close(iconv_t descriptor) {
    velmo_stub::state().events.push_back("iconv_close " + opened()[descriptor]);
    opened().erase(descriptor);
    return __real_iconv_close(descriptor);
}
