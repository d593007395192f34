#include "TableToDict.h"

#include <string_view>

#include <arrow/table.h>

#include "ArrowTable.h"
#include "DateTimes.h"
#include "EngineToTable.h"
#include "PythonExchange.h"
#include "TableOut.h"
#include "TextConversions.h"
#include "Values.h"
#include "VelmoAPI.h"
#include "VelmoException.h"

namespace py = pybind11;

namespace velmopy {

namespace {

namespace codes = velmo_engine_codes;
using arrow4cxx::ColumnKind;

constexpr const char* kOperation = "copyDataFrametoDict";

[[noreturn]] void raisePending() { throw py::error_already_set(); }

PyObject* checked(PyObject* made) {
    if (!made) raisePending();
    return made;
}

// One cell source of the dict: a column of the table read forward, cells turned into Python
// objects. Element names and times are made once per distinct cell and shared; the previous cell
// is remembered, since sorted tables repeat their leading elements.
class DictCells {
public:
    DictCells(std::shared_ptr<arrow4cxx::ReadableColumn> column, int32_t kind) : reader(std::move(column)), kind(kind) {}

    // A borrowed reference to the cell's shared str (empty for a null or empty cell); null when
    // `noneForEmpty` and the cell is empty.
    PyObject* name(int64_t row, bool noneForEmpty) {
        const char* text = nullptr;
        const int32_t length = reader ? reader->getString(row, &text) : 0;
        if (length == 0) return noneForEmpty ? nullptr : emptyText();
        const std::string_view cell(text, static_cast<std::size_t>(length));
        if (memoName && cell == memoText) return memoName;
        auto known = byText.find(cell);
        if (known == byText.end())
            known = byText.emplace(std::string(cell), py::reinterpret_steal<py::object>(checked(
                                                          PyUnicode_DecodeUTF8(text, length, "strict")))).first;
        memoText = cell;  // the table's own bytes: they outlive the call
        return memoName = known->second.ptr();
    }

    // A borrowed reference to the cell's shared datetime; null for a cell without a time.
    PyObject* time(int64_t row) {
        double seconds = 0;
        struct tm* broken = nullptr;
        if (!reader || !reader->getTM(row, &seconds, &broken)) return nullptr;
        const auto whole = static_cast<int64_t>(seconds);
        if (memoTime && whole == memoSeconds) return memoTime;
        auto known = bySeconds.find(whole);
        if (known == bySeconds.end()) known = bySeconds.emplace(whole, newDateTime(*broken)).first;
        memoSeconds = whole;
        return memoTime = known->second.ptr();
    }

    // A new float; null for a null cell.
    PyObject* number(int64_t row) {
        if (!reader) return nullptr;
        if (kind == static_cast<int32_t>(ColumnKind::Integer)) {
            int64_t value = 0;
            return reader->getInt(row, &value) ? checked(PyFloat_FromDouble(static_cast<double>(value))) : nullptr;
        }
        double value = 0;
        return reader->getDouble(row, &value) ? checked(PyFloat_FromDouble(value)) : nullptr;
    }

    // A new str of the cell's text; null for a null or empty cell.
    PyObject* text(int64_t row) {
        const char* bytes = nullptr;
        const int32_t length = reader ? reader->getString(row, &bytes) : 0;
        return length == 0 ? nullptr : checked(PyUnicode_DecodeUTF8(bytes, length, "strict"));
    }

    bool present() const { return reader != nullptr; }

private:
    PyObject* emptyText() {
        if (!empty) empty = py::str("");
        return empty.ptr();
    }

    std::shared_ptr<arrow4cxx::ReadableColumn> reader;
    int32_t kind;
    // The previous cell of each kind: a column read both as names and as times keeps them apart.
    PyObject* memoName = nullptr;
    std::string_view memoText;
    PyObject* memoTime = nullptr;
    int64_t memoSeconds = 0;
    py::object empty;
    tsl::robin_map<std::string, py::object, Utf8KeyHash, Utf8KeyEqual,
                   std::allocator<std::pair<std::string, py::object>>, true>
        byText;
    tsl::robin_map<int64_t, py::object> bySeconds;
};

}  // namespace

py::dict tableToDict(const std::shared_ptr<arrow::Table>& table, const std::vector<ColumnMapping>& mappings,
                     const std::vector<int>& indexColumns,
                     const std::vector<int>& valueColumns, const char* operation) {
    arrow4cxx::ArrowTable columns;
    columns.setTable(table);
    columns.setSchema(table->schema());
    const std::vector<arrow4cxx::ColumnDescriptor> descriptors = columns.getColumnDescriptors();
    auto cellsOf = [&](int k) {
        if (static_cast<std::size_t>(k) >= descriptors.size()) return DictCells(nullptr, 0);
        return DictCells(columns.getColumn(k), descriptors[static_cast<std::size_t>(k)].kind);
    };
    std::vector<DictCells> keys, values;
    for (int k : indexColumns) keys.push_back(cellsOf(k));
    for (int k : valueColumns) values.push_back(cellsOf(k));

    py::dict result;
    const int32_t rows = columns.numberOfRows();
    const std::size_t arity = keys.size();
    py::tuple none;  // the key of a scalar's row
    for (int32_t row = 0; row < rows; ++row) {
        py::object key;
        if (arity == 0) {
            key = none;
        } else {
            auto part = [&](std::size_t j) {
                const ColumnMapping& m = mappings[static_cast<std::size_t>(indexColumns[j])];
                PyObject* item = m.transferType == TransferType::DateTime ? keys[j].time(row) : nullptr;
                return item ? item : keys[j].name(row, false);
            };
            if (arity == 1) {
                key = py::reinterpret_borrow<py::object>(part(0));
            } else {
                key = py::reinterpret_steal<py::object>(checked(PyTuple_New(static_cast<Py_ssize_t>(arity))));
                for (std::size_t j = 0; j < arity; ++j) {
                    PyObject* item = part(j);
                    Py_INCREF(item);
                    PyTuple_SET_ITEM(key.ptr(), static_cast<Py_ssize_t>(j), item);
                }
            }
        }
        for (std::size_t v = 0; v < values.size(); ++v) {
            DictCells& cells = values[v];
            if (!cells.present()) continue;  // a column that carries nothing
            const ColumnMapping& m = mappings[static_cast<std::size_t>(valueColumns[v])];
            py::object value;
            switch (m.identifierType) {
            case codes::kParameterType:
            case codes::kVariableType:
                value = py::reinterpret_steal<py::object>(cells.number(row));
                break;
            case codes::kElementParameterType:
                value = py::reinterpret_borrow<py::object>(m.transferType == TransferType::DateTime ? cells.time(row)
                                                                                                    : cells.name(row, true));
                break;
            case codes::kStringParameterType:
                value = py::reinterpret_steal<py::object>(cells.text(row));
                break;
            default:
                throw VelmoPyException(kBindingErrorCode, std::string("[") + operation + "] Invalid identifier type " +
                                                              std::to_string(m.identifierType) + " for identifier '" +
                                                              lossyUtf8(m.identifierName) + "'");
            }
            if (PyDict_SetItem(result.ptr(), key.ptr(), value ? value.ptr() : Py_None) != 0) raisePending();
        }
    }
    return result;
}

namespace {

py::dict dictOfTable(VelmoAPI& api, py::handle table, const py::dict& options, const char* operation) {
    const std::shared_ptr<arrow::Table> unwrapped = unwrapTable(table, operation);
    std::vector<std::wstring> names;
    for (const auto& field : unwrapped->schema()->fields()) names.push_back(fromUtf8(field->name()));
    IdentifierTable layout;
    requireCurrentEngine(api.engine(), operation);
    std::vector<ColumnOptions> columnOptions;
    createColumnOptions(api, names, mappingOption(options), options, columnOptions);
    createColumnMapping(api, columnOptions, layout.commonDomain, layout.mappings, layout.indexColumns,
                        layout.valueColumns);
    return tableToDict(unwrapped, layout.mappings, layout.indexColumns, layout.valueColumns, operation);
}

}  // namespace

py::dict copyDataFrametoDict(VelmoAPI& api, const std::wstring& /*name*/, py::handle table, const py::dict& options) {
    return dictOfTable(api, table, options, kOperation);
}

py::dict getValues(VelmoAPI& api, const std::wstring& name) {
    static constexpr const char* kGetValues = "get_values";
    const py::object table = wrapTable(readIdentifiersToTable(api, {name}, py::dict(), kGetValues).table);
    return dictOfTable(api, table, py::dict(), kGetValues);
}

Value firstDictValue(VelmoAPI& api, const std::wstring& name) {
    // The first row only, through the same table and dict cells as get_values: whatever that dict
    // holds first (a float, a str, a datetime or None) is the value.
    static constexpr const char* kGetValue = "get_value";
    IdentifierTable layout;
    mapIdentifiers(api, {name}, py::dict(), layout, kGetValue);
    const std::shared_ptr<arrow::Table> first =
        copyIdentifiersToTable(layout.mappings, layout.indexColumns, layout.valueColumns, kGetValue, 1);
    const py::dict values = tableToDict(first, layout.mappings, layout.indexColumns, layout.valueColumns, kGetValue);
    for (auto entry : values) return py::reinterpret_borrow<py::object>(entry.second);
    return std::wstring();
}

py::dict VelmoAPI::get_values(const std::wstring& name) { return getValues(*this, name); }

Value VelmoAPI::get_value(const std::wstring& name, const std::vector<int>& tuple) {
    // The dict route comes first: its element tuple is not used, so it is not checked either.
    const identifier_info& entry = catalogue().get_identifier_info(name, true);
    if (entry.storage_type != velmoifc_2_21::Storage::String && entry.me_type == codes::kDictReadNodeType)
        return firstDictValue(*this, name);
    return velmopy::get_value(calls(), catalogue(), name, tuple);
}

py::object VelmoAPI::get_values_dataframe_arrow(const std::wstring& name, const std::vector<std::wstring>& /*unused*/) {
    return wrapTable(readIdentifiersToTable(*this, {name}, py::dict(), "get_values_dataframe_arrow").table);
}

void VelmoAPI::add_values(const std::wstring& name, const py::dict& values, const py::dict& options) {
    static constexpr const char* kOperation = "add_values";
    copyDataframeToVelmo(*this, wrapTable(dictToTable(*this, name, values, options, kOperation)), options, kOperation);
}

}  // namespace velmopy
