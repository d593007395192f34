#pragma once
// Single values and whole sets between Python and the engine, for VelmoAPI's members of the same
// names.

#include <string>
#include <vector>

#include "PythonTypes.h"

#include "Connection.h"
#include "EngineCalls.h"
#include "ModelCatalogue.h"
#include "ValueVariant.h"

namespace velmopy {

// A node-type-11 identifier of another storage kind than text gives its value as get_values
// gives it at the tuple, by the text rule ("" for none, a datetime as it is, else its str()).
Value get_value(Connection& connection, const TerminatedText& name, const std::vector<int>& tuple);
// Without options["update"] true the identifier is emptied before the value is assigned, once the
// elements the assignment names were found in their sets: a refused call changes nothing.
void add_value(EngineCalls& calls, ModelCatalogue& catalogue, const TerminatedText& name, const std::vector<int>& tuple,
               const Value& value, const pybind11::dict& options);
pybind11::list get_set_values(EngineCalls& calls, ModelCatalogue& catalogue, const TerminatedText& set_name);
// Empties the set, then adds the names in order (all of them checked first, on the set written,
// which for an index is its set, so that a refused name changes nothing); their element numbers in
// that order.
std::vector<int> add_set_values(EngineCalls& calls, ModelCatalogue& catalogue, const TerminatedText& set_name,
                                const std::vector<std::wstring>& names);
// The names of the set's elements, through a handle of its own that is deleted on every path.
std::vector<std::wstring> get_exposed_identifiers(EngineCalls& calls, ModelCatalogue& catalogue,
                                                  const TerminatedText& set_name);

}  // namespace velmopy
