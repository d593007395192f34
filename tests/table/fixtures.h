#pragma once
// Small Arrow fixtures for the adapter's tests (and its benchmark): arrays from value lists, one-column
// tables from chunks, and a memory pool that can be made to refuse.

#include "ArrowTable.h"

#include <arrow/api.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace arrow4cxx::testing {

// An array of `type` from values, std::nullopt giving a null cell.
template <class Builder, class T>
std::shared_ptr<arrow::Array> arrayOf(const std::shared_ptr<arrow::DataType>& type,
                                      const std::vector<std::optional<T>>& values) {
    Builder builder(type, arrow::default_memory_pool());
    for (const auto& v : values) {
        const arrow::Status status = v ? builder.Append(*v) : builder.AppendNull();
        if (!status.ok()) throw std::runtime_error(status.ToString());
    }
    std::shared_ptr<arrow::Array> out;
    if (auto status = builder.Finish(&out); !status.ok()) throw std::runtime_error(status.ToString());
    return out;
}

inline std::shared_ptr<arrow::Array> int32s(const std::vector<std::optional<int32_t>>& values) {
    return arrayOf<arrow::Int32Builder>(arrow::int32(), values);
}

// A one-column table ("c") whose column is made of the given chunks, all of `type`.
inline std::shared_ptr<arrow::Table> tableOf(const std::shared_ptr<arrow::DataType>& type,
                                             const arrow::ArrayVector& chunks) {
    auto column = std::make_shared<arrow::ChunkedArray>(chunks, type);
    return arrow::Table::Make(arrow::schema({arrow::field("c", type)}), {column});
}

inline std::shared_ptr<arrow::Table> tableOf(const std::shared_ptr<arrow::Array>& array) {
    return tableOf(array->type(), {array});
}

// The reader that an ArrowTable hands out for column `index` of `table`.
inline std::shared_ptr<ReadableColumn> readerOf(const std::shared_ptr<arrow::Table>& table, int32_t index = 0) {
    ArrowTable wrapper;
    wrapper.setTable(table);
    wrapper.setSchema(table->schema());
    return wrapper.getColumn(index);
}

// Forwards to the default pool until armed; then refuses every allocation and reallocation.
class RefusingPool : public arrow::ProxyMemoryPool {
public:
    RefusingPool() : arrow::ProxyMemoryPool(arrow::default_memory_pool()) {}
    using arrow::ProxyMemoryPool::Allocate;
    using arrow::ProxyMemoryPool::Reallocate;
    static constexpr const char* refusal = "test pool refuses";

    arrow::Status Allocate(int64_t size, int64_t alignment, uint8_t** out) override {
        if (refuses()) return arrow::Status::OutOfMemory(refusal);
        return arrow::ProxyMemoryPool::Allocate(size, alignment, out);
    }
    arrow::Status Reallocate(int64_t oldSize, int64_t newSize, int64_t alignment, uint8_t** ptr) override {
        if (refuses()) return arrow::Status::OutOfMemory(refusal);
        return arrow::ProxyMemoryPool::Reallocate(oldSize, newSize, alignment, ptr);
    }

    bool armed = false;
    // When not negative: the number of (re)allocations still granted before the pool arms itself,
    // to refuse partway through building something.
    int64_t grantsLeft = -1;

private:
    bool refuses() {
        if (grantsLeft == 0) armed = true;
        if (grantsLeft > 0) --grantsLeft;
        return armed;
    }
};

// Broken-down time in the adapter's convention (month from 1, full year).
inline struct tm civil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    struct tm t {};
    t.tm_year = year;
    t.tm_mon = month;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

}  // namespace arrow4cxx::testing
