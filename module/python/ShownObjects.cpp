#include "ShownObjects.h"

#include "Refusal.h"

namespace py = pybind11;

namespace velmopy {

namespace {

// A str, bytes or bytearray longer than refusals show: a new one of its first kShownCharacters
// characters (bytes), `length` set to its own; none for a shorter text or another object.
py::object headOfLongText(PyObject* object, std::size_t& length) {
    const auto limit = static_cast<Py_ssize_t>(kShownCharacters);
    Py_ssize_t size = 0;
    PyObject* head = nullptr;
    if (PyUnicode_Check(object) && (size = PyUnicode_GET_LENGTH(object)) > limit)
        head = PyUnicode_Substring(object, 0, limit);
    else if (PyBytes_Check(object) && (size = PyBytes_GET_SIZE(object)) > limit)
        head = PyBytes_FromStringAndSize(PyBytes_AS_STRING(object), limit);
    else if (PyByteArray_Check(object) && (size = PyByteArray_GET_SIZE(object)) > limit)
        head = PyByteArray_FromStringAndSize(PyByteArray_AS_STRING(object), limit);
    else
        return py::object();
    if (!head) throw py::error_already_set();
    length = static_cast<std::size_t>(size);
    return py::reinterpret_steal<py::object>(head);
}

}  // namespace

std::string reprOf(py::handle object) {
    std::size_t length = 0;
    const py::object head = headOfLongText(object.ptr(), length);
    PyObject* shown = PyObject_Repr(head ? head.ptr() : object.ptr());
    if (!shown) {
        PyErr_Clear();
        return std::string("<") + Py_TYPE(object.ptr())->tp_name + " too large to show>";
    }
    const std::string repr = py::reinterpret_steal<py::str>(shown).cast<std::string>();
    if (head) return repr + cutNote(length);
    return PyLong_Check(object.ptr()) ? repr : shownBriefly(repr);
}

}  // namespace velmopy
