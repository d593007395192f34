#pragma once
// The Python surface of velmopy_cpp: one bind function per bound class, called by the module body
// in the fixed registration order (containers first, so that they and the map's views stay
// module-local; the exception types and their translator last).

#include <pybind11/pybind11.h>

namespace velmopy {

void bind_int_vector(pybind11::module_& m);
void bind_all_model_identifiers_map(pybind11::module_& m);  // also KeysView, ValuesView, ItemsView
void bind_identifier_info(pybind11::module_& m);
void bind_velmo_api(pybind11::module_& m);  // with the static get_current_velmo_api
void bind_exceptions(pybind11::module_& m);  // VelmoException, VelmoPyException, the translator

}  // namespace velmopy
