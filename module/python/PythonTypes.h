#pragma once
// Included first by every file that converts arguments or results, so that all of them agree: the
// two containers are opaque bound classes (int_vector, all_model_identifiers_map) and are never
// copied to or from Python lists and dicts. A list where an element tuple is expected is a
// TypeError; other vectors (of wide strings) convert to and from lists. Wide strings keep every
// character they hold on the way to Python.

#include <bit>
#include <string>
#include <string_view>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl_bind.h>

#include "IdentifierInfo.h"

PYBIND11_MAKE_OPAQUE(std::vector<int>)
PYBIND11_MAKE_OPAQUE(velmopy::all_model_identifiers_map)

namespace velmopy {

// A wide text as a Python str, decoded as UTF-32 in the machine's byte order, named: left to find
// the order itself, the codec would take a leading U+FEFF for a byte-order mark and drop it. A
// code point that no str holds raises the decoding error.
inline pybind11::str decodeWide(std::wstring_view text) {
    static_assert(sizeof(wchar_t) == 4);
    int byteOrder = std::endian::native == std::endian::little ? -1 : 1;
    PyObject* decoded = PyUnicode_DecodeUTF32(reinterpret_cast<const char*>(text.data()),
                                              static_cast<Py_ssize_t>(text.size() * sizeof(wchar_t)), nullptr,
                                              &byteOrder);
    if (!decoded) throw pybind11::error_already_set();
    return pybind11::reinterpret_steal<pybind11::str>(decoded);
}

}  // namespace velmopy

namespace pybind11::detail {

// Wide strings reach Python through decodeWide. Loading is pybind11's own: it encodes with a
// byte-order mark and skips exactly that mark.
template <>
struct type_caster<std::wstring> : string_caster<std::wstring> {
    static handle cast(const std::wstring& text, return_value_policy, handle) {
        return velmopy::decodeWide(text).release();
    }
};

}  // namespace pybind11::detail
