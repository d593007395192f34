#pragma once
// A single value crossing between Python and the engine: a wide string, a double, a 32-bit int or
// any other Python object, and its conversion. Whoever sees the type sees its caster, so every
// file converts it alike.

#include <string>
#include <variant>

#include "PythonTypes.h"

namespace velmopy {

using Value = std::variant<std::wstring, double, int, pybind11::object>;

}  // namespace velmopy

namespace pybind11::detail {

// The Python object is classified once: a str becomes text, a float (or a subclass) a double, an
// int (bool included) or an object with __index__ in the 32-bit range an int, and everything else
// (a datetime, an int beyond 32 bits, a str the UTF-32 codec refuses) stays the object itself.
// pybind11's own variant caster lets the double take every int first.
template <>
struct type_caster<velmopy::Value> {
    PYBIND11_TYPE_CASTER(velmopy::Value, const_name("str | float | int | object"));

    bool load(handle src, bool) {
        if (!src) return false;
        if (PyUnicode_Check(src.ptr())) {
            make_caster<std::wstring> text;
            if (text.load(src, false)) {
                value = cast_op<std::wstring&&>(std::move(text));
                return true;
            }
        } else if (PyFloat_Check(src.ptr())) {
            value = PyFloat_AS_DOUBLE(src.ptr());
            return true;
        } else {
            make_caster<int> number;  // without conversion: no floats, no overflow
            if (number.load(src, false)) {
                value = cast_op<int>(number);
                return true;
            }
        }
        value = reinterpret_borrow<object>(src);
        return true;
    }

    static handle cast(const velmopy::Value& held, return_value_policy policy, handle parent) {
        return std::visit(
            [&](const auto& alternative) {
                return make_caster<std::decay_t<decltype(alternative)>>::cast(alternative, policy, parent);
            },
            held);
    }
};

}  // namespace pybind11::detail
