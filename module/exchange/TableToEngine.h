#pragma once
// Table to engine: the rows of an Arrow table into engine identifiers. Index cells become element
// numbers, value cells engine values, and both reach the engine in batches through one buffered
// writer per identifier.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <arrow/type_fwd.h>

#include "ColumnMapping.h"

namespace velmopy {

// The value cells of one column of an identifier that is not element-valued (an element-valued
// one takes its cells through an ElementResolver): the row's cell as a value of its storage.
class ValueCells {
public:
    // `reportFailures` off ("skip") drops cells that cannot be written instead of raising.
    ValueCells(ColumnMapping& mapping, bool reportFailures) : m(mapping), report(reportFailures) {}

    // Non-zero when the row has a value to write (it is then in holder.value).
    int getValueFromRow(int64_t row, VelmoValueHolder& holder);

private:
    // A rounded value for an integer identifier must fit its 32 bits; false when it was dropped
    // ("skip"). The message shows the cell as read, printed only when it is needed.
    bool fitsInteger(double rounded, double cell, int64_t row) const;

    ColumnMapping& m;
    bool report;
    std::wstring scratch;  // a number cell's text, widened
};

// `operation` names the caller in a refusal of the connection (another engine is current).
// `options` holds one record per table column, in column order; `handlers` may already hold the
// writers of some identifiers (made by an earlier step of the same call), and `commonDomain`, when
// given, is the shared index domain of the identifiers the options name. Everything that needs only
// the table and the mapping is checked before any identifier is emptied.
void copyDataframeToVelmo(Connection& connection, ExchangeHandlers& handlers, const std::shared_ptr<arrow::Table>& table,
                          const std::vector<ColumnOptions>& options, const char* operation,
                          const std::vector<std::wstring>* commonDomain = nullptr);

}  // namespace velmopy
