// The two Python exception types and the one translator: no other file sets a Python error
// itself. (Engine statuses become VelmoException in the core: EngineStatus.h.)

#include <exception>
#include <string>

#include <pybind11/pybind11.h>

#include "Refusal.h"
#include "Surface.h"
#include "VelmoException.h"

namespace py = pybind11;

namespace velmopy {

namespace {

// Created once by the module body and never released: the translator may run until the process
// ends, and a reference dropped after the interpreter has finished would touch freed memory.
py::handle velmo_exception_type;
py::handle velmo_py_exception_type;

// str() of an instance: its first argument, as it is when a str, else str() of it; "" when the
// instance has no argument or str() fails.
PyObject* exception_str(PyObject* self) {
    const auto args = py::reinterpret_steal<py::object>(PyException_GetArgs(self));
    if (args && PyTuple_Check(args.ptr()) && PyTuple_GET_SIZE(args.ptr()) > 0) {
        PyObject* first = PyTuple_GET_ITEM(args.ptr(), 0);
        if (PyObject* text = PyUnicode_Check(first) ? Py_NewRef(first) : PyObject_Str(first)) return text;
    }
    PyErr_Clear();
    return PyUnicode_FromString("");
}

// The read-only attribute `code`: the second argument whatever its type, None when there is none.
PyObject* exception_code_getter(PyObject* self, void*) {
    const auto args = py::reinterpret_steal<py::object>(PyException_GetArgs(self));
    if (args && PyTuple_Check(args.ptr()) && PyTuple_GET_SIZE(args.ptr()) > 1)
        return Py_NewRef(PyTuple_GET_ITEM(args.ptr(), 1));
    PyErr_Clear();
    Py_RETURN_NONE;
}

PyGetSetDef codeAttribute[] = {{"code", exception_code_getter, nullptr, nullptr, nullptr}, {}};

// A type derived from Exception with the replaced str() and the `code` descriptor, added to the
// module under its short name (failing when the module already has that name).
py::handle createExceptionType(py::module_& m, const char* qualifiedName, const char* shortName) {
    PyObject* type = PyErr_NewException(qualifiedName, nullptr, nullptr);
    if (!type) throw py::error_already_set();
    // The slot itself, not a __str__ in the class dictionary.
    reinterpret_cast<PyTypeObject*>(type)->tp_str = exception_str;
    const auto code =
        py::reinterpret_steal<py::object>(PyDescr_NewGetSet(reinterpret_cast<PyTypeObject*>(type), codeAttribute));
    if (!code || PyObject_SetAttrString(type, "code", code.ptr()) != 0) throw py::error_already_set();
    m.add_object(shortName, type);
    return type;
}

// Sets the pending Python error to `type` with the arguments (message, code). The message is shown
// as refusals show a caller's bytes, so that it is UTF-8 whatever bytes reached it: its decoding
// can never replace the refusal with an error of its own.
void raise(py::handle type, const VelmoException& e) {
    const std::string message = shownUtf8(e.what());
    const auto text = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "strict"));
    if (!text) throw py::error_already_set();
    const py::tuple args = py::make_tuple(text, e.code());
    PyErr_SetObject(type.ptr(), args.ptr());
}

void translate_velmo_exception(std::exception_ptr pending) {
    if (!pending) return;
    try {
        std::rethrow_exception(pending);
    } catch (const VelmoPyException& e) {
        raise(velmo_py_exception_type, e);
    } catch (const VelmoException& e) {
        raise(velmo_exception_type, e);
    }
}

}  // namespace

void bind_exceptions(py::module_& m) {
    // Siblings in Python, both straight from Exception: a handler for one does not catch the other.
    velmo_exception_type = createExceptionType(m, "velmopy_cpp.VelmoException", "VelmoException");
    velmo_py_exception_type = createExceptionType(m, "velmopy.VelmoPyException", "VelmoPyException");
    py::register_exception_translator(&translate_velmo_exception);
}

}  // namespace velmopy
