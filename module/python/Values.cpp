#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "ColumnMapping.h"
#include "CurrentInterface.h"
#include "DateTimes.h"
#include "Dicts.h"
#include "EngineStatus.h"
#include "EngineToTable.h"
#include "ExchangeOptions.h"
#include "Refusal.h"
#include "ShownObjects.h"
#include "TextConversions.h"
#include "VelmoException.h"
#include "Values.h"
#include "VelmoIOHandler.h"

namespace py = pybind11;

namespace velmopy {

using namespace velmo_engine_codes;

namespace {

using velmoifc_2_21::Storage::Double;
using velmoifc_2_21::Storage::Element;
using velmoifc_2_21::Storage::Integer;
using velmoifc_2_21::Storage::String;

using Reader = ExchangeHandler;

constexpr const char* kGetValue = "get_value";

std::string counted(long long n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// An element tuple as the engine reads it: always 32 positions, zero past those Python gave, so
// that the engine never reads beyond them. An empty tuple goes to the engine as a null pointer.
class ElementTuple {
public:
    explicit ElementTuple(const std::vector<int>& tuple) : empty_(tuple.empty()) {
        std::copy(tuple.begin(), tuple.end(), positions_.begin());
    }
    int* data() { return empty_ ? nullptr : positions_.data(); }

private:
    std::array<int, kMaxDimension> positions_{};
    bool empty_;
};

// The index positions the engine reports for an identifier's handle: all of them (its declaration
// domain has a set for each) and the free ones, which an element tuple gives.
struct Positions {
    int full = 0;
    int free = 0;
};

// The tuple must have exactly as many elements as the engine reports index positions for the
// handle (the catalogue's `dimension` counts values, not positions).
Positions checkedTuple(EngineCalls& calls, const char* operation, const std::wstring& name,
                       const identifier_info& entry, const std::vector<int>& tuple) {
    const auto given = static_cast<long long>(tuple.size());
    if (given > kMaxDimension)
        refuse(operation, "The element tuple for identifier ", quoted(name), " has ", counted(given, "element"),
               "; at most ", kMaxDimension, " are supported");
    const auto [full, positions] = calls.dimensions(entry.data_handle);
    if (positions != given)
        refuse(operation, "Identifier ", quoted(name), " has ", counted(positions, "index position"),
               ", but the element tuple has ", counted(given, "element"));
    return {full, positions};
}

// A float for an integer identifier: truncated toward zero; one that no int holds is refused.
int truncatedToInt(double value, const std::wstring& name) {
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int>(value);
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    refuse("add_value", "Value ", text, " does not fit the integer identifier ", quoted(name));
}

// The engine's calendars count in UTC: a datetime is taken at its UTC instant, a date (no time of
// day) as its midnight. Other objects are read by their attributes year to second.
std::tm utcParts(py::handle when, const std::wstring& name) {
    std::tm parts{};
    try {
        if (utcTimeOf(when.ptr(), parts)) return parts;
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_OverflowError)) throw;
        refuse("add_value", "Date ", strOf(when), " for identifier ", quoted(name),
               " has no UTC time that a datetime holds");
    }
    const bool dayOnly = isDate(when.ptr());
    int* const fields[6] = {&parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec};
    const char* const attributes[6] = {"year", "month", "day", "hour", "minute", "second"};
    for (int i = 0; i < (dayOnly ? 3 : 6); ++i) *fields[i] = when.attr(attributes[i]).cast<int>();
    return parts;
}

// The reader of `identifier` made through `handlers`: the engine's refusal of its handle raises
// there, and a handle the engine merely did not give is refused here.
Reader& readerOf(ExchangeHandlers& handlers, const TerminatedText& identifier, const char* operation) {
    Reader& reader = *handlers.get(identifier);
    if (reader.handle == 0)
        refuse(operation, "Could not create an engine handle for identifier ", quoted(identifier.text()));
    return reader;
}

// The reader of the range set of element parameter `name` and the set's name, both made through
// `handlers`; null (and an empty name) when it has none.
Reader* rangeReaderOf(ExchangeHandlers& handlers, const TerminatedText& name, std::wstring& rangeName,
                      const char* operation) {
    rangeName = readerOf(handlers, name, operation).rangeName();
    return rangeName.empty() ? nullptr : &readerOf(handlers, checkedName(rangeName, operation, "range set"), operation);
}

// The element of the calendar `range` (the range set of identifier `name`) that holds the instant
// `date`.
int calendarElement(Reader& range, py::handle date, const std::wstring& name, const std::wstring& rangeName) {
    const std::tm parts = utcParts(date, name);
    // Through the current interface, whose handles these are; only status 1 is success.
    EngineInterface& engine = currentEngine("add_value");
    int element = 0;
    // Through the range set itself: a date outside a calendar subset is no element of it.
    handle_error(engine, engine.VelmoSetDateToElement(range.handle, parts.tm_year, parts.tm_mon, parts.tm_mday,
                                                      parts.tm_hour, parts.tm_min, parts.tm_sec, &element));
    if (element == 0)
        refuse("add_value", "Date ", dateText(parts), " for identifier ", quoted(name), " is outside the calendar ",
               quoted(rangeName));
    return element;
}

// The start of a calendar element, its status checked: a conversion the engine fails is its
// failure, not a value without a time.
py::object elementTime(Reader& calendar, int element) {
    EngineInterface& engine = currentEngine(kGetValue);
    std::tm time{};
    handle_error(engine, engine.VelmoSetElementToDate(calendar.calendarHandle(), element, &time.tm_year, &time.tm_mon,
                                                      &time.tm_mday, &time.tm_hour, &time.tm_min, &time.tm_sec));
    return newDateTime(time);
}

// The value of an element parameter as get_values gives it: the element's name, or its time for a
// calendar range; None for no element.
py::object elementValue(EngineCalls& calls, const TerminatedText& name, int element) {
    if (element == 0) return py::none();
    requireCurrentEngine(calls.engine(), kGetValue);
    ExchangeHandlers handlers;
    std::wstring rangeName;
    Reader* range = rangeReaderOf(handlers, name, rangeName, kGetValue);
    if (!range) refuse(kGetValue, "Identifier ", quoted(name.text()), " has no range set");
    if (range->isCalendar()) return elementTime(*range, element);
    const std::string& text = range->elementName(element);
    if (text.empty()) refuse(kGetValue, "Element ", element, " of set ", rangeName, " has no name");
    return py::str(text);
}

// A node-type-11 identifier's value at the tuple as get_values gives it: a float, an element's
// name, a calendar element's datetime, or None. A scalar's is the first value of its dict, read as
// get_values reads it; an indexed one's is the value at the tuple, read alone.
py::object dictValueAt(Connection& connection, const identifier_info& entry, const TerminatedText& name,
                       Positions positions, ElementTuple& elements) {
    if (positions.free == 0) {
        const IdentifierTable first = copyIdentifiersToDataframe(connection, {name}, kGetValue, 1);
        const py::dict values = copyDataFrametoDict(first.table, first.layout, kGetValue);
        for (auto item : values) return py::reinterpret_borrow<py::object>(item.second);
        return py::none();
    }
    const bool number = entry.velmo_type == kParameterType || entry.velmo_type == kVariableType;
    if (!number && entry.velmo_type != kElementParameterType)
        refuse(kGetValue, "Invalid identifier type ", entry.velmo_type, " for identifier ", quoted(name.text()));
    EngineCalls& calls = connection.calls();
    VelmoValueRecord value{};
    try {
        calls.value_retrieve(entry.data_handle, elements.data(), &value);
    } catch (const VelmoException& e) {
        if (e.code() == kNoValueCode) return py::none();
        throw;
    }
    // get_values gives every number as a float
    if (number) return py::float_(entry.storage_type == Double ? value.doubleValue : value.intValue);
    return elementValue(calls, name, value.intValue);
}

// get_value's text rule: no value (None) gives "", a datetime comes as it is, a str too, and
// anything else as its str().
Value byTextRule(py::object value) {
    if (value.is_none()) return std::wstring();
    if (PyUnicode_Check(value.ptr()) || isDateTime(value.ptr())) return value;
    return py::str(value);
}

// What the engine would refuse of an assignment only once the identifier had lost its values: a
// tuple position that is no element of its index set, and an element value (`rangeElement`, when
// given) outside the range set. A set's one position is checked against its own declaration
// domain: a subset's superset, a root set itself. A root set would also take back an element it
// once held, but no engine call tells such an element from one of another set, which the engine
// refuses after the emptying: only its current elements pass.
void checkElements(EngineCalls& calls, ModelCatalogue& catalogue, const identifier_info& entry,
                   const std::wstring& name, Positions positions, const std::vector<int>& tuple,
                   const int* rangeElement) {
    static constexpr const char* kOperation = "add_value";
    const bool checkTuple = positions.free > 0;
    if (!checkTuple && !rangeElement) return;
    TemporarySetHandles sets(catalogue);
    if (checkTuple) {
        if (positions.full > kMaxDimension)
            refuse(kOperation, "Identifier ", quoted(name), " has ", positions.full, " index positions; at most ",
                   kMaxDimension, " are supported");
        std::array<int, kMaxDimension> domain{};
        sets.takeDeclarationDomain(calls, entry.data_handle, domain.data(), positions.full);
        const int fixed = positions.full - positions.free;
        for (int p = 0; p < positions.free; ++p) {
            const int set = domain[static_cast<std::size_t>(p + fixed)];
            const int element = tuple[static_cast<std::size_t>(p)];
            if (!calls.set_contains(set, element))
                refuse(kOperation, "Element ", element, " at position ", p + 1, " of the tuple for identifier ",
                       quoted(name), " is not in its index set ", quoted(calls.attribute_name(set)));
        }
    }
    if (rangeElement) {
        int range = 0;
        sets.take(calls, &range, 1,
                  [&](int* out) { return calls.engine().VelmoAttributeElementRange(entry.data_handle, out); });
        if (range != 0 && !calls.set_contains(range, *rangeElement))
            refuse(kOperation, "Value ", *rangeElement, " for identifier ", quoted(name),
                   " is not an element of its range set ", quoted(calls.attribute_name(range)));
    }
    sets.release();
}

// Every name the set that `entry` writes is given must be an element of that set's superset: the
// engine would refuse it only once the set had been emptied. The set written is the identifier
// itself, or for an index its set; either way the one set of a declaration domain is the set one
// level up (a root set's is itself, and takes any name).
void checkInSuperset(EngineCalls& calls, ModelCatalogue& catalogue, const identifier_info& entry, int type,
                     const std::wstring& name, const std::vector<TerminatedText>& names) {
    TemporarySetHandles sets(catalogue);
    const auto domainSet = [&](int handle) {
        std::array<int, kMaxDimension> domain{};
        sets.takeDeclarationDomain(calls, handle, domain.data(), 1);
        return domain[0];
    };
    const bool throughIndex = type == kIndexType;
    const int written = throughIndex ? domainSet(entry.data_handle) : entry.data_handle;
    if (throughIndex) type = calls.attribute_type(written);
    if (type == kSubsetType) {
        const int superset = domainSet(written);
        for (const TerminatedText& given : names)
            if (!calls.set_has_name(superset, given))
                refuse("add_set_values", "Element ", quoted(given.text()), " is not an element of ",
                       quoted(calls.attribute_name(superset)), ", the superset of ",
                       quoted(throughIndex ? calls.attribute_name(written) : name),
                       throughIndex ? ", the set of index " + quoted(name) : std::string());
    }
    sets.release();
}

}  // namespace

Value get_value(Connection& connection, const TerminatedText& identifier, const std::vector<int>& tuple) {
    const std::wstring& name = identifier.text();
    EngineCalls& calls = connection.calls();
    const identifier_info& entry = connection.catalogue().get_identifier_info(identifier, true);
    const int storage = entry.storage_type;
    const Positions positions = checkedTuple(calls, kGetValue, name, entry, tuple);
    ElementTuple elements(tuple);
    if (storage != String && entry.me_type == kDictReadNodeType)
        return byTextRule(dictValueAt(connection, entry, identifier, positions, elements));
    try {
        if (storage == String) {
            std::wstring text;
            return std::wstring(calls.read_growing_text(text, kValueTextCapacity, [&](VelmoStringRecord* record) {
                return calls.engine().VelmoValueRetrieve(entry.data_handle, elements.data(), record);
            }));
        }
        VelmoValueRecord value{};
        calls.value_retrieve(entry.data_handle, elements.data(), &value);
        if (storage == Double) return value.doubleValue;
        if (storage == Integer) return value.intValue;
        refuse(kGetValue, "Invalid storage type for identifier ", quoted(name));
    } catch (const VelmoException& e) {
        if (e.code() != kNoValueCode) throw;
        switch (storage) {
        case String:
            return std::wstring();
        case Double:
            return 0.0;
        case Integer:
            return 0;
        default:
            throw;
        }
    }
}

void add_value(EngineCalls& calls, ModelCatalogue& catalogue, const TerminatedText& identifier,
               const std::vector<int>& tuple, const Value& value, const py::dict& options) {
    static constexpr const char* kOperation = "add_value";
    const std::wstring& name = identifier.text();
    const identifier_info& entry = catalogue.get_identifier_info(identifier, true);
    const Positions positions = checkedTuple(calls, kOperation, name, entry, tuple);
    ElementTuple elements(tuple);

    // Everything that can refuse the value does so before the identifier is emptied.
    VelmoValueRecord number{};
    VelmoStringRecord text{};
    bool dated = false;  // an element found for a date lies in the range already
    switch (entry.storage_type) {
    case String: {
        const std::wstring& given = std::get<std::wstring>(value);
        const auto which = [&] { return "The value for identifier " + quoted(name); };
        refuseEmbeddedNul(given, kOperation, which);
        text = {engineTextLength(given.size(), kOperation, which), const_cast<wchar_t*>(given.c_str())};
        break;
    }
    case Double:
        number.doubleValue = std::holds_alternative<int>(value) ? std::get<int>(value) : std::get<double>(value);
        break;
    case Integer:
    case Element:  // element numbers travel as ints, dates of a calendar range among them
        if (const double* d = std::get_if<double>(&value)) {
            number.intValue = truncatedToInt(*d, name);
        } else if (const py::object* object = std::get_if<py::object>(&value)) {
            // Only an object can be a date, and the readers that tell are made for it alone. They
            // reach the engine through the current interface: it must drive this connection's
            // engine library, or the date would be converted in another engine's calendar.
            requireCurrentEngine(calls.engine(), kOperation);
            // Whether the range is a calendar is the range set's own answer, as for a table's column.
            ExchangeHandlers handlers;
            std::wstring rangeName;
            Reader* range = rangeReaderOf(handlers, identifier, rangeName, kOperation);
            dated = range && range->isCalendar();
            number.intValue = dated ? calendarElement(*range, *object, name, rangeName)
                                    : std::get<int>(value);  // no date: the wrong alternative
        } else {
            number.intValue = std::get<int>(value);
        }
        break;
    default:
        refuse(kOperation, "Invalid type assigned to identifier ", quoted(name));
    }
    const bool update = updateOption(givenOptions(options).update);

    const auto assign = [&] {
        if (entry.storage_type == String)
            calls.value_assign(entry.data_handle, elements.data(), &text);
        else
            calls.value_assign(entry.data_handle, elements.data(), &number);
    };
    // With "update" the engine takes the value or refuses it, and a refusal changes nothing.
    if (update) return assign();
    const bool elementValue = entry.velmo_type == kElementParameterType && !dated;
    checkElements(calls, catalogue, entry, name, positions, tuple, elementValue ? &number.intValue : nullptr);
    calls.identifier_empty(entry.data_handle);
    try {
        assign();
    } catch (const VelmoException& failure) {
        refuseAgain(failure, kOperation, "identifier ", quoted(name), " was emptied, then the engine refused the value");
    }
}

py::list get_set_values(EngineCalls& calls, ModelCatalogue& catalogue, const TerminatedText& set_name) {
    py::list names;
    const identifier_info& entry = catalogue.get_identifier_info(set_name, true);
    calls.value_reset_handle(entry.data_handle);
    const int count = calls.value_card(entry.data_handle);
    std::wstring buffer;  // one buffer for the whole set
    for (int ordinal = 1; ordinal <= count; ++ordinal)
        names.append(decodeWide(calls.set_ordinal_to_name(entry.data_handle, ordinal, buffer)));
    return names;
}

std::vector<int> add_set_values(EngineCalls& calls, ModelCatalogue& catalogue, const TerminatedText& set,
                                const std::vector<std::wstring>& given) {
    static constexpr const char* kOperation = "add_set_values";
    const std::wstring& set_name = set.text();
    std::vector<int> elements(given.size(), 0);
    const identifier_info& entry = catalogue.get_identifier_info(set, true);
    // Every name is checked before the emptying: a refusal leaves the set, and every value on its
    // elements, as they were.
    const int type = entry.data_handle == -1 ? 0 : calls.attribute_type(entry.data_handle);
    if (!isSetType(type)) refuse(kOperation, "Identifier ", quoted(set_name), " is not a set");
    std::vector<TerminatedText> names;
    names.reserve(given.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        const auto which = [&] { return "Element name " + std::to_string(i + 1) + " for set " + quoted(set_name); };
        names.emplace_back(given[i], kOperation, which);
        if (given[i].empty()) refuse(kOperation, which(), " is empty");
    }
    checkInSuperset(calls, catalogue, entry, type, set_name, names);
    calls.identifier_empty(entry.data_handle);
    for (std::size_t i = 0; i < names.size(); ++i) {
        try {
            elements[i] = calls.set_add_element(entry.data_handle, names[i]);
        } catch (const VelmoException& failure) {
            refuseAgain(failure, kOperation, "identifier ", quoted(set_name),
                        " was emptied, then the engine took the elements before ", quoted(given[i]),
                        " and refused that one");
        }
    }
    return elements;
}

std::vector<std::wstring> get_exposed_identifiers(EngineCalls& calls, ModelCatalogue& catalogue,
                                                  const TerminatedText& set_name) {
    TemporaryIdentifierHandle set(catalogue, catalogue.create_identifier(set_name));
    const int count = calls.value_card(set.get());
    std::vector<std::wstring> names;
    names.reserve(static_cast<std::size_t>(std::max(count, 0)));
    std::wstring buffer;
    for (int ordinal = 1; ordinal <= count; ++ordinal) names.emplace_back(calls.set_ordinal_to_name(set.get(), ordinal, buffer));
    set.release();
    return names;
}

}  // namespace velmopy
