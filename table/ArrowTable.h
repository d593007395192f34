#pragma once
// An Arrow table seen column by column. Reading: hand it a table and that table's schema, list the
// columns, take a reader per column. Writing: add a writer per column, set cells row by row, then
// finish, which turns the writers into the columns of a new table.

#include "Arrow4cxxException.h"
#include "ColumnTypes.h"
#include "ReadableColumn.h"
#include "WritableColumn.h"

#include <arrow/type_fwd.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace arrow4cxx {

class IArrowTable {
public:
    virtual ~IArrowTable() = default;
    virtual std::vector<ColumnDescriptor> getColumnDescriptors() const = 0;
    virtual int32_t numberOfRows() const = 0;
    virtual void clear() = 0;
    virtual std::shared_ptr<ReadableColumn> getColumn(int32_t index) const = 0;
    virtual std::shared_ptr<WritableColumn> addColumn(const ColumnDescriptor& descriptor,
                                                      DefaultValue defaultValue) = 0;
    virtual void finish(int32_t rowCount) = 0;
    virtual std::shared_ptr<void> getReservedA() = 0;
    virtual std::shared_ptr<void> getReservedB() = 0;
};

class ArrowTable : public IArrowTable {
public:
    // The writers' builders allocate from `pool`.
    explicit ArrowTable(arrow::MemoryPool* pool = arrow::default_memory_pool());
    ArrowTable(const ArrowTable&) = delete;
    ArrowTable& operator=(const ArrowTable&) = delete;
    ~ArrowTable() override;

    // The column list follows setSchema, not setTable: give both, the schema being the table's own.
    void setTable(const std::shared_ptr<arrow::Table>& table);
    void setSchema(const std::shared_ptr<arrow::Schema>& schema);
    std::shared_ptr<arrow::Table> getTable() const;
    std::shared_ptr<arrow::Schema> getSchema() const;

    std::vector<ColumnDescriptor> getColumnDescriptors() const override;
    // 0 without a table; throws Exception for a table of more than 2147483647 rows, which the
    // 32-bit row numbers of the readers' callers cannot cover.
    int32_t numberOfRows() const override;
    // Drops the table, the writers and the column list; the schema stays.
    void clear() override;
    // A new reader with its own position, or empty for an index out of range, a type without
    // reader, or no table.
    std::shared_ptr<ReadableColumn> getColumn(int32_t index) const override;
    // Only typeCode and name are read. Empty when the type code has no writer (with a default:
    // also 124 and 125, and a text or time default without its pointer).
    std::shared_ptr<WritableColumn> addColumn(const ColumnDescriptor& descriptor,
                                              DefaultValue defaultValue) override;
    // Pads every writer to rowCount and, unless a table is held already, makes the new schema and
    // table. Throws Exception "Cannot finish column <name>" when a builder cannot finish.
    void finish(int32_t rowCount) override;
    std::shared_ptr<void> getReservedA() override;
    std::shared_ptr<void> getReservedB() override;

private:
    void updateColumnInfos();

    std::shared_ptr<arrow::Table> table;
    std::shared_ptr<arrow::Schema> schema;
    std::vector<std::shared_ptr<WritableColumn>> writableColumns;
    std::vector<ColumnInfo> columnInfos;
    arrow::MemoryPool* pool;
};

std::shared_ptr<ArrowTable> createArrowTable();

// The reader for a column of the table, chosen by the info's type code; empty when there is none.
std::shared_ptr<ReadableColumn> createReadableColumn(const std::shared_ptr<arrow::Table>& table,
                                                     const ColumnInfo& info);

}  // namespace arrow4cxx
