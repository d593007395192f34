#pragma once
// The Python side of the two table builders: identifiers read from the engine, and a Python dict of
// one identifier's values, each laid out as a new Arrow table. The cell work is C++
// (EngineToTable.h); here names and options are converted and tables wrapped.

#include <memory>
#include <string>
#include <vector>

#include <arrow/type_fwd.h>

#include "PythonTypes.h"

#include "ColumnMapping.h"

namespace velmopy {

// The mapping records of one table built from the engine, and the table.
struct IdentifierTable {
    std::vector<std::wstring> commonDomain;
    std::vector<ColumnMapping> mappings;
    std::vector<int> indexColumns;
    std::vector<int> valueColumns;
    std::shared_ptr<arrow::Table> table;
};

// The identifiers' columns preceded by every index of their common domain that is not among them.
// `operation` names the caller in a refusal of the connection (two engines loaded).
void mapIdentifiers(VelmoAPI& api, std::vector<std::wstring> names, const pybind11::dict& options,
                    IdentifierTable& out, const char* operation);

// Reads the identifiers named in `names` (a list of str) into a new pyarrow.Table.
pybind11::object copyIdentifiersToDataframe(VelmoAPI& api, const pybind11::list& names, const pybind11::dict& options);
IdentifierTable readIdentifiersToTable(VelmoAPI& api, std::vector<std::wstring> names, const pybind11::dict& options,
                                       const char* operation);

// Lays the dict of one identifier's values (keys: element names, tuples of them or datetimes for
// calendar indices) out as a table that copyDataframeToVelmo takes back. Every key and value is
// checked here, so a dict that cannot be written fails before anything is emptied.
pybind11::object copyDictToDataframe(VelmoAPI& api, const std::wstring& name, const pybind11::dict& data,
                                     const pybind11::dict& options);
std::shared_ptr<arrow::Table> dictToTable(VelmoAPI& api, const std::wstring& name, const pybind11::dict& data,
                                          const pybind11::dict& options, const char* operation);

pybind11::object wrapTable(const std::shared_ptr<arrow::Table>& table);

}  // namespace velmopy
