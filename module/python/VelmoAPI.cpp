/*
 * Turns each bound call into one C++ call on the Connection's engine calls, on its catalogue, or
 * on a helper from the value, procedure, dict or table exchange code. Names from Python become
 * TerminatedText through checkedName before any engine work starts. The value and set members then
 * run their work inside namingFailures or namingEngineFailures. The constructor builds the
 * connection before it records the owner as current, and the destructor closes the connection
 * before it clears the owner. The three table writers all end in copyDataframeToVelmo, with
 * ExchangeHandlers made for that one call.
 */
#include "VelmoAPI.h"

#include <arrow/table.h>

#include "CurrentOwner.h"
#include "Dicts.h"
#include "EngineToTable.h"
#include "ExchangeOptions.h"
#include "Procedures.h"
#include "Refusal.h"
#include "TableToEngine.h"
#include "TextConversions.h"
#include "Values.h"

namespace py = pybind11;

namespace velmopy {

VelmoAPI::VelmoAPI(const std::string& engine_folder, const std::wstring& project_command, py::object owner,
                   bool extra_handle_flag)
    : connection_(engine_folder, project_command, extra_handle_flag) {
    // This runs only once connection_ has been built, so a constructor that throws leaves the
    // earlier current owner unchanged.
    set_current_velmo_api(std::move(owner));
}

VelmoAPI::~VelmoAPI() {
    // The connection is closed first and the owner cleared second, which is the constructor's
    // order reversed.
    connection_.close();
    set_current_velmo_api(py::none());
}

void VelmoAPI::add_attribute(int node, const std::wstring& text, int attribute) {
    // The lambda builds the description of the text for TerminatedText. For attribute 3 it gives
    // "The text for attribute 3".
    connection_.calls().me_set_attribute(
        node, attribute,
        TerminatedText(text, "add_attribute", [&] { return "The text for attribute " + std::to_string(attribute); }));
}

std::wstring VelmoAPI::get_attribute(int node, int attribute) {
    return connection_.calls().me_get_attribute(node, attribute);
}

// Every name a caller gives is checked for the engine first (checkedName), so that a name holding a
// NUL is refused before the engine sees anything.

std::pair<int, std::vector<int>> VelmoAPI::create_procedure(const std::wstring& name) {
    return connection_.catalogue().create_procedure(checkedName(name, "create_procedure", "procedure"));
}

int VelmoAPI::run_procedure(const std::wstring& name, const py::kwargs& arguments) {
    return velmopy::run_procedure(connection_.calls(), connection_.catalogue(),
                                  checkedName(name, "run_procedure", "procedure"), arguments);
}

int VelmoAPI::create_identifier(const std::wstring& name) {
    return connection_.catalogue().create_identifier(checkedName(name, "create_identifier"));
}

int VelmoAPI::data_version(const std::wstring& name) {
    // Passing true lets the catalogue make the data handle on first use, so this also works for an
    // identifier whose data has not been opened yet.
    const identifier_info& entry = connection_.catalogue().get_identifier_info(checkedName(name, "data_version"), true);
    return connection_.calls().identifier_data_version(entry.data_handle);
}

// The value and set operations name the operation and the identifier in an engine failure and in
// a refusal of the readers they use.

Value VelmoAPI::get_value(const std::wstring& name, const std::vector<int>& tuple) {
    // The name is checked outside namingFailures, so a refusal from checkedName does not pass
    // through that wrapper.
    const TerminatedText identifier = checkedName(name, "get_value");
    return namingFailures("get_value", name, [&] { return velmopy::get_value(connection_, identifier, tuple); });
}

void VelmoAPI::add_value(const std::wstring& name, const std::vector<int>& tuple, const Value& value,
                         const py::dict& options) {
    const TerminatedText identifier = checkedName(name, "add_value");
    namingFailures("add_value", name, [&] {
        velmopy::add_value(connection_.calls(), connection_.catalogue(), identifier, tuple, value, options);
    });
}

py::list VelmoAPI::get_set_values(const std::wstring& set_name) {
    const TerminatedText set = checkedName(set_name, "get_set_values", "set");
    return namingEngineFailures("get_set_values", set_name, [&] {
        return velmopy::get_set_values(connection_.calls(), connection_.catalogue(), set);
    });
}

std::vector<int> VelmoAPI::add_set_values(const std::wstring& set_name, const std::vector<std::wstring>& names) {
    const TerminatedText set = checkedName(set_name, "add_set_values", "set");
    return namingEngineFailures("add_set_values", set_name, [&] {
        return velmopy::add_set_values(connection_.calls(), connection_.catalogue(), set, names);
    });
}

py::dict VelmoAPI::get_values(const std::wstring& name) {
    static constexpr const char* kOperation = "get_values";
    // Both readers pass a one-element list to copyIdentifiersToDataframe. This one then converts
    // the table into a dict with its layout, while get_values_dataframe_arrow returns the table as
    // it is.
    const IdentifierTable read = copyIdentifiersToDataframe(connection_, {checkedName(name, kOperation)}, kOperation);
    return copyDataFrametoDict(read.table, read.layout, kOperation);
}

std::shared_ptr<arrow::Table> VelmoAPI::get_values_dataframe_arrow(const std::wstring& name,
                                                                   const std::vector<std::wstring>& /*unused*/) {
    static constexpr const char* kOperation = "get_values_dataframe_arrow";
    return copyIdentifiersToDataframe(connection_, {checkedName(name, kOperation)}, kOperation).table;
}

void VelmoAPI::add_values_dataframe_arrow(const std::wstring& name, TableArgument<"add_values_dataframe_arrow"> table,
                                          const py::dict& options) {
    // The name is checked before the engine check and before the options are parsed, so a bad name
    // is refused first.
    const TerminatedText identifier = checkedName(name, table.operation);
    requireCurrentEngine(connection_.engine(), table.operation);
    const ExchangeOptions exchange(options, table.operation);
    const std::vector<ColumnOptions> columns = exchange.columnOptions(columnNames(*table.table, table.operation));
    bool named = false;
    // Compares the checked text with each column's identifier name, and one match is enough. With
    // columns for A and B and name "B", named becomes true at the second column.
    for (const ColumnOptions& column : columns) named = named || column.identifierName.text() == identifier.text();
    // This refusal comes before any handlers exist and before copyDataframeToVelmo, so nothing is
    // written when no column stands for the identifier.
    if (!named) refuse(table.operation, "Identifier ", shownBriefly(name), " not present in dataframe");
    ExchangeHandlers handlers;
    copyDataframeToVelmo(connection_, handlers, table.table, columns, table.operation);
}

void VelmoAPI::multi_add_values_dataframe_arrow(TableArgument<"multi_add_values_dataframe_arrow"> table,
                                                const py::dict& options) {
    // No identifier name is given here. Every column's identifier comes from the column options
    // derived from the table's column names.
    const ExchangeOptions exchange(options, table.operation);
    ExchangeHandlers handlers;
    copyDataframeToVelmo(connection_, handlers, table.table,
                         exchange.columnOptions(columnNames(*table.table, table.operation)), table.operation);
}

void VelmoAPI::add_values(const std::wstring& name, const py::dict& values, const py::dict& options) {
    static constexpr const char* kOperation = "add_values";
    const TerminatedText identifier = checkedName(name, kOperation);
    const ExchangeOptions exchange(options, kOperation);
    ExchangeHandlers handlers;
    // The same handlers go to copyDictToDataframe and later to copyDataframeToVelmo, so both steps
    // share them.
    const DictTable dict = copyDictToDataframe(connection_, handlers, identifier, values, exchange, kOperation);
    const std::vector<std::wstring> columns = columnNames(*dict.table, kOperation);
    // The dict's table has a column for every mapping that carries one: then the domain found for
    // the dict is the table's.
    const bool whole = columns.size() == dict.layout.mappings.size();
    // The common domain is passed only when there is one column per mapping. Three columns for
    // three mappings pass it, while two columns for three mappings pass nullptr.
    copyDataframeToVelmo(connection_, handlers, dict.table, exchange.columnOptions(columns), kOperation,
                         whole ? &dict.layout.commonDomain : nullptr);
}

void VelmoAPI::identifier_empty(int handle) { connection_.calls().identifier_empty(handle); }

int VelmoAPI::get_identifier_cardinality(int handle) { return connection_.calls().full_dimension(handle); }

std::vector<std::wstring> VelmoAPI::get_exposed_identifiers(const std::wstring& set_name) {
    return velmopy::get_exposed_identifiers(connection_.calls(), connection_.catalogue(),
                                            checkedName(set_name, "get_exposed_identifiers", "set"));
}

void VelmoAPI::walk_model(int root) { connection_.catalogue().walk(root); }

identifier_info& VelmoAPI::get_identifier_info(const std::wstring& name, bool create_handles) {
    const TerminatedText identifier = checkedName(name, "get_identifier_info");
    // The lambda's return type is spelled as a reference so the catalogue's own entry is handed
    // back, not a temporary.
    return namingEngineFailures("get_identifier_info", name, [&]() -> identifier_info& {
        return connection_.catalogue().get_identifier_info(identifier, create_handles);
    });
}

}  // namespace velmopy
