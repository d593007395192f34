// The module entry: pybind11's multi-phase definition (version check, one execution step, no
// second interpreter, no GIL slot) and the module body.

#include <stdexcept>
#include <string>

#include <arrow/python/pyarrow.h>

#include "PythonTypes.h"

#include "CurrentOwner.h"
#include "Surface.h"

namespace py = pybind11;

namespace velmopy {
namespace {

void define_module(py::module_& m) {
    // Tables cross the boundary through pyarrow's C API, which needs pyarrow imported first.
    if (arrow::py::import_pyarrow() != 0) {
        const std::string cause = py::error_already_set().what();
        throw std::runtime_error("velmopy_cpp needs pyarrow, which could not be imported: " +
                                 cause.substr(0, cause.find('\n')));  // without the traceback
    }

    bind_int_vector(m);
    bind_all_model_identifiers_map(m);
    bind_identifier_info(m);
    bind_velmo_api(m);
    bind_exceptions(m);

    // The current owner is dropped while the interpreter still runs; after it, dropping it would
    // touch freed memory. Connections still alive then are destroyed during finalisation.
    py::module_::import("atexit").attr("register")(py::cpp_function(&release_current_velmo_api));
}

}  // namespace
}  // namespace velmopy

PYBIND11_MODULE(velmopy_cpp, m, py::multiple_interpreters::not_supported()) { velmopy::define_module(m); }
