#pragma once
// Python dicts of one identifier's values to and from the tables of the exchange: keys are
// element names (str), tuples of them for more than one index, or datetimes for calendar indices.

#include <memory>
#include <string>

#include <arrow/memory_pool.h>
#include <arrow/type_fwd.h>

#include "PythonTypes.h"

#include "ColumnMapping.h"
#include "ExchangeOptions.h"

namespace velmopy {

// One entry per row of `table` (laid out as `layout` says), keyed by the row's elements (a str or
// datetime for one index, a tuple for more, () for none), valued float, str, datetime or None. A
// read: names are taken as the table holds them, nothing is looked up in or added to a set. Each
// distinct element becomes one Python object shared by every key and value that holds it.
// `operation` begins a refusal's text.
pybind11::dict copyDataFrametoDict(const std::shared_ptr<arrow::Table>& table, const ColumnLayout& layout,
                                   const char* operation);

// The dict of one identifier's values laid out as a table that copyDataframeToVelmo takes back,
// with its layout (made through `handlers`, which the write may use again). Every key and value
// is checked here, so a dict that cannot be written fails before anything is emptied.
struct DictTable {
    ColumnLayout layout;
    std::shared_ptr<arrow::Table> table;
};
DictTable copyDictToDataframe(Connection& connection, ExchangeHandlers& handlers, const TerminatedText& identifier,
                              const pybind11::dict& data, const ExchangeOptions& options, const char* operation,
                              arrow::MemoryPool* pool = arrow::default_memory_pool());

}  // namespace velmopy
