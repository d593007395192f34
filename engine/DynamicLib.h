#pragma once
// Handle of one shared library loaded with RTLD_NOW | RTLD_GLOBAL; releases it when destroyed.

namespace velmoifc_Common {

class DynamicLib {
public:
    // A null or empty path loads nothing: the handle stays empty.
    explicit DynamicLib(const char* path = nullptr);
    virtual ~DynamicLib();
    DynamicLib(const DynamicLib&) = delete;
    DynamicLib& operator=(const DynamicLib&) = delete;

    // Loads the library; a handle that already holds one releases it first. False when the
    // loader refuses (missing file, unresolved symbol, wrong architecture); nothing is reported.
    virtual bool open(const char* path);
    virtual void close();
    // Null when the library does not export the name, and when no library is loaded: a null
    // handle must never reach dlsym, which would then search every global library.
    virtual void* getSymbol(const char* name);
    virtual bool isLoaded();

private:
    void* handle = nullptr;
};

}  // namespace velmoifc_Common
