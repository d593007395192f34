// The Python class VelmoAPI: constructor, methods in their fixed order, get_current_velmo_api.
// No parameter names: every parameter is positional; only run_procedure takes keywords.

#include "PythonTypes.h"

#include "CurrentOwner.h"
#include "Surface.h"
#include "VelmoAPI.h"

namespace py = pybind11;

namespace velmopy {

void bind_velmo_api(py::module_& m) {
    py::class_<VelmoAPI> api(m, "VelmoAPI");
    api.def(py::init<const std::string&, const std::wstring&, py::object, bool>());

    api.def("add_attribute", &VelmoAPI::add_attribute);
    api.def("get_attribute", &VelmoAPI::get_attribute);
    api.def("create_procedure", &VelmoAPI::create_procedure);
    api.def("run_procedure", &VelmoAPI::run_procedure);
    api.def("create_identifier", &VelmoAPI::create_identifier);
    api.def("data_version", &VelmoAPI::data_version);
    api.def("get_value", &VelmoAPI::get_value);
    api.def("add_value", &VelmoAPI::add_value);
    api.def("get_set_values", &VelmoAPI::get_set_values);
    api.def("add_set_values", &VelmoAPI::add_set_values);
    api.def("get_values", &VelmoAPI::get_values);
    api.def("get_values_dataframe_arrow", &VelmoAPI::get_values_dataframe_arrow);
    api.def("add_values_dataframe_arrow", &VelmoAPI::add_values_dataframe_arrow);
    api.def("multi_add_values_dataframe_arrow", &VelmoAPI::multi_add_values_dataframe_arrow);
    api.def("add_values", &VelmoAPI::add_values);
    api.def("identifier_empty", &VelmoAPI::identifier_empty);
    api.def("get_identifier_cardinality", &VelmoAPI::get_identifier_cardinality);
    api.def("get_exposed_identifiers", &VelmoAPI::get_exposed_identifiers);
    api.def("walk_model", &VelmoAPI::walk_model);
    // A copy: later changes of the catalogue do not show in it.
    api.def("get_identifier_info", &VelmoAPI::get_identifier_info, py::return_value_policy::copy);

    api.def_static("get_current_velmo_api", &get_current_velmo_api);
    refuseUseBeforeInit<VelmoAPI>();
}

}  // namespace velmopy
