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

// A str's UTF-8, a lone surrogate (which UTF-8 cannot carry) escaped: a text any Python code may
// make, a __repr__ or __str__ among them, never fails the message that shows it.
std::string utf8Of(PyObject* text) {
    PyObject* bytes = PyUnicode_AsEncodedString(text, "utf-8", "backslashreplace");
    if (!bytes) throw py::error_already_set();
    const auto owned = py::reinterpret_steal<py::object>(bytes);
    return std::string(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
}

// A str as shownBriefly shows a text, only its head converted when it is long.
std::string shownStr(PyObject* text) {
    std::size_t length = 0;
    const py::object head = headOfLongText(text, length);
    return shownBriefly(utf8Of(head ? head.ptr() : text)) + (head ? cutNote(length) : std::string());
}

}  // namespace

std::string reprOf(py::handle object) {
    std::size_t length = 0;
    const py::object head = headOfLongText(object.ptr(), length);
    PyObject* shown = PyObject_Repr(head ? head.ptr() : object.ptr());
    if (!shown) {
        PyErr_Clear();
        return "<" + shownBriefly(std::string_view(Py_TYPE(object.ptr())->tp_name)) + " too large to show>";
    }
    const auto repr = py::reinterpret_steal<py::object>(shown);
    if (head) return utf8Of(repr.ptr()) + cutNote(length);
    return Py_TYPE(object.ptr())->tp_repr == PyLong_Type.tp_repr ? utf8Of(repr.ptr()) : shownStr(repr.ptr());
}

std::string strOf(py::handle object) {
    PyObject* made = PyObject_Str(object.ptr());
    if (!made) throw py::error_already_set();
    const auto text = py::reinterpret_steal<py::object>(made);
    return shownStr(text.ptr());
}

std::string typeNameOf(py::handle object) {
    PyTypeObject* type = Py_TYPE(object.ptr());
    PyObject* name = PyType_GetName(type);
    if (!name) {
        PyErr_Clear();
        return shownBriefly(std::string_view(type->tp_name));
    }
    const auto text = py::reinterpret_steal<py::object>(name);
    return shownStr(text.ptr());
}

}  // namespace velmopy
