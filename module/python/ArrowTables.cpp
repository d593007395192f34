/*
 * Moves Arrow tables across the pyarrow boundary. A bound member's argument is unwrapped or
 * refused, a returned table is wrapped, and the generic caster unwraps or declines.
 */
#include "ArrowTables.h"

#include <string>

#include <arrow/python/pyarrow.h>
#include <arrow/table.h>

#include "Refusal.h"
#include "ShownObjects.h"

namespace py = pybind11;

namespace velmopy {

std::shared_ptr<arrow::Table> unwrapTable(py::handle table, const char* operation) {
    auto unwrapped = arrow::py::unwrap_table(table.ptr());
    if (!unwrapped.ok()) {
        // The error set by the failed unwrap is cleared, so the refusal is the only error raised.
        PyErr_Clear();
        refuse(operation, "Argument is not a pyarrow.Table (got ", typeNameOf(table), ")");
    }
    return *unwrapped;
}

py::object wrapTable(const std::shared_ptr<arrow::Table>& table) {
    PyObject* wrapped = arrow::py::wrap_table(table);
    // wrap_table returns null with a Python error already set, which error_already_set carries.
    if (!wrapped) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(wrapped);
}

}  // namespace velmopy

namespace pybind11::detail {

bool type_caster<std::shared_ptr<arrow::Table>>::load(handle source, bool) {
    auto unwrapped = arrow::py::unwrap_table(source.ptr());
    if (!unwrapped.ok()) {
        PyErr_Clear();
        // Declining lets pybind11 try other overloads or raise its own TypeError.
        return false;
    }
    value = *unwrapped;
    return true;
}

}  // namespace pybind11::detail
