/*
 * Wraps one Arrow table for reading and writing column by column. For reading, setSchema rebuilds
 * the per-field column list, and getColumn turns an entry of that list into a fresh reader over
 * the table given to setTable. For writing, each writer's position is its order of creation.
 * finish pads the writers to one row count, checks that their lengths agree and builds a schema
 * and a table from the finished arrays.
 */
#include "ArrowTable.h"

#include <arrow/api.h>

#include <climits>

namespace arrow4cxx {

ArrowTable::ArrowTable(arrow::MemoryPool* pool_) : pool(pool_) {}

ArrowTable::~ArrowTable() {
    clear();
}

void ArrowTable::setTable(const std::shared_ptr<arrow::Table>& table_) {
    // The column list is not rebuilt here, so the readers still follow the last schema passed to
    // setSchema.
    table = table_;
}

void ArrowTable::setSchema(const std::shared_ptr<arrow::Schema>& schema_) {
    schema = schema_;
    updateColumnInfos();
}

std::shared_ptr<arrow::Table> ArrowTable::getTable() const {
    return table;
}

std::shared_ptr<arrow::Schema> ArrowTable::getSchema() const {
    return schema;
}

void ArrowTable::updateColumnInfos() {
    columnInfos.clear();
    // Without a schema the column list stays empty. Then getColumnDescriptors returns nothing and
    // every getColumn returns empty.
    if (!schema) return;
    const int count = schema->num_fields();
    columnInfos.reserve(count);
    for (int i = 0; i < count; ++i) columnInfos.push_back(makeColumnInfo(i, *schema->field(i)));
}

std::vector<ColumnDescriptor> ArrowTable::getColumnDescriptors() const {
    std::vector<ColumnDescriptor> out;
    out.reserve(columnInfos.size());
    for (const ColumnInfo& info : columnInfos) out.push_back({info.index, info.kind, info.typeCode, info.name});
    return out;
}

int32_t ArrowTable::numberOfRows() const {
    if (!table) return 0;
    const int64_t rows = table->num_rows();
    if (rows > INT32_MAX) {
        // Reporting 0 would let a caller read nothing and report success.
        const std::string text = "Table has " + std::to_string(rows) +
                                 " rows; at most 2147483647 rows can be read";
        throw Exception(text.c_str());
    }
    return static_cast<int32_t>(rows);
}

void ArrowTable::clear() {
    // The schema is kept, but the column list is emptied, so getColumn returns empty until
    // setSchema is called again.
    table.reset();
    writableColumns.clear();
    columnInfos.clear();
}

std::shared_ptr<ReadableColumn> createReadableColumn(const std::shared_ptr<arrow::Table>& table,
                                                     const ColumnInfo& info) {
    const ColumnType* type = findColumnType(info.typeCode);
    return type ? type->makeReader(table, info) : nullptr;
}

std::shared_ptr<ReadableColumn> ArrowTable::getColumn(int32_t index) const {
    // Each call builds a new reader over the shared table, so two readers of one column keep
    // separate positions.
    if (index < 0 || static_cast<size_t>(index) >= columnInfos.size() || !table) return nullptr;
    return createReadableColumn(table, columnInfos[index]);
}

std::shared_ptr<WritableColumn> ArrowTable::addColumn(const ColumnDescriptor& descriptor,
                                                      DefaultValue defaultValue) {
    // The new column's position is the number of writers added so far. A failed add pushes
    // nothing, so the next column gets the same position.
    const auto position = static_cast<int32_t>(writableColumns.size());
    const ColumnType* type = findColumnType(descriptor.typeCode);
    if (!type || !type->makeWriter) return nullptr;
    auto column = type->makeWriter(descriptor.name, position, defaultValue, pool);
    if (column) writableColumns.push_back(column);
    return column;
}

void ArrowTable::finish(int32_t rowCount) {
    // The fields and arrays are built in the order the writers were added, so column i of the new
    // table is the i-th writer.
    arrow::FieldVector fields;
    arrow::ChunkedArrayVector arrays;
    fields.reserve(writableColumns.size());
    arrays.reserve(writableColumns.size());
    for (const auto& column : writableColumns) {
        // A padding failure stays in the writer's error text.
        (void)column->padTo(rowCount);
        std::shared_ptr<arrow::ChunkedArray> array;
        // A failure here throws before any schema or table is made, so the ArrowTable is left as
        // it was.
        if (!column->finishColumn(&array).ok()) {
            const std::string text = "Cannot finish column " + column->getName();
            throw Exception(text.c_str());
        }
        // The builder's own type: what the writer wrote is what the field says.
        fields.push_back(arrow::field(column->getName(), array->type()));
        arrays.push_back(std::move(array));
    }
    // When a table is already held, the writers are still padded and finished, but the schema and
    // the table stay as they were.
    if (table) return;
    // Columns of different lengths (rows set at or beyond rowCount, or a padding that failed) would
    // make a table whose readers run past the shorter columns.
    for (std::size_t i = 1; i < arrays.size(); ++i) {
        if (arrays[i]->length() == arrays[0]->length()) continue;
        const std::string text = "Cannot finish column " + writableColumns[i]->getName() + ": it has " +
                                 std::to_string(arrays[i]->length()) + " rows where column " +
                                 writableColumns[0]->getName() + " has " + std::to_string(arrays[0]->length());
        throw Exception(text.c_str());
    }
    schema = arrow::schema(std::move(fields));
    // Passing -1 lets Arrow take the row count from the columns, which the check above has made
    // equal.
    table = arrow::Table::Make(schema, arrays, -1);
}

// Both reserved accessors always return an empty pointer.
std::shared_ptr<void> ArrowTable::getReservedA() {
    return nullptr;
}

std::shared_ptr<void> ArrowTable::getReservedB() {
    return nullptr;
}

std::shared_ptr<ArrowTable> createArrowTable() {
    // The table made here uses Arrow's default memory pool for its writers.
    return std::make_shared<ArrowTable>();
}

}  // namespace arrow4cxx
