#pragma once
// Finds the engine library (default search path, then a folder) and makes the interfaces: a new
// wide one for every Python connection, and one kept object per client family for other clients.

#include <memory>
#include <string>

#include "InterfacePolicy.h"  // signalHubLibraryPath, defined with the factory
#include "iVelmo.h"

namespace velmoifc_2_21 {

enum EngineLibraryKind : int {
    EngineNotFound = 0,
    Engine314 = 1,     // "libvelmo3.so": current generation
    Engine313asc = 2,  // only "libvelmo.so": 3.13 generation, narrow engine text
    Engine313uni = 3,  // 3.13 generation, wide engine text; no probe yields it
};

class InterfaceFactory {
public:
    static InterfaceFactory& instance();

    // A new iVelmoW_uni_314 for the engine found, or empty when there is none or only a 3.13 one.
    // Nothing is cached: every call probes again and makes a new object.
    std::shared_ptr<iVelmoT<wchar_t>> sharedWideInterface(bool searchDefaultPathFirst, const char* folder);

    // A probe closes each library it loads (one that cannot be unloaded stays); on success
    // `libraryPath` holds exactly the path loaded.
    EngineLibraryKind probeDefaultSearchPath(std::string& libraryPath);
    EngineLibraryKind probeFolder(const char* folder, std::string& libraryPath);
    EngineLibraryKind probeEngineLibrary(bool searchDefaultPathFirst, const char* folder, std::string& libraryPath);

    // One object per family (wide, UTF-8, current code page): the first call that finds an engine
    // makes the class of the family for the engine kind found and keeps it; every later call hands
    // out that object whatever its arguments. Null, and nothing kept, while no engine is found.
    // The factory owns the objects and releases them at process exit; callers never delete them.
    // Defined with the table of makers (InterfaceFamilies.cpp, target velmo_interface_families).
    iVelmoT<wchar_t>* wideInterface(bool searchDefaultPathFirst, const char* folder);
    iVelmoT<char>* utf8Interface(bool searchDefaultPathFirst, const char* folder);
    iVelmoT<char>* ccpInterface(bool searchDefaultPathFirst, const char* folder);

private:
    InterfaceFactory() = default;
    // Releases the kept objects in the order code page, UTF-8, wide.
    ~InterfaceFactory();
    InterfaceFactory(const InterfaceFactory&) = delete;
    InterfaceFactory& operator=(const InterfaceFactory&) = delete;

    iVelmoT<char>* ccpKept = nullptr;
    iVelmoT<char>* utf8Kept = nullptr;
    iVelmoT<wchar_t>* wideKept = nullptr;
};

std::shared_ptr<iVelmoT<wchar_t>> createSharedWideInterface(bool searchDefaultPathFirst, const char* folder);

// The file the loader loads for `libraryPath` (a bare name: the one it finds on its search path),
// for a message that names it; empty when it loads none. The library is closed again at once, which
// unloads it unless it was loaded before or cannot be unloaded.
std::string loadedLibraryFile(const std::string& libraryPath);

// The family entries: the kept object of InterfaceFactory::instance(), as its members above say.
iVelmoT<wchar_t>* createWideInterface(bool searchDefaultPathFirst, const char* folder);
iVelmoT<char>* createUtf8Interface(bool searchDefaultPathFirst, const char* folder);
iVelmoT<char>* createCcpInterface(bool searchDefaultPathFirst, const char* folder);

// A new object of the class the family's row names for `kind`, made on `enginePath` with plain new
// and owned by the caller (release it through iFactoryManage::Destroy); null for EngineNotFound.
// The entries use these; they also reach Engine313uni, which no probe yields.
iVelmoT<wchar_t>* makeWideInterface(EngineLibraryKind kind, const char* enginePath);
iVelmoT<char>* makeUtf8Interface(EngineLibraryKind kind, const char* enginePath);
iVelmoT<char>* makeCcpInterface(EngineLibraryKind kind, const char* enginePath);

}  // namespace velmoifc_2_21
