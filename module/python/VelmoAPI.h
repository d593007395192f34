#pragma once
// VelmoAPI: one connection of the Python process to the engine. It loads a fresh engine
// interface, publishes it as the current one, opens a project (or attaches to an engine that
// already holds one), keeps the identifier catalogue and counts the engine handles it creates.
// Every engine status of its members goes through handle_error.
//
// Members are spread over files by concern: VelmoAPI.cpp (connection), ModelCatalogue.cpp (model
// walk, catalogue, node attributes, thin engine calls), Procedures.cpp.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "PythonTypes.h"

#include "CurrentInterface.h"
#include "EngineText.h"
#include "IdentifierInfo.h"
#include "ValueVariant.h"
#include "VelmoException.h"
#include "VelmoValueHolder.h"

namespace velmopy {

// A procedure has at most kMaxProcedureArguments arguments. The engine writes one type word per
// argument into the caller's buffer without being told its capacity, so the buffer is far larger
// than that (kProcedureTypeBufferWords): a procedure with more arguments cannot overrun it, and is refused.
inline constexpr int kMaxProcedureArguments = kMaxDimension;

class VelmoAPI {
public:
    // engine_folder empty: attach to an engine that already holds its project (project_command
    // unused). Throws std::runtime_error when no engine library is found.
    VelmoAPI(const std::string& engine_folder, const std::wstring& project_command, pybind11::object owner,
             bool extra_handle_flag);
    // Deletes the catalogue's handles, closes the project it opened, reports handles still counted
    // as open on standard error and clears the current owner. Never throws.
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
    // Without options["update"] true the identifier is emptied before the value is assigned.
    void add_value(const std::wstring& name, const std::vector<int>& tuple, const Value& value,
                   const pybind11::dict& options);
    pybind11::list get_set_values(const std::wstring& set_name);
    // Empties the set, then adds the names in order; their element numbers in that order.
    std::vector<int> add_set_values(const std::wstring& set_name, const std::vector<std::wstring>& names);
    // get_values, get_values_dataframe_arrow, add_values_dataframe_arrow,
    // multi_add_values_dataframe_arrow, add_values: declared here, in this order, when built.
    void identifier_empty(int handle);
    int get_identifier_cardinality(int handle);
    std::vector<std::wstring> get_exposed_identifiers(const std::wstring& set_name);
    void walk_model(int root);
    // The catalogue entry; with create_handles, a data or procedure handle is made on first use.
    identifier_info& get_identifier_info(const std::wstring& name, bool create_handles);

    // ---- Not bound: the connection ---------------------------------------------------------
    // Returns for status 1; otherwise throws the engine's last error as VelmoException.
    void handle_error(int status);
    void load_engine(const std::string& engine_folder);
    void open_project(const std::wstring& project_command);
    void close_project();  // failures of the close become one line on standard error

    // ---- Not bound: the model walk and one engine call each ----------------------------------
    void walk_model_recursive(int node, all_model_identifiers_map& catalogue);
    std::wstring me_relative_name(int node, int relativeTo);
    int me_open_root_with_first_code();
    int me_open_root_with_second_code();
    int me_open_root(int position);
    int me_root_count();
    int me_first_child(int node);
    int me_next_sibling(int node);
    std::wstring me_name(int node);
    std::wstring me_attribute_name(int attribute);
    std::wstring me_type_name(int type);
    int me_open_node(int value, const std::wstring& name);
    int me_node_type(int node);
    std::vector<int> me_attributes(int node);  // at most 256
    std::wstring attribute_name(int handle);
    int value_card(int handle);
    void delete_procedure_handle(int procedure);
    void delete_identifier_handle(int handle);
    void value_reset_handle(int handle);
    int attribute_storage(int handle);
    int attribute_type(int handle);
    int attribute_flags(int handle);
    int set_element_number(int set, const std::wstring& name);
    struct NextValue {
        VelmoValueRecord value;
        std::array<int, kMaxDimension> tuple;
    };
    NextValue value_next(int handle);  // numeric form
    // The name of the set's element at `ordinal`, read into `buffer` (kept by the caller so that a
    // whole set is read without an allocation per element; grown once for a longer name). The
    // view points into `buffer`.
    std::wstring_view set_ordinal_to_name(int set, int ordinal, std::wstring& buffer);
    // A text that may need more room than `capacity` characters: `read(record)` fills a record on
    // `buffer` (made `capacity` long when shorter); when the engine reports a longer text, the
    // buffer grows to that length and the text is read once more. Statuses go through
    // handle_error. The result views `buffer`.
    template <class Read>
    std::wstring_view read_growing_text(std::wstring& buffer, int capacity, Read read);
    // The positions of an element tuple for this handle (the sliced dimension).
    int tuple_positions(int handle);

    // ---- State -------------------------------------------------------------------------------
    std::shared_ptr<EngineInterface> engine;
    int project_handle = 0;  // 0: none (attached, or closed)
    all_model_identifiers_map identifier_cache;
    int open_data_handles = 0;       // identifier handles created here and not yet deleted
    int open_procedure_handles = 0;  // likewise for procedure handles
    bool extra_handle_flag;
    bool attached = false;
};

template <class Read>
std::wstring_view VelmoAPI::read_growing_text(std::wstring& buffer, int capacity, Read read) {
    const EngineText text = readEngineText(buffer, capacity, true, read);
    handle_error(text.status);
    return text.text;
}

// An identifier handle that one operation creates for itself: deleted on every path. On the normal
// path `release` deletes it and reports a failure; when an exception is already on its way, the
// destructor deletes it quietly so that the first failure is the one reported.
class TemporaryIdentifierHandle {
public:
    TemporaryIdentifierHandle(VelmoAPI& api, int handle) : api_(api), handle_(handle) {}
    ~TemporaryIdentifierHandle();
    TemporaryIdentifierHandle(const TemporaryIdentifierHandle&) = delete;
    TemporaryIdentifierHandle& operator=(const TemporaryIdentifierHandle&) = delete;

    int get() const { return handle_; }
    void release();

private:
    VelmoAPI& api_;
    int handle_;
    bool owned_ = true;
};

}  // namespace velmopy
