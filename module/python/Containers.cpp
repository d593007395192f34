// int_vector, all_model_identifiers_map (with its views) and identifier_info.

#include "PythonTypes.h"

#include "Surface.h"

namespace py = pybind11;

namespace velmopy {

void bind_int_vector(py::module_& m) { py::bind_vector<std::vector<int>>(m, "int_vector"); }

void bind_all_model_identifiers_map(py::module_& m) {
    py::bind_map<all_model_identifiers_map>(m, "all_model_identifiers_map");
}

void bind_identifier_info(py::module_& m) {
    // Read-only, no constructor: instances come from the catalogue only. procedure_args_types is
    // an int_vector on the vector inside the record, keeping the record alive.
    py::class_<identifier_info>(m, "identifier_info")
        .def_readonly("me_handle", &identifier_info::me_handle)
        .def_readonly("me_type", &identifier_info::me_type)
        .def_readonly("data_handle", &identifier_info::data_handle)
        .def_readonly("velmo_type", &identifier_info::velmo_type)
        .def_readonly("dimension", &identifier_info::dimension)
        .def_readonly("flags", &identifier_info::flags)
        .def_readonly("storage_type", &identifier_info::storage_type)
        .def_readonly("procedure_handle", &identifier_info::procedure_handle)
        .def_readonly("procedure_args_types", &identifier_info::procedure_args_types);
}

}  // namespace velmopy
