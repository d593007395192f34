#include "ArrowTable.h"

#include <arrow/api.h>

#include <climits>

namespace arrow4cxx {

ArrowTable::ArrowTable(arrow::MemoryPool* pool_) : pool(pool_) {}

ArrowTable::~ArrowTable() {
    clear();
}

void ArrowTable::setTable(const std::shared_ptr<arrow::Table>& table_) {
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
    table.reset();
    writableColumns.clear();
    columnInfos.clear();
}

std::shared_ptr<ReadableColumn> createReadableColumn(const std::shared_ptr<arrow::Table>& table,
                                                     const ColumnInfo& info) {
    static constexpr int64_t divisors[] = {1, 1000, 1000000, 1000000000};
    const int32_t at = info.index;
    switch (static_cast<ColumnTypeCode>(info.typeCode)) {
        case ColumnTypeCode::Double: return std::make_shared<ReadableColumnDouble>(table, at);
        case ColumnTypeCode::Int: return std::make_shared<ReadableColumnInt>(table, at);
        case ColumnTypeCode::Bool: return std::make_shared<ReadableColumnBool>(table, at);
        case ColumnTypeCode::String: return std::make_shared<ReadableColumnString>(table, at);
        case ColumnTypeCode::Timestamp: {
            const int64_t divisor = info.timeUnit >= 0 && info.timeUnit < 4 ? divisors[info.timeUnit] : 1;
            return std::make_shared<ReadableColumnTimestamp>(table, at, divisor);
        }
        case ColumnTypeCode::LargeString: return std::make_shared<ReadableColumnLargeString>(table, at);
        case ColumnTypeCode::Int8: return std::make_shared<ReadableColumnInt8>(table, at);
        case ColumnTypeCode::Int16: return std::make_shared<ReadableColumnInt16>(table, at);
        case ColumnTypeCode::Int64: return std::make_shared<ReadableColumnInt64>(table, at);
        case ColumnTypeCode::UInt8: return std::make_shared<ReadableColumnUInt8>(table, at);
        case ColumnTypeCode::UInt16: return std::make_shared<ReadableColumnUInt16>(table, at);
        case ColumnTypeCode::UInt32: return std::make_shared<ReadableColumnUInt32>(table, at);
        case ColumnTypeCode::UInt64: return std::make_shared<ReadableColumnUInt64>(table, at);
        case ColumnTypeCode::Float: return std::make_shared<ReadableColumnFloat>(table, at);
        case ColumnTypeCode::Date32: return std::make_shared<ReadableColumnDate32>(table, at);
        case ColumnTypeCode::Date64: return std::make_shared<ReadableColumnDate64>(table, at);
        case ColumnTypeCode::Decimal128:
            return std::make_shared<ReadableColumnDecimal128>(table, at, info.scale);
        case ColumnTypeCode::Null: return std::make_shared<ReadableColumn>();
    }
    return nullptr;
}

std::shared_ptr<ReadableColumn> ArrowTable::getColumn(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= columnInfos.size() || !table) return nullptr;
    return createReadableColumn(table, columnInfos[index]);
}

namespace {

std::shared_ptr<WritableColumn> createWritableColumn(int32_t typeCode, const std::string& name,
                                                     int32_t at, DefaultValue d, arrow::MemoryPool* pool) {
    using T = ColumnTypeCode;
    const bool withDefault = d.length >= 0;
    switch (static_cast<T>(typeCode)) {
        case T::Double:
        case T::Float:
            if (withDefault) return std::make_shared<WritableColumnDoubleWD>(name, at, d, pool);
            return std::make_shared<WritableColumnDouble>(name, at, pool);
        case T::Int:
        case T::Int8:
        case T::Int16:
        case T::Int64:
        case T::UInt8:
        case T::UInt16:
        case T::UInt32:
        case T::UInt64:
            if (withDefault) return std::make_shared<WritableColumnIntWD>(name, at, d, pool);
            return std::make_shared<WritableColumnInt>(name, at, pool);
        case T::Bool:
            if (withDefault) return std::make_shared<WritableColumnBoolWD>(name, at, d, pool);
            return std::make_shared<WritableColumnBool>(name, at, pool);
        case T::String:
        case T::LargeString:
            if (!withDefault) return std::make_shared<WritableColumnString>(name, at, pool);
            // A default text that is not there cannot be copied.
            if (d.length > 0 && d.value == 0) return nullptr;
            return std::make_shared<WritableColumnStringWD>(name, at, d, pool);
        case T::Timestamp:
            if (!withDefault) return std::make_shared<WritableColumnTimestamp>(name, at, pool);
            if (d.value == 0) return nullptr;
            return std::make_shared<WritableColumnTimestampWD>(name, at, d, pool);
        case T::Date32:
        case T::Date64:
            if (withDefault) return nullptr;
            return std::make_shared<WritableColumnDate64>(name, at, pool);
        case T::Decimal128:
        case T::Null:
            break;
    }
    return nullptr;
}

std::shared_ptr<arrow::DataType> arrowTypeOfKind(int32_t kind) {
    switch (kind) {
        case 1: return arrow::float64();
        case 2: return arrow::int32();
        case 3: return arrow::boolean();
        case 4: return arrow::utf8();
        case 5: return arrow::timestamp(arrow::TimeUnit::MILLI);
        case 125: return arrow::date64();
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<WritableColumn> ArrowTable::addColumn(const ColumnDescriptor& descriptor,
                                                      DefaultValue defaultValue) {
    const auto position = static_cast<int32_t>(writableColumns.size());
    auto column = createWritableColumn(descriptor.typeCode, descriptor.name, position, defaultValue, pool);
    if (column) writableColumns.push_back(column);
    return column;
}

void ArrowTable::finish(int32_t rowCount) {
    arrow::FieldVector fields;
    arrow::ArrayVector arrays;
    fields.reserve(writableColumns.size());
    arrays.reserve(writableColumns.size());
    for (const auto& column : writableColumns) {
        // A padding failure stays in the writer's error text.
        (void)column->padTo(rowCount);
        std::shared_ptr<arrow::Array> array;
        if (!column->finishArray(&array).ok()) {
            const std::string text = "Cannot finish column " + column->getName();
            throw Exception(text.c_str());
        }
        fields.push_back(arrow::field(column->getName(), arrowTypeOfKind(column->getKind())));
        arrays.push_back(std::move(array));
    }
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
    table = arrow::Table::Make(schema, arrays, -1);
}

std::shared_ptr<void> ArrowTable::getReservedA() {
    return nullptr;
}

std::shared_ptr<void> ArrowTable::getReservedB() {
    return nullptr;
}

std::shared_ptr<ArrowTable> createArrowTable() {
    return std::make_shared<ArrowTable>();
}

}  // namespace arrow4cxx
