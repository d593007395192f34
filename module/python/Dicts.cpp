#include "Dicts.h"

#include <climits>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <arrow/table.h>
#include <tsl/robin_map.h>

#include "ArrowTable.h"
#include "DateTimes.h"
#include "EngineStatus.h"
#include "EngineText.h"
#include "EngineToTable.h"
#include "Refusal.h"
#include "ShownObjects.h"
#include "TextConversions.h"

namespace py = pybind11;

namespace velmopy {

namespace {

namespace codes = velmo_engine_codes;
using arrow4cxx::ColumnKind;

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
        const int32_t length = textOfRow(row, &text);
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
        const int32_t length = textOfRow(row, &bytes);
        return length == 0 ? nullptr : checked(PyUnicode_DecodeUTF8(bytes, length, "strict"));
    }

    bool present() const { return reader != nullptr; }

private:
    // The cell's byte length (0: no text). The tables read here are made with 32-bit offsets, so a
    // text no reader can count is a fault of the table, not one to read past.
    int32_t textOfRow(int64_t row, const char** text) {
        const int32_t length = reader ? reader->getString(row, text) : 0;
        if (length < 0) refuse("copyDataFrametoDict", "Row ", row, ": ", reader->getError());
        return length;
    }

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
// any other value out of range. An object that is no number (its conversion raises TypeError) is
// refused by `notANumber`; any other exception of its own conversion is the caller's to see, and
// goes through as it is.
template <class Refuse, class RefuseType>
double numberOf(PyObject* value, Refuse refuse, RefuseType notANumber) {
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
    const double number = PyFloat_AsDouble(value);
    if (number == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        PyErr_Clear();
        notANumber();
    }
    return number;
}

// Writes the cells of one column of the table a dict becomes.
class DictColumn {
public:
    DictColumn(ColumnMapping& m, const std::wstring& identifier, const char* op, std::int64_t entries)
        : mapping(m), writer(*m.writableColumn), name(identifier), operation(op), rows(entries) {}

    // An index cell: an element name, or a datetime (or a calendar element's name) for a calendar.
    void putElement(std::int32_t row, PyObject* part, py::handle key) {
        // A key over one index is its own only part.
        const auto what = [&] {
            return part == key.ptr() ? "Key " + reprOf(key) : "Key part " + reprOf(part) + " of key " + reprOf(key);
        };
        if (mapping.transferType == TransferType::DateTime) {
            putTime(row, part, what);
            return;
        }
        putText(row, part, what);
    }

    // A value cell; None writes nothing.
    void putValue(std::int32_t row, PyObject* value, py::handle key) {
        if (value == Py_None) return;
        switch (mapping.identifierType) {
        case codes::kParameterType:
        case codes::kVariableType: {
            const bool integer = mapping.transferType == TransferType::Integer;
            const auto outOfRange = [&] {
                refuse(operation, "Value ", reprOf(value), " for key ", reprOf(key), " does not fit the ",
                       integer ? "integer identifier " : "identifier ", quoted(name),
                       integer ? " (32 bits)" : " (64-bit float)");
            };
            const double number = numberOf(value, outOfRange, [&] {
                refuse(operation, "Value ", reprOf(value), " for key ", reprOf(key), " of identifier ", quoted(name),
                       " is no number");
            });
            if (integer) {
                // Rounded to nearest, halves away from zero; what no int32 holds is refused.
                if (!std::isfinite(number) || number <= -2147483648.5 || number >= 2147483647.5) outOfRange();
                check(writer.setInt(row, static_cast<std::int32_t>(std::llround(number))), row);
            } else {
                check(writer.setDouble(row, number), row);
            }
            return;
        }
        case codes::kElementParameterType:
        case codes::kStringParameterType: {
            const auto what = [&] { return "Value " + reprOf(value) + " for key " + reprOf(key); };
            if (mapping.transferType == TransferType::DateTime)
                putTime(row, value, what);
            else
                putText(row, value, what);
            return;
        }
        default:
            return;  // identifiers without values of their own take nothing
        }
    }

private:
    void check(bool written, std::int32_t row) const {
        if (!written) [[unlikely]]
            refuse(operation, "Column ", quoted(writer.getName()), " refused the cell of row ", row, ": ",
                   writer.getError());
    }

    // `what()` names the cell in a refusal; it is only made for one.
    template <class What>
    void putText(std::int32_t row, PyObject* cell, What what) {
        const std::string_view text = textOf(cell, scratch);
        // A str is UTF-8 by construction; bytes need not be.
        if (!PyUnicode_Check(cell) && !isUtf8(text))
            refuse(operation, what(), " of identifier ", quoted(name), " is not UTF-8");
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
        if (!utcTimeOf(cell, time) && !(PyUnicode_Check(cell) && elementTime(cell, time, what)))
            refuse(operation, what(), " of identifier ", quoted(name),
                   " is neither a datetime nor an element of calendar ", messageName(mapping));
        check(writer.setTM(row, &time), row);
    }

    // The time of the calendar element a str names, looked up once per distinct text in this
    // column (misses too); the previous cell is remembered, since sorted dicts repeat their keys.
    // `what()` names the cell in a refusal; it is only made for one.
    template <class What>
    bool elementTime(PyObject* text, std::tm& time, What what) {
        const std::string_view utf8 = textOf(text, scratch);
        if (!memoValid || utf8 != memoText) {
            auto known = timesByName.find(utf8);
            if (known == timesByName.end())
                known = timesByName.emplace(std::string(utf8), lookUpElementTime(utf8, what)).first;
            memoText.assign(utf8);
            memoTime = known->second;
            memoValid = true;
        }
        if (memoTime) time = *memoTime;
        return memoTime.has_value();
    }

    // None only when the calendar has no element of that name, as the engine says; any other
    // failure of the look-up is raised as the engine's, naming the cell.
    template <class What>
    std::optional<std::tm> lookUpElementTime(std::string_view utf8, What what) {
        ExchangeHandler& calendar = mapping.elementHandler();
        // Taken as it stands: a name with surrounding blanks is no element name.
        std::wstring wide;
        if (!tryFromUtf8(utf8, wide) || wide.empty()) return std::nullopt;
        const TerminatedText element(wide, operation,
                                     [&] { return "A calendar element name for identifier " + quoted(name); });
        int number = 0;
        EngineInterface& engine = currentEngine(operation);
        if (engine.VelmoSetNameToElement(calendar.handle, element.c_str(), &number) != 1) {
            // The engine's error, read before the message asks the engine for names.
            const EngineError error = readLastError(engine, codes::kErrorMessageCapacity);
            if (saysAbsent(error, codes::kUnknownElementCode)) return std::nullopt;
            const std::string cell = message(what(), " of identifier ", quoted(name),
                                             " could not be looked up in calendar ", messageName(mapping));
            // An error that cannot be read is a failure all the same, never a missing element.
            if (error.status != 1) refuse(operation, cell, ": ", kUnreadErrorText);
            throwEngineRefusal(error, operation, cell);
        }
        std::tm time{};
        if (!calendarElementTime(mapping, number, time, operation)) return std::nullopt;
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

py::dict copyDataFrametoDict(const std::shared_ptr<arrow::Table>& table, const ColumnLayout& layout,
                             const char* operation) {
    const std::vector<ColumnMapping>& mappings = layout.mappings;
    const std::vector<int>& indexColumns = layout.indexColumns;
    const std::vector<int>& valueColumns = layout.valueColumns;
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
                refuse(operation, "Invalid identifier type ", m.identifierType, " for identifier ",
                       quoted(m.identifierName));
            }
            if (PyDict_SetItem(result.ptr(), key.ptr(), value ? value.ptr() : Py_None) != 0) raisePending();
        }
    }
    return result;
}

DictTable copyDictToDataframe(Connection& connection, ExchangeHandlers& handlers, const TerminatedText& identifier,
                              const py::dict& data, const ExchangeOptions& options, const char* operation,
                              arrow::MemoryPool* pool) {
    const std::wstring& name = identifier.text();
    ColumnLayout layout =
        mapIdentifiers(connection, handlers, {identifier}, options.settings(), options.mapper(), operation);
    const auto rows = static_cast<std::int64_t>(PyDict_Size(data.ptr()));
    if (rows > INT32_MAX)
        refuse(operation, "The dict for identifier ", quoted(name), " has more than 2147483647 entries");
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
                refuse(operation, "Key ", reprOf(key), " of identifier ", quoted(name), " has ", count,
                       " parts; the identifier has ", arity, " indices");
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
    return {std::move(layout), finishTable(table, static_cast<std::int32_t>(rows), operation)};
}

}  // namespace velmopy
