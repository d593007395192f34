#pragma once
// Arrow tables across the Python boundary, in one place: a table returned by a bound member is
// wrapped into a pyarrow.Table, and a table argument is unwrapped from one, anything else refused
// with VelmoPyException "[<operation>] Argument is not a pyarrow.Table (got <type>)".

#include <algorithm>
#include <cstddef>
#include <memory>

#include <arrow/type_fwd.h>
#include <pybind11/pybind11.h>

namespace velmopy {

// The name of the bound member that takes a table, for its refusal.
template <std::size_t N>
struct OperationName {
    constexpr OperationName(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N];
};

// A pyarrow.Table argument of the member `Operation`.
template <OperationName Operation>
struct TableArgument {
    static constexpr const char* operation = Operation.text;
    std::shared_ptr<arrow::Table> table;
};

// The Arrow table inside a pyarrow.Table; the refusal above for anything else.
std::shared_ptr<arrow::Table> unwrapTable(pybind11::handle table, const char* operation);
// A new pyarrow.Table holding `table`.
pybind11::object wrapTable(const std::shared_ptr<arrow::Table>& table);

}  // namespace velmopy

namespace pybind11::detail {

template <>
struct type_caster<std::shared_ptr<arrow::Table>> {
    PYBIND11_TYPE_CASTER(std::shared_ptr<arrow::Table>, const_name("object"));
    bool load(handle source, bool);
    static handle cast(const std::shared_ptr<arrow::Table>& table, return_value_policy, handle) {
        return velmopy::wrapTable(table).release();
    }
};

// Shown as "object" in signatures: anything is taken, and refused by the member itself.
template <velmopy::OperationName Operation>
struct type_caster<velmopy::TableArgument<Operation>> {
    PYBIND11_TYPE_CASTER(velmopy::TableArgument<Operation>, const_name("object"));
    // Refuses instead of declining: the member has no other overload, and its refusal names it.
    bool load(handle source, bool) {
        value.table = velmopy::unwrapTable(source, velmopy::TableArgument<Operation>::operation);
        return true;
    }
};

}  // namespace pybind11::detail
