#pragma once
// The option dict of the table and dict exchange ("mapping", "extendType", "validationType",
// "update"), read once per call into the exchange's settings and column options.

#include <optional>
#include <string>
#include <vector>

#include "PythonTypes.h"

#include "ColumnMapping.h"

namespace velmopy {

// The option values of one call as given, each absent (null) or the dict's value. A key that is
// none of the four is warned about (UserWarning naming it) and ignored.
struct GivenOptions {
    pybind11::object mapping, extendType, validationType, update;
};
GivenOptions givenOptions(const pybind11::dict& options);

// "update" as a bool the binding library's way: absent, False and None false, True true, other
// objects by their truth value through the number protocol, and others refused with its cast
// error; an exception raised by the object's own __bool__ passes through.
bool updateOption(const pybind11::object& update);

class ExchangeOptions {
public:
    // The three values are read here, before any name, so that a bad option fails for no names
    // too; the mapping is looked up per column name. `operation` begins the refusal of a mapped
    // name that is not UTF-8.
    ExchangeOptions(const pybind11::dict& options, const char* operation);

    const ExchangeSettings& settings() const { return settings_; }
    // The identifier the "mapping" names for `column`, or nothing.
    std::optional<std::wstring> identifierFor(const std::wstring& column) const;
    // One record per column name.
    std::vector<ColumnOptions> columnOptions(const std::vector<std::wstring>& columns) const;
    // As a function object for mapIdentifiers.
    auto mapper() const {
        return [this](const std::wstring& column) { return identifierFor(column); };
    }

private:
    ExchangeSettings settings_;
    pybind11::dict mapping_;
    const char* operation_;
};

// The column names of a table, in order; a name that is not UTF-8 is refused naming the column.
std::vector<std::wstring> columnNames(const arrow::Table& table, const char* operation);

}  // namespace velmopy
