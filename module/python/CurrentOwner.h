#pragma once
// The process-wide current owner: the owner object given to the most recent VelmoAPI construction,
// None before the first one and after any connection is destroyed.

#include <pybind11/pybind11.h>

namespace velmopy {

pybind11::object get_current_velmo_api();

// Records `owner` (None clears) and drops the reference to the previous owner.
void set_current_velmo_api(pybind11::object owner) noexcept;

// Drops the reference while the interpreter still runs; the module registers it with atexit, as a
// reference dropped after the interpreter has finished would touch freed memory.
void release_current_velmo_api() noexcept;

}  // namespace velmopy
