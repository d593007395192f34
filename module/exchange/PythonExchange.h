#pragma once
// The Python side of the table exchange: the option dict, the table argument and the methods of
// VelmoAPI that take them. Everything here only unwraps and converts; the work is in C++.

#include <memory>
#include <string>
#include <vector>

#include <arrow/type_fwd.h>

#include "PythonTypes.h"

#include "ColumnMapping.h"

namespace velmopy {

// The "mapping" option: the dict itself, any other object passed through the Python type dict,
// or a new empty dict when the key is absent.
pybind11::dict mappingOption(const pybind11::dict& options);

// The three option values, read before any name so that a bad option fails for no names too.
ExchangeSettings readExchangeSettings(const pybind11::dict& options);

void createColumnOptions(VelmoAPI& api, const std::vector<std::wstring>& names, const pybind11::dict& mapping,
                         const pybind11::dict& options, std::vector<ColumnOptions>& out);

// The Arrow table inside a pyarrow.Table; VelmoPyException "[<operation>] Argument is not a
// pyarrow.Table (got <type>)" for anything else.
std::shared_ptr<arrow::Table> unwrapTable(pybind11::handle table, const char* operation);

// The Python road of copyDataframeToVelmo: unwraps the table (refused naming `operation`),
// builds the column options from the option dict and writes the table.
void copyDataframeToVelmo(VelmoAPI& api, pybind11::handle table, const pybind11::dict& options,
                          const char* operation = "copyDataframeToVelmo");

}  // namespace velmopy
