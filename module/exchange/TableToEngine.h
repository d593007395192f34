#pragma once
// Table to engine: the rows of an Arrow table into engine identifiers. Index cells become element
// numbers, value cells engine values, and both reach the engine in batches through one buffered
// writer per column.

#include <memory>
#include <vector>

#include <arrow/type_fwd.h>

#include "ColumnMapping.h"

namespace velmopy {

// `options` holds one record per table column, in column order. Everything that needs only the
// table and the mapping is checked before any identifier is emptied.
void copyDataframeToVelmo(VelmoAPI& api, const std::shared_ptr<arrow::Table>& table,
                          const std::vector<ColumnOptions>& options);

}  // namespace velmopy
