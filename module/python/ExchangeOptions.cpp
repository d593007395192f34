#include "ExchangeOptions.h"

#include <algorithm>
#include <iterator>

#include <arrow/table.h>

#include "TextConversions.h"
#include "VelmoException.h"

namespace py = pybind11;

namespace velmopy {

namespace {
// The "mapping" option: the dict itself, any other object passed through the Python type dict,
// or a new empty dict when the key is absent.
py::dict mappingOption(const py::dict& options) {
    if (!options.contains("mapping")) return py::dict();
    py::object value = options["mapping"];
    if (py::isinstance<py::dict>(value)) return py::reinterpret_borrow<py::dict>(value);
    return py::dict(value);
}
}  // namespace

ExchangeOptions::ExchangeOptions(const py::dict& options) {
    // A key meant for another version is taken, but a typo ("udpate") must not pass unseen: it
    // would leave the identifier emptied.
    static constexpr const char* kKnown[] = {"mapping", "extendType", "validationType", "update"};
    for (const auto& [key, value] : options) {
        const bool known = py::isinstance<py::str>(key) &&
                           std::find(std::begin(kKnown), std::end(kKnown), py::cast<std::string>(key)) != std::end(kKnown);
        if (known) continue;
        const std::string text = "Unknown option " + py::repr(key).cast<std::string>() +
                                 " is ignored; the known options are 'mapping', 'extendType', 'validationType' "
                                 "and 'update'";
        if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) != 0) throw py::error_already_set();
    }
    settings_.extendType =
        elementModeOf(options.contains("extendType") ? py::cast<std::string>(options["extendType"]) : "extend");
    settings_.validationType = validationModeOf(
        options.contains("validationType") ? py::cast<std::string>(options["validationType"]) : "error");
    settings_.update = options.contains("update") && py::cast<bool>(options["update"]);
    mapping_ = mappingOption(options);
}

std::optional<std::wstring> ExchangeOptions::identifierFor(const std::wstring& column) const {
    if (mapping_.empty()) return std::nullopt;
    py::str key(toUtf8(column));
    if (!mapping_.contains(key)) return std::nullopt;
    return fromUtf8(py::cast<std::string>(mapping_[key]));
}

std::vector<ColumnOptions> ExchangeOptions::columnOptions(const std::vector<std::wstring>& columns) const {
    return createColumnOptions(columns, settings_, mapper());
}

std::vector<std::wstring> columnNames(const arrow::Table& table) {
    std::vector<std::wstring> names;
    names.reserve(static_cast<std::size_t>(table.num_columns()));
    for (const auto& field : table.schema()->fields()) names.push_back(fromUtf8(field->name()));
    return names;
}

}  // namespace velmopy
