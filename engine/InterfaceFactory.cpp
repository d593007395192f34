#include "InterfaceFactory.h"

#include <dlfcn.h>
#include <link.h>

#include <stdexcept>
#include <utility>

#include "iVelmoW_uni_314.h"

namespace velmoifc_2_21 {

namespace {
constexpr const char* kEngine314 = "libvelmo3.so";
constexpr const char* kEngine313 = "libvelmo.so";

// Found means the loader can load it with every symbol bound; the handle goes again at once.
bool loadable(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) return false;
    dlclose(handle);
    return true;
}

// A kept object is held through its contract, and iFactoryManage is not a base of the contract but
// the implementing class's second base: only a cross-cast reaches its Destroy (a plain pointer
// conversion would call whatever the contract has in that vtable slot).
template <class CharT>
void release(iVelmoT<CharT>*& kept) noexcept {
    if (auto* manage = dynamic_cast<iFactoryManage*>(std::exchange(kept, nullptr))) manage->Destroy();
}
}  // namespace

InterfaceFactory& InterfaceFactory::instance() {
    static InterfaceFactory factory;
    return factory;
}

InterfaceFactory::~InterfaceFactory() {
    release(ccpKept);
    release(utf8Kept);
    release(wideKept);
}

EngineLibraryKind InterfaceFactory::probeDefaultSearchPath(std::string& libraryPath) {
    libraryPath = kEngine314;
    if (loadable(libraryPath)) return Engine314;
    libraryPath = kEngine313;
    if (loadable(libraryPath)) return Engine313asc;
    libraryPath.clear();
    return EngineNotFound;
}

EngineLibraryKind InterfaceFactory::probeFolder(const char* folder, std::string& libraryPath) {
    const std::string prefix = folder ? std::string(folder) + "/" : std::string();
    libraryPath = prefix + kEngine314;
    if (loadable(libraryPath)) return Engine314;
    libraryPath = prefix + kEngine313;
    if (loadable(libraryPath)) return Engine313asc;
    return EngineNotFound;
}

EngineLibraryKind InterfaceFactory::probeEngineLibrary(bool searchDefaultPathFirst, const char* folder,
                                                       std::string& libraryPath) {
    if (searchDefaultPathFirst) {
        const EngineLibraryKind kind = probeDefaultSearchPath(libraryPath);
        if (kind != EngineNotFound) return kind;
    }
    return probeFolder(folder, libraryPath);
}

std::shared_ptr<iVelmoT<wchar_t>> InterfaceFactory::sharedWideInterface(bool searchDefaultPathFirst,
                                                                        const char* folder) {
    std::string libraryPath;
    if (probeEngineLibrary(searchDefaultPathFirst, folder, libraryPath) != Engine314) return {};
    return make_shared_iVelmoW_uni_314(libraryPath.c_str());
}

std::shared_ptr<iVelmoT<wchar_t>> createSharedWideInterface(bool searchDefaultPathFirst, const char* folder) {
    return InterfaceFactory::instance().sharedWideInterface(searchDefaultPathFirst, folder);
}

std::string loadedLibraryFile(const std::string& libraryPath) {
    // Opened for its name alone: nothing is bound, and no symbol of it is made visible to others.
    void* handle = dlopen(libraryPath.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return {};
    link_map* map = nullptr;
    std::string file;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) file = map->l_name;
    dlclose(handle);
    return file;
}

std::string signalHubLibraryPath(const std::string& engineLibraryPath) {
    // Only the file name counts: a folder called libvelmo-3 must not cut the path short.
    const std::size_t nameStart = engineLibraryPath.rfind('/') + 1;  // npos + 1 == 0
    const std::size_t at = engineLibraryPath.find("libvelmo", nameStart);
    if (at == std::string::npos) throw std::runtime_error("libvelmo not found");
    return engineLibraryPath.substr(0, at) + "libSignalHub.so";
}

}  // namespace velmoifc_2_21
