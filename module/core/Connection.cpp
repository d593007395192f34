#include "Connection.h"

#include <iostream>
#include <memory>
#include <stdexcept>

#include "InterfaceFactory.h"
#include "Refusal.h"
#include "TextConversions.h"
#include "VelmoException.h"

namespace velmopy {

namespace {

// The constructor's texts, checked before anything is loaded so that a refusal leaves no trace. The
// folder is no engine text, but a path: the loader would take it only up to a NUL too.
TerminatedText checkedCommand(const std::string& engine_folder, const std::wstring& project_command) {
    refuseEmbeddedNul(engine_folder, "VelmoAPI", [&] { return "The engine folder " + quoted(engine_folder); });
    return TerminatedText(project_command, "VelmoAPI",
                          [&] { return "The project command " + quoted(project_command); });
}

// Why no engine interface resulted, the places probed again in their order: a 3.13 engine found
// first is named with where it was found, since this module serves only libvelmo3.so. One found on
// the search path ends the search: a libvelmo3.so in the folder was never reached, and is named so.
std::string noEngineMessage(const std::string& engine_folder) {
    using namespace velmoifc_2_21;
    InterfaceFactory& factory = InterfaceFactory::instance();
    const std::string noEngine = "[VelmoAPI] No engine found: ";
    const std::string willDo = "; only libvelmo3.so will do";
    std::string path;
    const bool oldOnSearchPath = factory.probeDefaultSearchPath(path) == Engine313asc;
    const std::string oldFile = oldOnSearchPath ? loadedLibraryFile(path) : std::string();
    const EngineLibraryKind inFolder = factory.probeFolder(engine_folder.c_str(), path);
    if (oldOnSearchPath) {
        const std::string where = "on the loader's search path" + (oldFile.empty() ? "" : ", at " + quoted(oldFile));
        if (inFolder == Engine314)
            return noEngine + "a 3.13 engine, libvelmo.so, was found first, " + where + ", and the folder " +
                   quoted(engine_folder) + " is then not searched" + willDo;
        return noEngine + "only a 3.13 engine, libvelmo.so, was found " + where + willDo;
    }
    if (inFolder == Engine313asc)
        return noEngine + "only a 3.13 engine, libvelmo.so, was found in " + quoted(engine_folder) + willDo;
    return noEngine + "libvelmo3.so is neither on the loader's search path nor in " + quoted(engine_folder);
}

// A fresh engine interface, published as the current one.
std::shared_ptr<EngineInterface> loadEngine(const std::string& engine_folder) {
    auto loaded = velmoifc_2_21::createSharedWideInterface(true, engine_folder.c_str());
    if (!loaded) throw std::runtime_error(noEngineMessage(engine_folder));
    set_current_velmo_interface(loaded);
    return loaded;
}
}  // namespace

Connection::Connection(const std::string& engine_folder, const std::wstring& project_command, bool extra_handle_flag)
    : Connection(engine_folder, checkedCommand(engine_folder, project_command), extra_handle_flag) {}

Connection::Connection(const std::string& engine_folder, const TerminatedText& project_command, bool extra_handle_flag)
    : calls_(loadEngine(engine_folder)), catalogue_(calls_, extra_handle_flag) {
    if (engine_folder.empty())
        attached_ = true;
    else
        project_handle_ = calls_.project_open(project_command);
}

Connection::~Connection() { close(); }

void Connection::close() noexcept {
    if (closed_) return;
    closed_ = true;
    try {
        catalogue_.delete_handles();
        if (!attached_) {
            try {
                close_project();
                calls_.release_engine();
            } catch (const VelmoException& e) {
                std::cerr << "Error closing project: " << e.what() << '\n';
            }
        }
    } catch (...) {
        std::cerr << "Error deleting handles\n";
    }
    catalogue_.report_open_handles();
}

void Connection::close_project() {
    const int status = calls_.engine().VelmoProjectClose(project_handle_, 0);
    try {
        calls_.handle_error(status);
    } catch (const std::exception&) {
        std::cerr << "Could not close velmo project properly\n";
    }
    project_handle_ = 0;
}

}  // namespace velmopy
