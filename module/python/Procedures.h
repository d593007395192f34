#pragma once
// Procedure runs with the values of Python keyword arguments (the procedure handles themselves
// are the catalogue's).

#include <string>

#include "PythonTypes.h"

#include "EngineCalls.h"
#include "ModelCatalogue.h"

namespace velmopy {

// The i-th keyword argument stands for the procedure's i-th argument, whatever its name; the
// procedure's result.
int run_procedure(EngineCalls& calls, ModelCatalogue& catalogue, const TerminatedText& procedure,
                  const pybind11::kwargs& arguments);

}  // namespace velmopy
