/*
 * Carries Python arguments into the C++ table-to-engine path. A pyarrow table is unwrapped into an
 * Arrow table, and the option dict gives the "mapping" dict and three settings. Those turn the
 * table's column names into column options, which the C++ copyDataframeToVelmo overload uses to
 * write the table. Each entry point checks the current engine before unwrapping, so a wrong
 * argument type is refused with the operation's name.
 */
#include "PythonExchange.h"

#include <optional>

#include <arrow/python/pyarrow.h>
#include <arrow/table.h>

#include "TableToEngine.h"
#include "TextConversions.h"
#include "VelmoAPI.h"
#include "VelmoException.h"

namespace py = pybind11;

namespace velmopy {

py::dict mappingOption(const py::dict& options) {
    if (!options.contains("mapping")) {
        // The new dict is owned by the returned object through reinterpret_steal; on failure the
        // pending Python error is cleared so only the VelmoPyException propagates.
        PyObject* empty = PyDict_New();
        if (!empty) {
            PyErr_Clear();
            throw VelmoPyException(kBindingErrorCode, "Could not allocate dict object!");
        }
        return py::reinterpret_steal<py::dict>(empty);
    }
    py::object value = options["mapping"];
    if (py::isinstance<py::dict>(value)) return py::reinterpret_borrow<py::dict>(value);
    // A non-dict goes through the dict constructor, which raises for an object that cannot become
    // a dict.
    return py::dict(value);
}

ExchangeSettings readExchangeSettings(const py::dict& options) {
    ExchangeSettings settings;
    // Absent keys default to "extend", "error" and no update.
    settings.extendType =
        elementModeOf(options.contains("extendType") ? py::cast<std::string>(options["extendType"]) : "extend");
    settings.validationType = validationModeOf(
        options.contains("validationType") ? py::cast<std::string>(options["validationType"]) : "error");
    settings.update = options.contains("update") && py::cast<bool>(options["update"]);
    return settings;
}

void createColumnOptions(VelmoAPI& /*api*/, const std::vector<std::wstring>& names, const py::dict& mapping,
                         const py::dict& options, std::vector<ColumnOptions>& out) {
    // Cleared first so entries from an earlier call never remain.
    out.clear();
    const ExchangeSettings settings = readExchangeSettings(options);
    createColumnOptions(names, settings,
                        [&](const std::wstring& name) -> std::optional<std::wstring> {
                            // Each column name is looked up by its UTF-8 text; a name with no
                            // entry gets nullopt, and a mapped value must cast to str.
                            py::str key(toUtf8(name));
                            if (!mapping.contains(key)) return std::nullopt;
                            return fromUtf8(py::cast<std::string>(mapping[key]));
                        },
                        out);
}

std::shared_ptr<arrow::Table> unwrapTable(py::handle table, const char* operation) {
    auto unwrapped = arrow::py::unwrap_table(table.ptr());
    if (!unwrapped.ok()) {
        // The failed unwrap leaves a Python error pending; it is cleared so the thrown exception
        // stands alone.
        PyErr_Clear();
        throw VelmoPyException(kBindingErrorCode, std::string("[") + operation +
                                                      "] Argument is not a pyarrow.Table (got " +
                                                      py::str(py::type::handle_of(table).attr("__name__")).cast<std::string>() +
                                                      ")");
    }
    return *unwrapped;
}

namespace {
std::vector<std::wstring> columnNames(const arrow::Table& table) {
    std::vector<std::wstring> names;
    names.reserve(static_cast<std::size_t>(table.num_columns()));
    // Names follow schema order, the same order as the table's columns.
    for (const auto& field : table.schema()->fields()) names.push_back(fromUtf8(field->name()));
    return names;
}
}  // namespace

void copyDataframeToVelmo(VelmoAPI& api, py::handle table, const py::dict& options, const char* operation) {
    requireCurrentEngine(api.engine(), operation);
    const std::shared_ptr<arrow::Table> unwrapped = unwrapTable(table, operation);
    const py::dict mapping = mappingOption(options);
    std::vector<ColumnOptions> columnOptions;
    createColumnOptions(api, columnNames(*unwrapped), mapping, options, columnOptions);
    copyDataframeToVelmo(api, unwrapped, columnOptions);
}

void VelmoAPI::add_values_dataframe_arrow(const std::wstring& name, py::object table, const py::dict& options) {
    static constexpr const char* kOperation = "add_values_dataframe_arrow";
    requireCurrentEngine(engine(), kOperation);
    const std::shared_ptr<arrow::Table> unwrapped = unwrapTable(table, kOperation);
    const py::dict mapping = mappingOption(options);
    // A column counts as the identifier through its mapped name if it has one, else its own name:
    // with mapping {"x": "demand"}, column "x" matches name "demand".
    for (const std::wstring& column : columnNames(*unwrapped)) {
        py::str key(toUtf8(column));
        const std::wstring identifier =
            mapping.contains(key) ? fromUtf8(py::cast<std::string>(mapping[key])) : column;
        // On a match every column of the table is written, not only the matching one.
        if (identifier == name) return copyDataframeToVelmo(*this, table, options, kOperation);
    }
    throw VelmoPyException(kBindingErrorCode,
                           "[add_values_dataframe_arrow] Identifier " + toUtf8(name) + " not present in dataframe");
}

void VelmoAPI::multi_add_values_dataframe_arrow(py::object table, const py::dict& options) {
    copyDataframeToVelmo(*this, table, options, "multi_add_values_dataframe_arrow");
}

}  // namespace velmopy
