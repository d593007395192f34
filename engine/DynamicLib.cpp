#include "DynamicLib.h"

#include <dlfcn.h>

namespace velmoifc_Common {

namespace {
// The loader reads a null or empty path as the whole program, whose lookups reach every global
// library (another engine's functions too): neither names a library here.
void* load(const char* path) {
    return path && *path ? dlopen(path, RTLD_NOW | RTLD_GLOBAL) : nullptr;
}
}  // namespace

DynamicLib::DynamicLib(const char* path) : handle(load(path)) {}

DynamicLib::~DynamicLib() {
    if (handle) dlclose(handle);
}

bool DynamicLib::open(const char* path) {
    close();
    handle = load(path);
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
