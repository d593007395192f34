/*
 * Declares the velmopy_cpp module; subinterpreters are refused; nothing is bound here.
 */
#include <pybind11/pybind11.h>

namespace py = pybind11;

PYBIND11_MODULE(velmopy_cpp, m, py::multiple_interpreters::not_supported()) {}
