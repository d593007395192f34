// int_vector, all_model_identifiers_map (with its views) and identifier_info.
//
// pybind11's container bindings hand out iterators and references into the C++ containers; a
// Python caller that changes the container meanwhile would make them read freed memory. The
// pieces replaced here keep every such use memory-safe, as Python's own list and dict are.

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "PythonTypes.h"

#include "Surface.h"
#include "TextConversions.h"

namespace py = pybind11;

namespace velmopy {

namespace {

using Map = all_model_identifiers_map;

// Iterates a map by key, as a dict iterator does: a changed size, or a key deleted under it, ends
// the iteration with RuntimeError instead of following an invalidated C++ iterator.
class MapCursor {
public:
    enum class Yield { Key, Value, Item };

    MapCursor(Map& map, Yield yield) : map_(map), yield_(yield), size_(map.size()) {}

    py::object next(py::handle self) {
        if (finished_) throw py::stop_iteration();
        if (map_.size() != size_) throw changed();
        Map::iterator at = map_.begin();
        if (current_) {
            at = map_.find(*current_);
            if (at == map_.end()) throw changed();
            ++at;
        }
        if (at == map_.end()) {
            finished_ = true;  // an ended iterator stays ended, as a dict's does, whatever the map does next
            throw py::stop_iteration();
        }
        current_ = at->first;
        // Values refer to the entry inside the map and keep the iterator, and so the map, alive.
        constexpr auto policy = py::return_value_policy::reference_internal;
        switch (yield_) {
        case Yield::Key:
            return py::cast(at->first);
        case Yield::Value:
            return py::cast(at->second, policy, self);
        default:
            return py::make_tuple(py::cast(at->first), py::cast(at->second, policy, self));
        }
    }

private:
    static py::error_already_set changed() {
        PyErr_SetString(PyExc_RuntimeError, "all_model_identifiers_map changed during iteration");
        return py::error_already_set();
    }

    Map& map_;
    Yield yield_;
    std::size_t size_;
    std::optional<std::wstring> current_;  // the key handed out last
    bool finished_ = false;
};

py::iterator cursor(Map& map, MapCursor::Yield yield) {
    return py::reinterpret_steal<py::iterator>(py::cast(MapCursor(map, yield)).release());
}

// The views pybind11 registers for the map, iterating through a cursor. The binding keeps the map
// alive while a view exists, and the view while an iterator of it exists.
template <class View, MapCursor::Yield yield>
struct MapView : View {
    explicit MapView(Map& map) : map(map) {}
    std::size_t len() override { return map.size(); }
    py::iterator iter() override { return cursor(map, yield); }
    Map& map;
};

struct KeysView : MapView<py::detail::keys_view, MapCursor::Yield::Key> {
    using MapView::MapView;
    // Anything that is no key, a text that cannot be one included, is simply not in the map.
    bool contains(const py::handle& key) override {
        py::detail::make_caster<std::wstring> name;
        return PyUnicode_Check(key.ptr()) && name.load(key, false) &&
               map.contains(py::detail::cast_op<const std::wstring&>(name));
    }
};
using ValuesView = MapView<py::detail::values_view, MapCursor::Yield::Value>;
using ItemsView = MapView<py::detail::items_view, MapCursor::Yield::Item>;

// Whether Python holds an object that refers into `entry` (its record, or the record's vector).
bool referencedFromPython(const identifier_info& entry) {
    return py::detail::get_object_handle(&entry, py::detail::get_type_info(typeid(identifier_info))) ||
           py::detail::get_object_handle(&entry.procedure_args_types,
                                         py::detail::get_type_info(typeid(std::vector<int>)));
}

// Replaces what pybind11 defined under `name`: a second def would only add an overload behind it.
template <class Class, class Function, class... Extra>
void redefine(Class& cls, const char* name, Function&& function, const Extra&... extra) {
    py::delattr(cls, name);
    cls.def(name, std::forward<Function>(function), extra...);
}

}  // namespace

void bind_int_vector(py::module_& m) {
    auto cls = py::bind_vector<std::vector<int>>(m, "int_vector");
    // By position through __getitem__, as Python's list iterator goes: a vector cleared or grown
    // meanwhile ends or continues the iteration, never reads a released buffer.
    redefine(cls, "__iter__", [](py::object self) {
        return py::reinterpret_steal<py::iterator>(PySeqIter_New(self.ptr()));
    });
    refuseUseBeforeInit<std::vector<int>>();
}

void bind_all_model_identifiers_map(py::module_& m) {
    auto cls = py::bind_map<Map>(m, "all_model_identifiers_map");
    // Not reachable by name: instances come from the map's iterators only.
    py::class_<MapCursor>(py::handle(), "all_model_identifiers_map_iterator", py::module_local())
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", [](py::object self) { return self.cast<MapCursor&>().next(self); });

    redefine(cls, "__iter__", [](Map& map) { return cursor(map, MapCursor::Yield::Key); }, py::keep_alive<0, 1>());
    redefine(cls, "keys", [](Map& map) { return std::unique_ptr<py::detail::keys_view>(new KeysView(map)); },
             py::keep_alive<0, 1>());
    redefine(cls, "values", [](Map& map) { return std::unique_ptr<py::detail::values_view>(new ValuesView(map)); },
             py::keep_alive<0, 1>());
    redefine(cls, "items", [](Map& map) { return std::unique_ptr<py::detail::items_view>(new ItemsView(map)); },
             py::keep_alive<0, 1>());
    // An identifier_info taken from the map refers to the entry itself; deleting the entry would
    // leave it on freed memory, so the deletion waits until Python lets go of it.
    redefine(cls, "__delitem__", [](Map& map, const std::wstring& key) {
        const auto found = map.find(key);
        if (found == map.end()) {
            PyErr_SetObject(PyExc_KeyError, py::cast(key).ptr());
            throw py::error_already_set();
        }
        if (referencedFromPython(found->second))
            throw std::runtime_error("all_model_identifiers_map: '" + toUtf8(key) +
                                     "' cannot be deleted while an identifier_info taken from it is in use");
        map.erase(found);
    });

    refuseUseBeforeInit<Map>();
    refuseUseBeforeInit<MapCursor>();
    refuseUseBeforeInit<py::detail::keys_view>();
    refuseUseBeforeInit<py::detail::values_view>();
    refuseUseBeforeInit<py::detail::items_view>();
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
    refuseUseBeforeInit<identifier_info>();
}

}  // namespace velmopy
