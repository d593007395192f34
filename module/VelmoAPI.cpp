/*
 * Opens one engine connection for Python and tears it down again. The constructor rejects texts
 * holding a NUL, loads and publishes the engine interface, then either opens a project or attaches
 * to an engine that already holds one, and finally records the Python owner. The destructor
 * deletes the handles cached per identifier, closes the project only when it opened one, and
 * reports on standard error the handles still counted as open. The open-handle counters drop only
 * through the two delete methods, which TemporaryIdentifierHandle also uses.
 */
#include "VelmoAPI.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "CurrentOwner.h"
#include "ErrorTranslation.h"
#include "InterfaceFactory.h"
#include "TextConversions.h"

namespace py = pybind11;

namespace velmopy {

namespace {
// The folder as a message can show it (it may come as bytes): unless it is UTF-8 throughout, its
// bytes beyond ASCII are written as \xNN; a NUL is written as \0.
std::string printable(const std::string& folder) {
    // The folder is shown as text only when decoding it from UTF-8 and encoding it again gives
    // back exactly the same bytes.
    std::wstring wide;
    std::string back;
    if (tryFromUtf8(folder, wide) && tryToUtf8(wide, back) && back == folder) return shownWithNul(wide);
    std::string out;
    for (const unsigned char c : folder) {
        if (c == 0) {
            out += "\\0";
            continue;
        }
        // Four characters such as "\xe9" plus the terminating NUL.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        // ASCII bytes are kept as they are, so a Latin-1 "caf" followed by byte 0xE9 is shown as
        // "caf\xe9".
        out += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string(escaped);
    }
    return out;
}
}  // namespace

VelmoAPI::VelmoAPI(const std::string& engine_folder, const std::wstring& project_command, py::object owner,
                   bool extra_handle_flag)
    : extra_handle_flag(extra_handle_flag) {
    // Before anything is loaded, so that a refusal leaves no trace.
    refuseEmbeddedNul(engine_folder, "VelmoAPI", [&] { return "The engine folder '" + printable(engine_folder) + "'"; });
    refuseEmbeddedNul(project_command, "VelmoAPI",
                      [&] { return "The project command '" + shownWithNul(project_command) + "'"; });
    // An empty folder still loads the engine; it then attaches, and no project is opened, so none
    // is closed later.
    load_engine(engine_folder);
    if (engine_folder.empty())
        attached = true;
    else
        open_project(project_command);
    // The owner is recorded only after the engine is loaded and the project is open; a throw
    // before this leaves it unset.
    set_current_velmo_api(std::move(owner));
}

VelmoAPI::~VelmoAPI() {
    try {
        // An entry's handle of -1 means none was created. Each delete has its own try, so one
        // failure does not stop the rest.
        for (auto& [name, entry] : identifier_cache) {
            if (entry.data_handle != -1) {
                try {
                    delete_identifier_handle(entry.data_handle);
                } catch (const VelmoException& e) {
                    std::cerr << "Error deleting handle: " << e.what() << '\n';
                }
            }
            if (entry.procedure_handle != -1) {
                try {
                    delete_procedure_handle(entry.procedure_handle);
                } catch (const VelmoException& e) {
                    std::cerr << "Error deleting procedure handle: " << e.what() << '\n';
                }
            }
        }
        // An attached connection neither closes the project nor drops its engine reference here.
        if (!attached) {
            try {
                close_project();
                engine.reset();
            } catch (const VelmoException& e) {
                std::cerr << "Error closing project: " << e.what() << '\n';
            }
        }
    } catch (...) {
        std::cerr << "Error deleting handles\n";
    }
    // The counters are checked after the deletes because a delete that throws never decrements
    // them, so every failed delete shows up in this warning.
    if (open_data_handles != 0) std::cerr << "Warning: " << open_data_handles << " data handles were not deleted\n";
    if (open_procedure_handles != 0)
        std::cerr << "Warning: " << open_procedure_handles << " procedure handles were not deleted\n";
    set_current_velmo_api(py::none());
}

void VelmoAPI::handle_error(int status) { velmopy::handle_error(*engine, status); }

void VelmoAPI::load_engine(const std::string& engine_folder) {
    // A null result means no engine library was found; the member is set only on success.
    auto loaded = velmoifc_2_21::createSharedWideInterface(true, engine_folder.c_str());
    if (!loaded)
        throw std::runtime_error("[VelmoAPI] No engine found: libvelmo3.so is neither on the loader's search path nor in '" +
                                 printable(engine_folder) + "'");
    engine = loaded;
    // Publishing makes this interface the one that code working through the current interface
    // reaches.
    set_current_velmo_interface(std::move(loaded));
}

void VelmoAPI::open_project(const std::wstring& project_command) {
    handle_error(engine->VelmoProjectOpen(project_command.c_str(), &project_handle));
}

void VelmoAPI::close_project() {
    // The status is taken first, so a failed close only logs, and the handle is cleared either
    // way.
    const int status = engine->VelmoProjectClose(project_handle, 0);
    try {
        handle_error(status);
    } catch (const std::exception&) {
        std::cerr << "Could not close velmo project properly\n";
    }
    project_handle = 0;
}

void VelmoAPI::delete_identifier_handle(int handle) {
    handle_error(engine->VelmoIdentifierHandleDelete(handle));
    // This is reached only when the engine reports success, because handle_error throws on any
    // other status.
    --open_data_handles;
}

void VelmoAPI::delete_procedure_handle(int procedure) {
    handle_error(engine->VelmoProcedureHandleDelete(procedure));
    --open_procedure_handles;
}

TemporaryIdentifierHandle::~TemporaryIdentifierHandle() {
    // A handle that is no longer owned was already deleted by release().
    if (!owned_) return;
    try {
        api_.delete_identifier_handle(handle_);
    } catch (...) {
        // An exception is on its way already; it is the one to report.
    }
}

void TemporaryIdentifierHandle::release() {
    // Ownership is cleared before the delete, so even if the delete throws, the destructor does
    // not try it a second time.
    owned_ = false;
    api_.delete_identifier_handle(handle_);
}

}  // namespace velmopy
