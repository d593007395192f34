#pragma once
// VelmoAPI: one connection of the Python process to the engine, as Python sees it: a Connection
// (engine, project, catalogue) and the owner object it records. Its bound members convert their
// arguments, call one C++ function and convert the result: engine calls and the catalogue are the
// Connection's, values and sets Values.cpp's, procedure runs Procedures.cpp's, tables the
// exchange's and dicts Dicts.cpp's.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PythonTypes.h"

#include "ArrowTables.h"
#include "Connection.h"
#include "IdentifierInfo.h"
#include "ValueVariant.h"

namespace velmopy {

class VelmoAPI {
public:
    // engine_folder empty: attach to an engine that already holds its project (project_command
    // unused). Throws std::runtime_error when no engine library is found.
    VelmoAPI(const std::string& engine_folder, const std::wstring& project_command, pybind11::object owner,
             bool extra_handle_flag);
    // Closes the connection (handles, project, report of handles still open) and clears the
    // current owner. Never throws.
    ~VelmoAPI();
    VelmoAPI(const VelmoAPI&) = delete;
    VelmoAPI& operator=(const VelmoAPI&) = delete;

    // ---- Bound to Python, in registration order --------------------------------------------
    void add_attribute(int node, const std::wstring& text, int attribute);
    std::wstring get_attribute(int node, int attribute);
    std::pair<int, std::vector<int>> create_procedure(const std::wstring& name);
    int run_procedure(const std::wstring& name, const pybind11::kwargs& arguments);
    int create_identifier(const std::wstring& name);  // counted, not recorded in the catalogue
    int data_version(const std::wstring& name);
    Value get_value(const std::wstring& name, const std::vector<int>& tuple);
    // Without options["update"] true the identifier is emptied before the value is assigned, once the
    // elements the assignment names were found in their sets: a refused call changes nothing.
    void add_value(const std::wstring& name, const std::vector<int>& tuple, const Value& value,
                   const pybind11::dict& options);
    pybind11::list get_set_values(const std::wstring& set_name);
    // Empties the set, then adds the names in order (all of them checked first, so that a refused
    // name changes nothing); their element numbers in that order.
    std::vector<int> add_set_values(const std::wstring& set_name, const std::vector<std::wstring>& names);
    // The identifier's values as a dict.
    pybind11::dict get_values(const std::wstring& name);
    // The identifier's values as a pyarrow.Table; `unused` is accepted and ignored.
    std::shared_ptr<arrow::Table> get_values_dataframe_arrow(const std::wstring& name,
                                                             const std::vector<std::wstring>& unused);
    // The table's rows into the identifiers its columns stand for (all of them); refused before
    // anything is written when no column stands for `name`.
    void add_values_dataframe_arrow(const std::wstring& name, TableArgument<"add_values_dataframe_arrow"> table,
                                    const pybind11::dict& options);
    void multi_add_values_dataframe_arrow(TableArgument<"multi_add_values_dataframe_arrow"> table,
                                          const pybind11::dict& options);
    // A dict of the identifier's values, written through a table; without options["update"] true
    // the identifier is emptied first, after every key and value has been checked.
    void add_values(const std::wstring& name, const pybind11::dict& values, const pybind11::dict& options);
    void identifier_empty(int handle);
    int get_identifier_cardinality(int handle);
    std::vector<std::wstring> get_exposed_identifiers(const std::wstring& set_name);
    void walk_model(int root);
    // The catalogue entry; with create_handles, a data or procedure handle is made on first use.
    identifier_info& get_identifier_info(const std::wstring& name, bool create_handles);

    // ---- Not bound ------------------------------------------------------------------------
    Connection& connection() { return connection_; }

private:
    Connection connection_;
};

}  // namespace velmopy
