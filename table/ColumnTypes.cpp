#include "ColumnTypes.h"

#include <arrow/type.h>

namespace arrow4cxx {

namespace {

constexpr ColumnClass of(ColumnTypeCode code, ColumnKind kind) {
    return {static_cast<int32_t>(code), static_cast<int32_t>(kind)};
}

}  // namespace

ColumnClass classifyColumnType(const arrow::DataType& type) {
    using T = ColumnTypeCode;
    using K = ColumnKind;
    switch (type.id()) {
        case arrow::Type::NA: return of(T::Null, K::Double);
        case arrow::Type::BOOL: return of(T::Bool, K::Bool);
        case arrow::Type::UINT8: return of(T::UInt8, K::Integer);
        case arrow::Type::INT8: return of(T::Int8, K::Integer);
        case arrow::Type::UINT16: return of(T::UInt16, K::Integer);
        case arrow::Type::INT16: return of(T::Int16, K::Integer);
        case arrow::Type::UINT32: return of(T::UInt32, K::Integer);
        case arrow::Type::INT32: return of(T::Int, K::Integer);
        case arrow::Type::UINT64: return of(T::UInt64, K::Integer);
        case arrow::Type::INT64: return of(T::Int64, K::Integer);
        case arrow::Type::FLOAT: return of(T::Float, K::Double);
        case arrow::Type::DOUBLE: return of(T::Double, K::Double);
        case arrow::Type::STRING: return of(T::String, K::String);
        case arrow::Type::DATE32: return of(T::Date32, K::DateTime);
        case arrow::Type::DATE64: return of(T::Date64, K::DateTime);
        case arrow::Type::TIMESTAMP: return of(T::Timestamp, K::DateTime);
        case arrow::Type::DECIMAL128: {
            // Without a fractional part the values are whole numbers.
            const auto scale = static_cast<const arrow::Decimal128Type&>(type).scale();
            return of(T::Decimal128, scale > 0 ? K::Double : K::Integer);
        }
        case arrow::Type::LARGE_STRING: return of(T::LargeString, K::String);
        default: return {static_cast<int32_t>(type.id()), static_cast<int32_t>(K::Unsupported)};
    }
}

ColumnInfo makeColumnInfo(int32_t index, const arrow::Field& field) {
    const arrow::DataType& type = *field.type();
    const ColumnClass cls = classifyColumnType(type);
    ColumnInfo info;
    info.index = index;
    info.kind = cls.kind;
    info.typeCode = cls.typeCode;
    if (type.id() == arrow::Type::TIMESTAMP)
        info.timeUnit = static_cast<int32_t>(static_cast<const arrow::TimestampType&>(type).unit());
    if (type.id() == arrow::Type::DECIMAL128)
        info.scale = static_cast<const arrow::Decimal128Type&>(type).scale();
    info.name = field.name();
    return info;
}

}  // namespace arrow4cxx
