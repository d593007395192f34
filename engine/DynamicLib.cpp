#include "DynamicLib.h"

#include <dlfcn.h>

namespace velmoifc_Common {

DynamicLib::DynamicLib(const char* path) {
    if (path) handle = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
}

DynamicLib::~DynamicLib() {
    if (handle) dlclose(handle);
}

bool DynamicLib::open(const char* path) {
    close();
    handle = path ? dlopen(path, RTLD_NOW | RTLD_GLOBAL) : nullptr;
    return handle != nullptr;
}

void DynamicLib::close() {
    if (!handle) return;
    dlclose(handle);
    handle = nullptr;
}

void* DynamicLib::getSymbol(const char* name) {
    return handle && name ? dlsym(handle, name) : nullptr;
}

bool DynamicLib::isLoaded() {
    return handle != nullptr;
}

}  // namespace velmoifc_Common
