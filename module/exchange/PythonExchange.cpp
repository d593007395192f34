#include "PythonExchange.h"

#include <optional>

#include <arrow/python/pyarrow.h>

#include "TextConversions.h"
#include "VelmoException.h"

namespace py = pybind11;

namespace velmopy {

py::dict mappingOption(const py::dict& options) {
    if (!options.contains("mapping")) return py::dict();
    py::object value = options["mapping"];
    if (py::isinstance<py::dict>(value)) return py::reinterpret_borrow<py::dict>(value);
    return py::dict(value);
}

ExchangeSettings readExchangeSettings(const py::dict& options) {
    ExchangeSettings settings;
    settings.extendType =
        elementModeOf(options.contains("extendType") ? py::cast<std::string>(options["extendType"]) : "extend");
    settings.validationType = validationModeOf(
        options.contains("validationType") ? py::cast<std::string>(options["validationType"]) : "error");
    settings.update = options.contains("update") && py::cast<bool>(options["update"]);
    return settings;
}

void createColumnOptions(VelmoAPI& /*api*/, const std::vector<std::wstring>& names, const py::dict& mapping,
                         const py::dict& options, std::vector<ColumnOptions>& out) {
    out.clear();
    const ExchangeSettings settings = readExchangeSettings(options);
    createColumnOptions(names, settings,
                        [&](const std::wstring& name) -> std::optional<std::wstring> {
                            py::str key(toUtf8(name));
                            if (!mapping.contains(key)) return std::nullopt;
                            return fromUtf8(py::cast<std::string>(mapping[key]));
                        },
                        out);
}

std::shared_ptr<arrow::Table> unwrapTable(py::handle table, const char* operation) {
    auto unwrapped = arrow::py::unwrap_table(table.ptr());
    if (!unwrapped.ok()) {
        PyErr_Clear();
        throw VelmoPyException(kBindingErrorCode, std::string("[") + operation +
                                                      "] Argument is not a pyarrow.Table (got " +
                                                      py::str(py::type::handle_of(table).attr("__name__")).cast<std::string>() +
                                                      ")");
    }
    return *unwrapped;
}

}  // namespace velmopy
