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
    set_current_velmo_api(std::move(owner));
}

VelmoAPI::~VelmoAPI() {
    connection_.close();
    set_current_velmo_api(py::none());
}

void VelmoAPI::add_attribute(int node, const std::wstring& text, int attribute) {
    refuseEmbeddedNul(text, "add_attribute", [&] { return "The text for attribute " + std::to_string(attribute); });
    connection_.calls().me_set_attribute(node, attribute, text);
}

std::wstring VelmoAPI::get_attribute(int node, int attribute) {
    return connection_.calls().me_get_attribute(node, attribute);
}

std::pair<int, std::vector<int>> VelmoAPI::create_procedure(const std::wstring& name) {
    return connection_.catalogue().create_procedure(name);
}

int VelmoAPI::run_procedure(const std::wstring& name, const py::kwargs& arguments) {
    return velmopy::run_procedure(connection_.calls(), connection_.catalogue(), name, arguments);
}

int VelmoAPI::create_identifier(const std::wstring& name) { return connection_.catalogue().create_identifier(name); }

int VelmoAPI::data_version(const std::wstring& name) {
    return connection_.calls().identifier_data_version(connection_.catalogue().get_identifier_info(name, true).data_handle);
}

// The value and set operations name the operation and the identifier in an engine failure and in
// a refusal of the readers they use.

Value VelmoAPI::get_value(const std::wstring& name, const std::vector<int>& tuple) {
    return namingFailures("get_value", name, [&] {
        return velmopy::get_value(connection_, name, tuple);
    });
}

void VelmoAPI::add_value(const std::wstring& name, const std::vector<int>& tuple, const Value& value,
                         const py::dict& options) {
    namingFailures("add_value", name, [&] {
        velmopy::add_value(connection_.calls(), connection_.catalogue(), name, tuple, value, options);
    });
}

py::list VelmoAPI::get_set_values(const std::wstring& set_name) {
    return namingEngineFailures("get_set_values", set_name, [&] {
        return velmopy::get_set_values(connection_.calls(), connection_.catalogue(), set_name);
    });
}

std::vector<int> VelmoAPI::add_set_values(const std::wstring& set_name, const std::vector<std::wstring>& names) {
    return namingEngineFailures("add_set_values", set_name, [&] {
        return velmopy::add_set_values(connection_.calls(), connection_.catalogue(), set_name, names);
    });
}

py::dict VelmoAPI::get_values(const std::wstring& name) {
    static constexpr const char* kOperation = "get_values";
    const IdentifierTable read = copyIdentifiersToDataframe(connection_, {name}, kOperation);
    return copyDataFrametoDict(read.table, read.layout, kOperation);
}

std::shared_ptr<arrow::Table> VelmoAPI::get_values_dataframe_arrow(const std::wstring& name,
                                                                   const std::vector<std::wstring>& /*unused*/) {
    return copyIdentifiersToDataframe(connection_, {name}, "get_values_dataframe_arrow").table;
}

void VelmoAPI::add_values_dataframe_arrow(const std::wstring& name, TableArgument<"add_values_dataframe_arrow"> table,
                                          const py::dict& options) {
    requireCurrentEngine(connection_.engine(), table.operation);
    const ExchangeOptions exchange(options, table.operation);
    const std::vector<ColumnOptions> columns = exchange.columnOptions(columnNames(*table.table, table.operation));
    bool named = false;
    for (const ColumnOptions& column : columns) named = named || column.identifierName == name;
    if (!named) refuse(table.operation, "Identifier ", shownBriefly(name), " not present in dataframe");
    ExchangeHandlers handlers;
    copyDataframeToVelmo(connection_, handlers, table.table, columns, table.operation);
}

void VelmoAPI::multi_add_values_dataframe_arrow(TableArgument<"multi_add_values_dataframe_arrow"> table,
                                                const py::dict& options) {
    const ExchangeOptions exchange(options, table.operation);
    ExchangeHandlers handlers;
    copyDataframeToVelmo(connection_, handlers, table.table,
                         exchange.columnOptions(columnNames(*table.table, table.operation)), table.operation);
}

void VelmoAPI::add_values(const std::wstring& name, const py::dict& values, const py::dict& options) {
    static constexpr const char* kOperation = "add_values";
    const ExchangeOptions exchange(options, kOperation);
    ExchangeHandlers handlers;
    const DictTable dict = copyDictToDataframe(connection_, handlers, name, values, exchange, kOperation);
    const std::vector<std::wstring> columns = columnNames(*dict.table, kOperation);
    // The dict's table has a column for every mapping that carries one: then the domain found for
    // the dict is the table's.
    const bool whole = columns.size() == dict.layout.mappings.size();
    copyDataframeToVelmo(connection_, handlers, dict.table, exchange.columnOptions(columns), kOperation,
                         whole ? &dict.layout.commonDomain : nullptr);
}

void VelmoAPI::identifier_empty(int handle) { connection_.calls().identifier_empty(handle); }

int VelmoAPI::get_identifier_cardinality(int handle) { return connection_.calls().full_dimension(handle); }

std::vector<std::wstring> VelmoAPI::get_exposed_identifiers(const std::wstring& set_name) {
    return velmopy::get_exposed_identifiers(connection_.calls(), connection_.catalogue(), set_name);
}

void VelmoAPI::walk_model(int root) { connection_.catalogue().walk(root); }

identifier_info& VelmoAPI::get_identifier_info(const std::wstring& name, bool create_handles) {
    return namingEngineFailures("get_identifier_info", name, [&]() -> identifier_info& {
        return connection_.catalogue().get_identifier_info(name, create_handles);
    });
}

}  // namespace velmopy
