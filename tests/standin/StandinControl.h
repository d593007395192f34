#pragma once
// The stand-in's control API, looked up with dlsym in the libvelmo3.so of the build tree: the
// very library the engine interface loads, so both act on one engine state.

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "standin_control.h"

namespace standin_test {

// The control API, resolved in the library the interface loaded.
struct Control {
#define STANDIN_CONTROL(name) decltype(&::standin_##name) name = nullptr;
#include "ControlFunctions.def"
#undef STANDIN_CONTROL

    static Control& get() {
        static Control control = [] {
            Control c;
            void* library = dlopen(STANDIN_DIR "/libvelmo3.so", RTLD_NOW | RTLD_GLOBAL);
            if (!library) throw std::runtime_error(std::string("cannot load the stand-in: ") + dlerror());
#define STANDIN_CONTROL(name)                                                                  \
    c.name = reinterpret_cast<decltype(c.name)>(dlsym(library, "standin_" #name));            \
    if (!c.name) throw std::runtime_error("the stand-in does not export standin_" #name);
#include "ControlFunctions.def"
#undef STANDIN_CONTROL
            return c;
        }();
        return control;
    }
};

}  // namespace standin_test
