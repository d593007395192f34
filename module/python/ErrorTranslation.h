#pragma once
// Everything between a failure and the Python exception that reports it: handle_error (engine
// status to VelmoException), the two Python exception types and the one translator. No other file
// sets a Python error itself.

#include <pybind11/pybind11.h>

#include "CurrentInterface.h"
#include "VelmoException.h"

namespace velmopy {

// Returns for status 1 without calling the engine. Otherwise reads the engine's last error and
// throws VelmoException(code, "Error code: <code>, message: <text>"), or VelmoPyException(100,
// "[handle_error] Could not get error message") when even that read fails.
void handle_error(EngineInterface& engine, int status);

}  // namespace velmopy
