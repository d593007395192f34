#pragma once
// Finds the engine library (default search path, then a folder) and makes the wide interface the
// Python binding uses.

#include <memory>
#include <string>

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

    // Probes leave no library loaded; on success `libraryPath` holds exactly the path loaded.
    EngineLibraryKind probeDefaultSearchPath(std::string& libraryPath);
    EngineLibraryKind probeFolder(const char* folder, std::string& libraryPath);
    EngineLibraryKind probeEngineLibrary(bool searchDefaultPathFirst, const char* folder, std::string& libraryPath);

private:
    InterfaceFactory() = default;
};

std::shared_ptr<iVelmoT<wchar_t>> createSharedWideInterface(bool searchDefaultPathFirst, const char* folder);

// The companion library beside the engine: the path up to "libvelmo" in its file name, followed by
// "libSignalHub.so". Throws std::runtime_error "libvelmo not found" when the file name lacks it.
std::string signalHubLibraryPath(const std::string& engineLibraryPath);

}  // namespace velmoifc_2_21
