#pragma once
// The Python surface of velmopy_cpp: one bind function per bound class, called by the module body
// in the fixed registration order (containers first, so that they and the map's views stay
// module-local; the exception types and their translator last).

#include <cstddef>
#include <string>
#include <typeinfo>

#include <pybind11/pybind11.h>

namespace velmopy {

// An instance made with __new__ alone has no C++ object, and pybind11 would hand its methods a
// block of raw memory. After refuseUseBeforeInit<T>(), T's lazy allocation, which only such a use
// reaches, raises TypeError instead.
template <class T>
void* refuseUninitialised(std::size_t) {
    throw pybind11::type_error(std::string(pybind11::detail::get_type_info(typeid(T))->type->tp_name) +
                               " object was never initialised: it was made with __new__ without __init__");
}

template <class T>
void refuseUseBeforeInit() {
    pybind11::detail::get_type_info(typeid(T))->operator_new = &refuseUninitialised<T>;
}

void bind_int_vector(pybind11::module_& m);
void bind_all_model_identifiers_map(pybind11::module_& m);  // also KeysView, ValuesView, ItemsView
void bind_identifier_info(pybind11::module_& m);
void bind_velmo_api(pybind11::module_& m);  // with the static get_current_velmo_api
void bind_exceptions(pybind11::module_& m);  // VelmoException, VelmoPyException, the translator

}  // namespace velmopy
