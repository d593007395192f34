#include "TableToEngine.h"

#include <string>

#include <arrow/table.h>

#include "ArrowTable.h"
#include "Refusal.h"
#include "StagedRows.h"
#include "TableWriter.h"

namespace velmopy {

namespace {

constexpr const char* kOperation = "copyDataframeToVelmo";

bool isElementColumnReadable(TransferType t) {
    return t == TransferType::String || t == TransferType::Integer || t == TransferType::DateTime;
}

// What keeps every cell of a value column from being written; checked once, before any row.
enum class ColumnFault { None, TransferType, DatesOutsideCalendar };

ColumnFault valueColumnFault(const ColumnMapping& m) {
    if (m.transferType == TransferType::None) return ColumnFault::TransferType;
    if (!m.elementValued) return ColumnFault::None;
    if (!isElementColumnReadable(m.transferType)) return ColumnFault::TransferType;
    // Dates name elements of a calendar only: over any other range every cell would give none.
    if (m.transferType == TransferType::DateTime && !m.calendar) return ColumnFault::DatesOutsideCalendar;
    return ColumnFault::None;
}

// The checks that need only the table and the mapping; they run before anything is read.
void checkPlan(Plan& plan, const arrow::Schema& schema, int32_t rows) {
    const auto typeOf = [&](const ColumnMapping& m) {
        const auto k = static_cast<int>(&m - plan.layout.mappings.data());
        // A nested type's text holds its fields' names, of any length and number: shown cut, as any
        // caller's text is.
        return k < schema.num_fields() ? shownBriefly(schema.field(k)->type()->ToString()) : std::string("missing");
    };
    // Two columns of one name, or two columns for one identifier (an index position among them),
    // would each write over the other.
    for (std::size_t a = 0; a < plan.layout.mappings.size(); ++a)
        for (std::size_t b = 0; b < a; ++b) {
            const ColumnMapping& first = plan.layout.mappings[b];
            const ColumnMapping& second = plan.layout.mappings[a];
            if (first.columnName == second.columnName)
                refuse(kOperation, "The table has two columns named ", quoted(first.columnName));
            if (first.identifierName == second.identifierName)
                refuse(kOperation, "Columns ", quoted(first.columnName), " and ", quoted(second.columnName),
                       " both stand for identifier ", quoted(first.identifierName));
        }
    for (int j : plan.layout.indexColumns) {
        const ColumnMapping& m = plan.mapping(j);
        if (!isElementColumnReadable(m.transferType))
            refuse(kOperation, "Index column ", quoted(m.columnName), " of type ", typeOf(m), " cannot name elements");
        if (m.transferType == TransferType::DateTime && !m.calendar)
            refuse(kOperation, "Column ", quoted(m.columnName), " holds dates, but index ", quoted(m.identifierName),
                   " is not a calendar index");
    }
    const auto positions = static_cast<int64_t>(plan.layout.indexColumns.size());
    for (int v : plan.valueColumns) {
        const ColumnMapping& m = plan.mapping(v);
        if (m.handler->slicedDimension != positions)
            refuse(kOperation, "Identifier ", quoted(m.identifierName), " has ", m.handler->slicedDimension,
                   " index positions, but the table has ", positions, " index columns");
        // A table without rows reads no cell: its columns' types do not matter.
        if (rows == 0) continue;
        switch (valueColumnFault(m)) {
        case ColumnFault::None:
            break;
        case ColumnFault::TransferType:
            refuse(kOperation, "Column ", quoted(m.columnName), " of type ", typeOf(m),
                   m.elementValued ? " cannot name elements of identifier " : " cannot be written to identifier ",
                   quoted(m.identifierName));
        case ColumnFault::DatesOutsideCalendar:
            refuse(kOperation, "Column ", quoted(m.columnName), " holds dates, but the range ", messageName(m),
                   " of identifier ", quoted(m.identifierName), " is not a calendar");
        }
    }
}

// A table is taken as Arrow builds it; one put together by hand (through the C data interface) may
// have columns shorter than itself, whose missing cells would read as nulls and drop their rows.
void refuseInvalidTable(const arrow::Table& table) {
    for (int k = 0; k < table.num_columns() && k < table.schema()->num_fields(); ++k)
        if (table.column(k)->length() != table.num_rows())
            refuse(kOperation, "Column ", quoted(std::string_view(table.schema()->field(k)->name())), " has ",
                   table.column(k)->length(), " rows, but the table has ", table.num_rows());
    if (const arrow::Status valid = table.Validate(); !valid.ok())
        refuse(kOperation, "The table is not valid: ", shownUtf8(valid.message()));
}

// The plan of a write: the columns mapped to identifiers, the value columns that are written, and
// each column's cell readers; everything that needs only the table and the mapping is checked.
Plan makePlan(Connection& connection, ExchangeHandlers& handlers, const arrow::Table& table,
              arrow4cxx::ArrowTable& arrowTable, const std::vector<ColumnOptions>& options, const char* operation,
              const std::vector<std::wstring>* commonDomain, int32_t rows) {
    Plan plan;
    plan.layout = createColumnMapping(connection, handlers, options, operation, commonDomain);
    const std::vector<arrow4cxx::ColumnDescriptor> descriptors = arrowTable.getColumnDescriptors();
    assignTransferTypes(descriptors, plan.layout.mappings);
    for (int v : plan.layout.valueColumns) {
        const ColumnMapping& m = plan.mapping(v);
        const bool skip = m.settings.validationType == ValidationMode::Skip;
        if (skip) plan.reportFailures = false;
        // Under "skip" a column that cannot be written is left out entirely: not emptied, not read.
        const bool unusable = m.columnTypeCode == 0 || valueColumnFault(m) != ColumnFault::None;
        if (unusable && skip) continue;
        plan.valueColumns.push_back(v);
    }
    checkPlan(plan, *table.schema(), rows);

    for (std::size_t i = 0; i < plan.layout.mappings.size() && i < descriptors.size(); ++i)
        plan.layout.mappings[i].readableColumn = arrowTable.getColumn(static_cast<int32_t>(i));
    const bool report = plan.reportFailures;
    for (int j : plan.layout.indexColumns)
        plan.indexElements.push_back(std::make_unique<ElementResolver>(plan.mapping(j), report));
    plan.valueCells.reserve(plan.valueColumns.size());
    for (int v : plan.valueColumns) {
        ColumnMapping& m = plan.mapping(v);
        plan.valueElements.push_back(
            m.elementValued ? std::make_unique<ElementResolver>(m, report, ElementResolver::Cell::Value) : nullptr);
        plan.valueCells.emplace_back(m, report);
    }
    return plan;
}

}  // namespace

void copyDataframeToVelmo(Connection& connection, ExchangeHandlers& handlers, const std::shared_ptr<arrow::Table>& table,
                          const std::vector<ColumnOptions>& options, const char* operation,
                          const std::vector<std::wstring>* commonDomain) {
    requireCurrentEngine(connection.engine(), operation);
    refuseInvalidTable(*table);
    arrow4cxx::ArrowTable arrowTable;
    arrowTable.setTable(table);
    arrowTable.setSchema(table->schema());
    int32_t rows = 0;
    try {
        rows = arrowTable.numberOfRows();
    } catch (const arrow4cxx::Exception& e) {
        refuse(kOperation, e.what());
    }
    Plan plan = makePlan(connection, handlers, *table, arrowTable, options, operation, commonDomain, rows);
    Staged staged;
    stageRows(plan, staged, *table, rows);
    writeStaged(plan, staged);
}

}  // namespace velmopy
