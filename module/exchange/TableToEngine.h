#pragma once
// Table to engine: the rows of an Arrow table into engine identifiers. Index cells become element
// numbers, value cells engine values, and both reach the engine in batches through one buffered
// writer per identifier. The work is done in two steps: every cell is read and checked first
// (StagedRows), then what was staged is written (TableWriter).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <arrow/type_fwd.h>

#include "ColumnMapping.h"

namespace velmopy {

// `operation` names the caller in a refusal of the connection (another engine is current).
// `options` holds one record per table column, in column order; `handlers` may already hold the
// writers of some identifiers (made by an earlier step of the same call), and `commonDomain`, when
// given, is the shared index domain of the identifiers the options name. Everything that needs only
// the table and the mapping is checked before any identifier is emptied.
void copyDataframeToVelmo(Connection& connection, ExchangeHandlers& handlers, const std::shared_ptr<arrow::Table>& table,
                          const std::vector<ColumnOptions>& options, const char* operation,
                          const std::vector<std::wstring>* commonDomain = nullptr);

}  // namespace velmopy
