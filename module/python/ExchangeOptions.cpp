#include "ExchangeOptions.h"

#include <utility>

#include <arrow/table.h>

#include "Refusal.h"
#include "ShownObjects.h"
#include "TextConversions.h"
#include "VelmoException.h"

namespace py = pybind11;

namespace velmopy {

GivenOptions givenOptions(const py::dict& options) {
    // One pass over the keys (most calls pass none), compared without a conversion each. A key
    // meant for another version is taken, but a typo ("udpate") must not pass unseen: it would
    // leave the identifier emptied.
    GivenOptions given;
    const std::pair<const char*, py::object*> known[] = {{"mapping", &given.mapping},
                                                          {"extendType", &given.extendType},
                                                          {"validationType", &given.validationType},
                                                          {"update", &given.update}};
    Py_ssize_t position = 0;
    PyObject *key = nullptr, *value = nullptr;
    while (PyDict_Next(options.ptr(), &position, &key, &value)) {
        py::object* slot = nullptr;
        if (PyUnicode_Check(key))
            for (const auto& [name, target] : known)
                if (PyUnicode_CompareWithASCIIString(key, name) == 0) slot = target;
        if (slot) {
            *slot = py::reinterpret_borrow<py::object>(value);
            continue;
        }
        // Shown by its head, as refusals show a text: a str key of millions of characters costs no
        // more than a short one, ignored warning or not.
        const std::string text = "Unknown option " + reprOf(key) +
                                 " is ignored; the known options are 'mapping', 'extendType', 'validationType' "
                                 "and 'update'";
        if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) != 0) throw py::error_already_set();
    }
    return given;
}

bool updateOption(const py::object& update) {
    if (!update || update.ptr() == Py_False || update.is_none()) return false;
    if (update.ptr() == Py_True) return true;
    // The number protocol's truth, as the binding library takes it, but an exception of the
    // object's own __bool__ is the caller's to see, not a cast error.
    const PyNumberMethods* number = Py_TYPE(update.ptr())->tp_as_number;
    if (number && number->nb_bool) {
        const int truth = number->nb_bool(update.ptr());
        if (truth < 0) throw py::error_already_set();
        return truth != 0;
    }
    return py::cast<bool>(update);  // the binding library's cast error
}

ExchangeOptions::ExchangeOptions(const py::dict& options, const char* operation) : operation_(operation) {
    // The values are converted after every unknown key was warned about.
    const GivenOptions given = givenOptions(options);
    settings_.extendType = elementModeOf(given.extendType ? py::cast<std::string>(given.extendType) : "extend");
    settings_.validationType =
        validationModeOf(given.validationType ? py::cast<std::string>(given.validationType) : "error");
    settings_.update = updateOption(given.update);
    // The "mapping" option: the dict itself, any other object passed through the Python type dict.
    if (given.mapping)
        mapping_ = py::isinstance<py::dict>(given.mapping) ? py::reinterpret_borrow<py::dict>(given.mapping)
                                                          : py::dict(given.mapping);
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
    return createColumnOptions(columns, settings_, mapper(), operation_);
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
