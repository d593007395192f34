#include "ExchangeOptions.h"


#include <arrow/table.h>

#include "Refusal.h"
#include "TextConversions.h"
#include "VelmoException.h"

namespace py = pybind11;

namespace velmopy {

ExchangeOptions::ExchangeOptions(const py::dict& options, const char* operation) : operation_(operation) {
    // One pass over the keys (most calls pass none). A key meant for another version is taken, but
    // a typo ("udpate") must not pass unseen: it would leave the identifier emptied. The values
    // are converted after every unknown key was warned about.
    py::object extendType, validationType, update, mapping;
    for (const auto& [key, value] : options) {
        const std::string name = py::isinstance<py::str>(key) ? py::cast<std::string>(key) : std::string();
        py::object* known = name == "mapping"          ? &mapping
                            : name == "extendType"     ? &extendType
                            : name == "validationType" ? &validationType
                            : name == "update"         ? &update
                                                       : nullptr;
        if (known) {
            *known = py::reinterpret_borrow<py::object>(value);
            continue;
        }
        const std::string text = "Unknown option " + py::repr(key).cast<std::string>() +
                                 " is ignored; the known options are 'mapping', 'extendType', 'validationType' "
                                 "and 'update'";
        if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) != 0) throw py::error_already_set();
    }
    settings_.extendType = elementModeOf(extendType ? py::cast<std::string>(extendType) : "extend");
    settings_.validationType = validationModeOf(validationType ? py::cast<std::string>(validationType) : "error");
    settings_.update = update && py::cast<bool>(update);
    // The "mapping" option: the dict itself, any other object passed through the Python type dict.
    if (mapping) mapping_ = py::isinstance<py::dict>(mapping) ? py::reinterpret_borrow<py::dict>(mapping) : py::dict(mapping);
}

std::optional<std::wstring> ExchangeOptions::identifierFor(const std::wstring& column) const {
    if (mapping_.empty()) return std::nullopt;
    py::str key(toUtf8(column));
    if (!mapping_.contains(key)) return std::nullopt;
    // A str is UTF-8 by construction; bytes need not be.
    const std::string mapped = py::cast<std::string>(mapping_[key]);
    std::wstring identifier;
    if (!tryFromUtf8(mapped, identifier))
        refuse(operation_, "The identifier name ", quoted(std::string_view(mapped)), " that \"mapping\" gives for column ",
               quoted(column), " is not UTF-8");
    return identifier;
}

std::vector<ColumnOptions> ExchangeOptions::columnOptions(const std::vector<std::wstring>& columns) const {
    return createColumnOptions(columns, settings_, mapper());
}

std::vector<std::wstring> columnNames(const arrow::Table& table, const char* operation) {
    std::vector<std::wstring> names;
    names.reserve(static_cast<std::size_t>(table.num_columns()));
    for (const auto& field : table.schema()->fields()) {
        if (!tryFromUtf8(field->name(), names.emplace_back()))
            refuse(operation, "The name of column ", names.size() - 1, ", ", quoted(std::string_view(field->name())),
                   ", is not UTF-8");
    }
    return names;
}

}  // namespace velmopy
