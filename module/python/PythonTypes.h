#pragma once
// Included first by every file that converts arguments or results, so that all of them agree: the
// two containers are opaque bound classes (int_vector, all_model_identifiers_map) and are never
// copied to or from Python lists and dicts. A list where an element tuple is expected is a
// TypeError; other vectors (of wide strings) convert to and from lists.

#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl_bind.h>

#include "IdentifierInfo.h"

PYBIND11_MAKE_OPAQUE(std::vector<int>)
PYBIND11_MAKE_OPAQUE(velmopy::all_model_identifiers_map)
