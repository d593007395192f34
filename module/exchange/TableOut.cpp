#include "TableOut.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include <arrow/python/pyarrow.h>
#include <tsl/robin_map.h>

#include "DateTimes.h"
#include "EngineToTable.h"
#include "PythonExchange.h"
#include "TextConversions.h"
#include "VelmoAPI.h"
#include "VelmoException.h"

namespace py = pybind11;

namespace velmopy {

namespace {

namespace codes = velmo_engine_codes;

// An object's repr for a refusal; one that has none to give (an int past the digit limit of its
// text) is shown by its type instead of replacing the refusal with its own error.
std::string reprOf(py::handle object) {
    PyObject* shown = PyObject_Repr(object.ptr());
    if (!shown) {
        PyErr_Clear();
        return std::string("<") + Py_TYPE(object.ptr())->tp_name + " too large to show>";
    }
    return py::reinterpret_steal<py::str>(shown).cast<std::string>();
}

// The UTF-8 bytes of a str (kept by the str itself, so a repeated key costs no conversion), or of
// bytes and bytearray as they are; anything else goes through the binding library's string
// conversion, whose cast error names the type. `scratch` holds that conversion's result.
std::string_view textOf(PyObject* object, std::string& scratch) {
    if (PyUnicode_Check(object)) {
        Py_ssize_t size = 0;
        const char* text = PyUnicode_AsUTF8AndSize(object, &size);
        if (!text) throw py::error_already_set();
        return {text, static_cast<std::size_t>(size)};
    }
    scratch = py::cast<std::string>(py::handle(object));
    return scratch;
}

// A number cell as a double. An int too large for one (10**400) is refused through `refuse` like
// any other value out of range, not left to the generic cast's error.
template <class Refuse>
double numberOf(PyObject* value, Refuse refuse) {
    if (PyFloat_CheckExact(value)) return PyFloat_AS_DOUBLE(value);
    if (PyLong_Check(value)) {
        const double number = PyLong_AsDouble(value);
        if (number == -1.0 && PyErr_Occurred()) {
            if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
            PyErr_Clear();
            refuse();
        }
        return number;
    }
    return py::cast<double>(py::handle(value));
}

// Writes the cells of one column of the table a dict becomes.
class DictColumn {
public:
    DictColumn(ColumnMapping& m, const std::wstring& identifier, const char* op, std::int64_t entries)
        : mapping(m), writer(*m.writableColumn), name(identifier), operation(op), rows(entries) {}

    // An index cell: an element name, or a datetime (or a calendar element's name) for a calendar.
    void putElement(std::int32_t row, PyObject* part, py::handle key) {
        if (mapping.transferType == TransferType::DateTime) {
            putTime(row, part, [&] { return "Key part " + reprOf(part) + " of key " + reprOf(key); });
            return;
        }
        putText(row, part);
    }

    // A value cell; None writes nothing.
    void putValue(std::int32_t row, PyObject* value, py::handle key) {
        if (value == Py_None) return;
        switch (mapping.identifierType) {
        case codes::kParameterType:
        case codes::kVariableType: {
            const bool integer = mapping.transferType == TransferType::Integer;
            const auto refuse = [&] {
                fail("Value " + reprOf(value) + " for key " + reprOf(key) + " does not fit the " +
                     (integer ? "integer identifier " + quoted(name) + " (32 bits)"
                              : "identifier " + quoted(name) + " (64-bit float)"));
            };
            const double number = numberOf(value, refuse);
            if (integer) {
                // Rounded to nearest, halves away from zero; what no int32 holds is refused.
                if (!std::isfinite(number) || number <= -2147483648.5 || number >= 2147483647.5) refuse();
                check(writer.setInt(row, static_cast<std::int32_t>(std::llround(number))), row);
            } else {
                check(writer.setDouble(row, number), row);
            }
            return;
        }
        case codes::kElementParameterType:
            if (mapping.transferType == TransferType::DateTime) {
                putTime(row, value, [&] { return "Value " + reprOf(value) + " for key " + reprOf(key); });
                return;
            }
            [[fallthrough]];
        case codes::kStringParameterType:
            putText(row, value);
            return;
        default:
            return;  // identifiers without values of their own take nothing
        }
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw VelmoPyException(kBindingErrorCode, std::string("[") + operation + "] " + what);
    }

    void check(bool written, std::int32_t row) const {
        if (!written) [[unlikely]]
            fail("Column '" + writer.getName() + "' refused the cell of row " + std::to_string(row) + ": " +
                 writer.getError());
    }

    void putText(std::int32_t row, PyObject* cell) {
        const std::string_view text = textOf(cell, scratch);
        if (!textReserved) {
            // Room for a column of texts like the first one, taken once; only a hint.
            textReserved = true;
            (void)writer.reserve(rows, rows * static_cast<std::int64_t>(text.size()));
        }
        check(writer.setString(row, text), row);
    }

    // A calendar cell: a datetime, or the name of one of the calendar's elements (looked up, never
    // added) carried as that element's time. Anything else is refused here, before the table
    // reaches the engine, instead of turning into a null cell that drops its row.
    // `what()` names the cell in a refusal; it is only made for one.
    template <class What>
    void putTime(std::int32_t row, PyObject* cell, What what) {
        std::tm time{};
        if (!utcTimeOf(cell, time) && !(PyUnicode_Check(cell) && elementTime(cell, time)))
            fail(what() + " of identifier " + quoted(name) + " is neither a datetime nor an element of calendar " +
                 lossyUtf8(messageName(mapping)));
        check(writer.setTM(row, &time), row);
    }

    // The time of the calendar element a str names, looked up once per distinct text in this
    // column (misses too); the previous cell is remembered, since sorted dicts repeat their keys.
    bool elementTime(PyObject* text, std::tm& time) {
        const std::string_view utf8 = textOf(text, scratch);
        if (!memoValid || utf8 != memoText) {
            auto known = timesByName.find(utf8);
            if (known == timesByName.end())
                known = timesByName.emplace(std::string(utf8), lookUpElementTime(utf8)).first;
            memoText.assign(utf8);
            memoTime = known->second;
            memoValid = true;
        }
        if (memoTime) time = *memoTime;
        return memoTime.has_value();
    }

    std::optional<std::tm> lookUpElementTime(std::string_view utf8) {
        ExchangeHandler& calendar = mapping.elementHandler();
        // Taken as it stands: a name with surrounding blanks is no element name.
        std::wstring wide;
        if (!tryFromUtf8(utf8, wide) || wide.empty()) return std::nullopt;
        int element = 0;
        if (currentEngine(operation).VelmoSetNameToElement(calendar.handle, wide.c_str(), &element) != 1 || element == 0)
            return std::nullopt;
        std::tm time{};
        if (!calendarElementTime(calendar, element, time, operation)) return std::nullopt;
        return time;
    }

    ColumnMapping& mapping;
    arrow4cxx::WritableColumn& writer;
    const std::wstring& name;
    const char* operation;
    std::int64_t rows;
    bool textReserved = false;
    std::string scratch;
    tsl::robin_map<std::string, std::optional<std::tm>, Utf8KeyHash, Utf8KeyEqual,
                   std::allocator<std::pair<std::string, std::optional<std::tm>>>, true>
        timesByName;
    bool memoValid = false;
    std::string memoText;
    std::optional<std::tm> memoTime;
};

}  // namespace

py::object wrapTable(const std::shared_ptr<arrow::Table>& table) {
    PyObject* wrapped = arrow::py::wrap_table(table);
    if (!wrapped) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(wrapped);
}

void mapIdentifiers(VelmoAPI& api, std::vector<std::wstring> names, const py::dict& options, IdentifierTable& out,
                    const char* operation) {
    requireCurrentEngine(api.engine(), operation);
    std::vector<std::wstring> domain;
    getSharedIndexDomain(api, names, domain);
    // The missing indices go in front, in domain order.
    for (auto index = domain.rbegin(); index != domain.rend(); ++index)
        if (std::find(names.begin(), names.end(), *index) == names.end()) names.insert(names.begin(), *index);
    const py::dict mapping = mappingOption(options);
    std::vector<ColumnOptions> columnOptions;
    createColumnOptions(api, names, mapping, options, columnOptions);
    createColumnMapping(api, columnOptions, out.commonDomain, out.mappings, out.indexColumns, out.valueColumns);
}

IdentifierTable readIdentifiersToTable(VelmoAPI& api, std::vector<std::wstring> names, const py::dict& options,
                                       const char* operation) {
    IdentifierTable out;
    mapIdentifiers(api, std::move(names), options, out, operation);
    out.table = copyIdentifiersToTable(out.mappings, out.indexColumns, out.valueColumns, operation);
    return out;
}

py::object copyIdentifiersToDataframe(VelmoAPI& api, const py::list& names, const py::dict& options) {
    std::vector<std::wstring> wide;
    wide.reserve(names.size());
    for (py::handle item : names) wide.push_back(fromUtf8(py::cast<std::string>(item)));
    return wrapTable(readIdentifiersToTable(api, std::move(wide), options, "copyIdentifiersToDataframe").table);
}

std::shared_ptr<arrow::Table> dictToTable(VelmoAPI& api, const std::wstring& name, const py::dict& data,
                                          const py::dict& options, const char* operation, arrow::MemoryPool* pool) {
    IdentifierTable layout;
    mapIdentifiers(api, {name}, options, layout, operation);
    const auto rows = static_cast<std::int64_t>(PyDict_Size(data.ptr()));
    if (rows > INT32_MAX)
        throw VelmoPyException(kBindingErrorCode, std::string("[") + operation + "] The dict for identifier " +
                                                      quoted(name) + " has more than 2147483647 entries");
    arrow4cxx::ArrowTable table(pool);
    addWritableColumns(table, layout.mappings, rows, operation);

    std::vector<DictColumn> indexColumns;
    indexColumns.reserve(layout.indexColumns.size());
    for (int k : layout.indexColumns) indexColumns.emplace_back(layout.mappings[k], name, operation, rows);
    ColumnMapping* valueMapping = nullptr;
    for (int k : layout.valueColumns)
        if (layout.mappings[k].writableColumn) {
            valueMapping = &layout.mappings[k];
            break;
        }
    std::optional<DictColumn> valueColumn;
    if (valueMapping) valueColumn.emplace(*valueMapping, name, operation, rows);

    const std::size_t arity = indexColumns.size();
    const auto convert = [&](std::int32_t row, PyObject* key, PyObject* value) {
        if (arity == 1 && !PyTuple_Check(key)) {
            indexColumns[0].putElement(row, key, key);
        } else {
            // One part per index: a tuple as it is, any other sequence (a str among them) as its items;
            // over one index only a tuple is taken apart, any other key is the element itself.
            py::object parts = py::reinterpret_borrow<py::object>(key);
            if (!PyTuple_Check(key)) {
                PyObject* made = PySequence_Tuple(key);
                if (!made) throw py::error_already_set();
                parts = py::reinterpret_steal<py::object>(made);
            }
            const auto count = static_cast<std::size_t>(PyTuple_GET_SIZE(parts.ptr()));
            if (count != arity)
                throw VelmoPyException(kBindingErrorCode, std::string("[") + operation + "] Key " + reprOf(key) +
                                                              " of identifier " + quoted(name) + " has " +
                                                              std::to_string(count) + " parts; the identifier has " +
                                                              std::to_string(arity) + " indices");
            for (std::size_t j = 0; j < arity; ++j)
                indexColumns[j].putElement(row, PyTuple_GET_ITEM(parts.ptr(), static_cast<Py_ssize_t>(j)), key);
        }
        if (valueColumn) valueColumn->putValue(row, value, key);
    };
    // Converting these runs no Python code: exact str, float, int, None and naive datetimes, keys
    // that are exact tuples of them.
    const auto plainCell = [](PyObject* cell) {
        return PyUnicode_CheckExact(cell) || PyFloat_CheckExact(cell) || PyLong_CheckExact(cell) || cell == Py_None ||
               isNaiveDateTime(cell);
    };
    const auto plainKey = [&](PyObject* key) {
        if (!PyTuple_CheckExact(key)) return arity == 1 && plainCell(key);
        for (Py_ssize_t j = 0; j < PyTuple_GET_SIZE(key); ++j)
            if (!plainCell(PyTuple_GET_ITEM(key, j))) return false;
        return true;
    };

    // Entries that run no Python code are converted straight from the dict. From the first one
    // that may (a key's __iter__, a value's __float__, a time zone's utcoffset), the rest is read
    // from a snapshot holding strong references: such code may change the dict, but not what is
    // being read.
    std::vector<std::pair<py::object, py::object>> rest;
    std::int32_t row = 0;
    Py_ssize_t position = 0;
    PyObject *key = nullptr, *value = nullptr;
    while (PyDict_Next(data.ptr(), &position, &key, &value)) {
        if (rest.empty() && plainKey(key) && plainCell(value))
            convert(row++, key, value);
        else
            rest.emplace_back(py::reinterpret_borrow<py::object>(key), py::reinterpret_borrow<py::object>(value));
    }
    for (const auto& [restKey, restValue] : rest) convert(row++, restKey.ptr(), restValue.ptr());
    return finishTable(table, static_cast<std::int32_t>(rows), operation);
}

py::object copyDictToDataframe(VelmoAPI& api, const std::wstring& name, const py::dict& data, const py::dict& options) {
    return wrapTable(dictToTable(api, name, data, options, "copyDictToDataframe"));
}

}  // namespace velmopy
