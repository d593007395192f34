#include "VelmoAPI.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "CurrentOwner.h"
#include "InterfaceFactory.h"
#include "Procedures.h"
#include "TextConversions.h"
#include "Values.h"
#include "VelmoException.h"

namespace py = pybind11;

namespace velmopy {

namespace {
// The folder as a message can show it (it may come as bytes): unless it is UTF-8 throughout, its
// bytes beyond ASCII are written as \xNN; a NUL is written as \0.
std::string printable(const std::string& folder) {
    std::wstring wide;
    std::string back;
    if (tryFromUtf8(folder, wide) && tryToUtf8(wide, back) && back == folder) return shownWithNul(wide);
    std::string out;
    for (const unsigned char c : folder) {
        if (c == 0) {
            out += "\\0";
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        out += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string(escaped);
    }
    return out;
}

// The constructor's texts, checked before anything is loaded so that a refusal leaves no trace.
const std::string& checkedTexts(const std::string& engine_folder, const std::wstring& project_command) {
    refuseEmbeddedNul(engine_folder, "VelmoAPI", [&] { return "The engine folder '" + printable(engine_folder) + "'"; });
    refuseEmbeddedNul(project_command, "VelmoAPI",
                      [&] { return "The project command '" + shownWithNul(project_command) + "'"; });
    return engine_folder;
}

// A fresh engine interface, published as the current one.
std::shared_ptr<EngineInterface> loadEngine(const std::string& engine_folder) {
    auto loaded = velmoifc_2_21::createSharedWideInterface(true, engine_folder.c_str());
    if (!loaded)
        throw std::runtime_error("[VelmoAPI] No engine found: libvelmo3.so is neither on the loader's search path nor in '" +
                                 printable(engine_folder) + "'");
    set_current_velmo_interface(loaded);
    return loaded;
}
}  // namespace

VelmoAPI::VelmoAPI(const std::string& engine_folder, const std::wstring& project_command, py::object owner,
                   bool extra_handle_flag)
    : calls_(loadEngine(checkedTexts(engine_folder, project_command))), catalogue_(calls_, extra_handle_flag) {
    if (engine_folder.empty())
        attached_ = true;
    else
        project_handle_ = calls_.project_open(project_command);
    set_current_velmo_api(std::move(owner));
}

VelmoAPI::~VelmoAPI() {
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
    set_current_velmo_api(py::none());
}

void VelmoAPI::close_project() {
    const int status = calls_.engine().VelmoProjectClose(project_handle_, 0);
    try {
        calls_.handle_error(status);
    } catch (const std::exception&) {
        std::cerr << "Could not close velmo project properly\n";
    }
    project_handle_ = 0;
}

// ---- Bound members -------------------------------------------------------------------------------

void VelmoAPI::add_attribute(int node, const std::wstring& text, int attribute) {
    refuseEmbeddedNul(text, "add_attribute", [&] { return "The text for attribute " + std::to_string(attribute); });
    calls_.me_set_attribute(node, attribute, text);
}

std::wstring VelmoAPI::get_attribute(int node, int attribute) { return calls_.me_get_attribute(node, attribute); }

std::pair<int, std::vector<int>> VelmoAPI::create_procedure(const std::wstring& name) {
    return catalogue_.create_procedure(name);
}

int VelmoAPI::run_procedure(const std::wstring& name, const py::kwargs& arguments) {
    return velmopy::run_procedure(calls_, catalogue_, name, arguments);
}

int VelmoAPI::create_identifier(const std::wstring& name) { return catalogue_.create_identifier(name); }

int VelmoAPI::data_version(const std::wstring& name) {
    return calls_.identifier_data_version(catalogue_.get_identifier_info(name, true).data_handle);
}

// get_value: exchange/TableToDict.cpp, beside the dict route it takes for node type 11.

void VelmoAPI::add_value(const std::wstring& name, const std::vector<int>& tuple, const Value& value,
                         const py::dict& options) {
    velmopy::add_value(calls_, catalogue_, name, tuple, value, options);
}

py::list VelmoAPI::get_set_values(const std::wstring& set_name) {
    return velmopy::get_set_values(calls_, catalogue_, set_name);
}

std::vector<int> VelmoAPI::add_set_values(const std::wstring& set_name, const std::vector<std::wstring>& names) {
    return velmopy::add_set_values(calls_, catalogue_, set_name, names);
}

void VelmoAPI::identifier_empty(int handle) { calls_.identifier_empty(handle); }

int VelmoAPI::get_identifier_cardinality(int handle) { return calls_.full_dimension(handle); }

std::vector<std::wstring> VelmoAPI::get_exposed_identifiers(const std::wstring& set_name) {
    return velmopy::get_exposed_identifiers(calls_, catalogue_, set_name);
}

void VelmoAPI::walk_model(int root) { catalogue_.walk(root); }

identifier_info& VelmoAPI::get_identifier_info(const std::wstring& name, bool create_handles) {
    return catalogue_.get_identifier_info(name, create_handles);
}

}  // namespace velmopy
