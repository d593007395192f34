#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "CurrentInterface.h"
#include "DateTimes.h"
#include "EngineStatus.h"
#include "Refusal.h"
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

// The tuple must have exactly as many elements as the engine reports index positions for the
// handle (the catalogue's `dimension` counts values, not positions).
ElementTuple checkedTuple(EngineCalls& calls, const char* operation, const std::wstring& name,
                          const identifier_info& entry, const std::vector<int>& tuple) {
    const auto given = static_cast<long long>(tuple.size());
    if (given > kMaxDimension)
        refuse(operation, "The element tuple for identifier ", quoted(name), " has ", counted(given, "element"),
               "; at most ", kMaxDimension, " are supported");
    const int positions = calls.tuple_positions(entry.data_handle);
    if (positions != given)
        refuse(operation, "Identifier ", quoted(name), " has ", counted(positions, "index position"),
               ", but the element tuple has ", counted(given, "element"));
    return ElementTuple(tuple);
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
        refuse("add_value", "Date ", py::str(when).cast<std::string>(), " for identifier ", quoted(name),
               " has no UTC time that a datetime holds");
    }
    const bool dayOnly = isDate(when.ptr());
    int* const fields[6] = {&parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec};
    const char* const attributes[6] = {"year", "month", "day", "hour", "minute", "second"};
    for (int i = 0; i < (dayOnly ? 3 : 6); ++i) *fields[i] = when.attr(attributes[i]).cast<int>();
    return parts;
}

// The element of `reader`'s calendar range that holds the instant `date`.
int calendarElement(Reader& reader, py::handle date, const std::wstring& name) {
    const std::tm parts = utcParts(date, name);
    const std::wstring rangeName = reader.rangeName();
    Reader range(rangeName);
    if (!range.isCalendar())
        refuse("add_value", "Date ", dateText(parts), " for identifier ", quoted(name), ": its range set ",
               quoted(rangeName), " is not a calendar");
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

}  // namespace

Value get_value(EngineCalls& calls, ModelCatalogue& catalogue, const std::wstring& name, const std::vector<int>& tuple) {
    const identifier_info& entry = catalogue.get_identifier_info(name, true);
    const int storage = entry.storage_type;
    // Node type 11 of other storage kinds is read through the dict route, which VelmoAPI::get_value
    // takes before this.
    ElementTuple elements = checkedTuple(calls, "get_value", name, entry, tuple);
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
        refuse("get_value", "Invalid storage type for identifier ", quoted(name));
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

void add_value(EngineCalls& calls, ModelCatalogue& catalogue, const std::wstring& name, const std::vector<int>& tuple,
               const Value& value, const py::dict& options) {
    const identifier_info& entry = catalogue.get_identifier_info(name, true);
    ElementTuple elements = checkedTuple(calls, "add_value", name, entry, tuple);

    // Everything that can refuse the value does so before the identifier is emptied.
    VelmoValueRecord number{};
    VelmoStringRecord text{};
    switch (entry.storage_type) {
    case String: {
        const std::wstring& given = std::get<std::wstring>(value);
        refuseEmbeddedNul(given, "add_value", [&] { return "The value for identifier " + quoted(name); });
        text = {static_cast<int>(given.size()), const_cast<wchar_t*>(given.c_str())};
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
            requireCurrentEngine(calls.engine(), "add_value");
            Reader reader(name);
            number.intValue = reader.hasCalendarRange() ? calendarElement(reader, *object, name)
                                                        : std::get<int>(value);  // no date: the wrong alternative
        } else {
            number.intValue = std::get<int>(value);
        }
        break;
    default:
        refuse("add_value", "Invalid type assigned to identifier ", quoted(name));
    }
    const bool update = options.contains("update") && py::cast<bool>(options["update"]);

    if (!update) calls.identifier_empty(entry.data_handle);
    if (entry.storage_type == String)
        calls.value_assign(entry.data_handle, elements.data(), &text);
    else
        calls.value_assign(entry.data_handle, elements.data(), &number);
}

py::list get_set_values(EngineCalls& calls, ModelCatalogue& catalogue, const std::wstring& set_name) {
    py::list names;
    const identifier_info& entry = catalogue.get_identifier_info(set_name, true);
    calls.value_reset_handle(entry.data_handle);
    const int count = calls.value_card(entry.data_handle);
    std::wstring buffer;  // one buffer for the whole set
    for (int ordinal = 1; ordinal <= count; ++ordinal)
        names.append(decodeWide(calls.set_ordinal_to_name(entry.data_handle, ordinal, buffer)));
    return names;
}

std::vector<int> add_set_values(EngineCalls& calls, ModelCatalogue& catalogue, const std::wstring& set_name,
                                const std::vector<std::wstring>& names) {
    std::vector<int> elements(names.size(), 0);
    const identifier_info& entry = catalogue.get_identifier_info(set_name, true);
    // Refused before the emptying: the set, or the identifier that is none, stays as it was.
    if (entry.data_handle == -1 || !isSetType(calls.attribute_type(entry.data_handle)))
        refuse("add_set_values", "Identifier ", quoted(set_name), " is not a set");
    for (std::size_t i = 0; i < names.size(); ++i)
        refuseEmbeddedNul(names[i], "add_set_values", [&] {
            return "Element name " + std::to_string(i + 1) + " for set " + quoted(set_name);
        });
    calls.identifier_empty(entry.data_handle);
    for (std::size_t i = 0; i < names.size(); ++i)
        elements[i] = calls.set_add_element(entry.data_handle, names[i]);
    return elements;
}

std::vector<std::wstring> get_exposed_identifiers(EngineCalls& calls, ModelCatalogue& catalogue,
                                                  const std::wstring& set_name) {
    refuseEmbeddedNul(set_name, "get_exposed_identifiers",
                      [&] { return "The set name '" + shownWithNul(set_name) + "'"; });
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
