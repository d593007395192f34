#pragma once
// The one numbering of column types. The type code decides which reader and which writer a column
// gets; the binding layer keys its transfer types on it. The kind is the coarse class beside it.
// Everything decided by the code is one row of the table in ColumnTypes.cpp.

#include <arrow/type_fwd.h>

#include <cstdint>
#include <memory>
#include <string>

namespace arrow4cxx {

enum class ColumnTypeCode : int32_t {
    Double = 1,
    Int = 2,
    Bool = 3,
    String = 4,
    Timestamp = 5,
    LargeString = 6,
    Int8 = 101,
    Int16 = 102,
    Int64 = 103,
    UInt8 = 104,
    UInt16 = 105,
    UInt32 = 106,
    UInt64 = 107,
    Float = 110,
    Date32 = 124,
    Date64 = 125,
    Decimal128 = 131,
    Null = 140,
};

enum class ColumnKind : int32_t {
    Double = 1,
    Integer = 2,
    Bool = 3,
    String = 4,
    DateTime = 5,
    Unsupported = -1,
};

// The public column record. `addColumn` reads only `typeCode` and `name`.
struct ColumnDescriptor {
    int32_t index = 0;
    int32_t kind = 0;
    int32_t typeCode = 0;
    std::string name;
};

// What the table keeps per schema field.
struct ColumnInfo {
    int32_t index = 0;
    int32_t kind = 0;
    int32_t typeCode = 0;
    int32_t scale = 0;     // decimal128 fields only
    int32_t timeUnit = 0;  // timestamp fields only: 0 second, 1 milli, 2 micro, 3 nano
    std::string name;
};

struct ColumnClass {
    int32_t typeCode;
    int32_t kind;
};

class ReadableColumn;
class WritableColumn;
struct DefaultValue;

// Makes the reader of one column of `table`, the one `info` describes.
using ReaderMaker = std::shared_ptr<ReadableColumn> (*)(const std::shared_ptr<arrow::Table>& table,
                                                        const ColumnInfo& info);
// Makes a writer for a new column; empty when the default asked for cannot be had.
using WriterMaker = std::shared_ptr<WritableColumn> (*)(const std::string& name, int32_t columnIndex,
                                                        DefaultValue defaultValue, arrow::MemoryPool* pool);

// One row per type code. Each reader or writer is made once per column, so the row is looked up
// once per column too, never per cell.
struct ColumnType {
    ColumnTypeCode code;
    ColumnKind kind;              // decimal128: Integer instead when the scale is 0
    arrow::Type::type arrowType;  // the Arrow type a schema field of this code has
    ReaderMaker makeReader;
    WriterMaker makeWriter;  // null: no writer for this code
};

// The row of a type code; null for a code without one.
const ColumnType* findColumnType(int32_t typeCode);

// Unsupported types keep their Arrow type id as type code, with kind Unsupported.
ColumnClass classifyColumnType(const arrow::DataType& type);

ColumnInfo makeColumnInfo(int32_t index, const arrow::Field& field);

}  // namespace arrow4cxx
