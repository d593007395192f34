#pragma once
// Tables of the engine-to-table layout as Python dicts, and the dict methods of VelmoAPI built on
// them: get_values, add_values and the dict route of get_value.

#include <memory>
#include <string>
#include <vector>

#include <arrow/type_fwd.h>

#include "PythonTypes.h"

#include "ColumnMapping.h"
#include "ValueVariant.h"

namespace velmopy {

// One entry per row, keyed by the row's elements (a str or datetime for one index, a tuple for
// more, () for none), valued float, str, datetime or None. A read: names are taken as the table
// holds them, nothing is looked up in or added to a set. Column k of the table is mapping k's.
// Each distinct element becomes one Python object shared by every key and value that holds it.
pybind11::dict tableToDict(const std::shared_ptr<arrow::Table>& table, const std::vector<ColumnMapping>& mappings,
                           const std::vector<int>& indexColumns, const std::vector<int>& valueColumns);

// The same for a pyarrow.Table, its columns mapped to identifiers by name and options.
pybind11::dict copyDataFrametoDict(VelmoAPI& api, const std::wstring& name, pybind11::handle table,
                                   const pybind11::dict& options);

// Everything an identifier holds, as a dict.
pybind11::dict getValues(VelmoAPI& api, const std::wstring& name);
// The first value of getValues(name), read no further than the first row: a str, or a datetime
// for a calendar element; "" when there is none.
Value firstDictValue(VelmoAPI& api, const std::wstring& name);

}  // namespace velmopy
