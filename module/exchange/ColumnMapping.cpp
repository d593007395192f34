/*
 * Maps each table column to an engine identifier for one exchange call. ExchangeHandlers gives one
 * cached handler per identifier name, and getSharedIndexDomain checks that all value identifiers
 * share one index domain. createColumnMapping then attaches range-set handlers, picks the column
 * and transfer types, matches the index columns to that domain, and splits the columns into index
 * and value lists. The remaining functions check single cells against the engine's limits and
 * choose names for messages.
 */
#include "ColumnMapping.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "EngineStatus.h"
#include "Refusal.h"
#include "TextConversions.h"
#include "VelmoException.h"

namespace velmopy {

namespace {

using arrow4cxx::ColumnTypeCode;
using namespace velmo_engine_codes;

// Types whose values are elements of a set; createColumnMapping looks up a range set only for
// these.
bool isElementValuedType(int t) {
    return t == kRootSetType || t == kSubsetType || t == kElementParameterType || t == kIndexType;
}

// The column and transfer types an identifier gives; false for a type without them.
bool codesFor(const ColumnMapping& m, int storage, int32_t& columnTypeCode, TransferType& transferType) {
    const int t = m.identifierType;
    // Sets hold no values of their own: they are never value columns.
    if (t == kRootSetType || t == kSubsetType) return false;
    // The calendar test comes before the type test, so a calendar-valued element parameter becomes
    // a Timestamp column with DateTime transfer rather than a String one.
    if (m.calendar) {
        columnTypeCode = static_cast<int32_t>(ColumnTypeCode::Timestamp);
        transferType = TransferType::DateTime;
    } else if (t == kParameterType || t == kVariableType) {
        // Any storage other than Integer, Double for instance, gives a Double column.
        const bool integer = storage == velmoifc_2_21::Storage::Integer;
        columnTypeCode = static_cast<int32_t>(integer ? ColumnTypeCode::Int : ColumnTypeCode::Double);
        transferType = integer ? TransferType::Integer : TransferType::Double;
    } else if (t == kElementParameterType || t == kStringParameterType || t == kIndexType) {
        columnTypeCode = static_cast<int32_t>(ColumnTypeCode::String);
        transferType = TransferType::String;
    } else {
        return false;
    }
    return true;
}

bool isSetOrIndex(int t) { return t == kRootSetType || t == kSubsetType || t == kIndexType; }

}  // namespace

// Only these two exact, case-sensitive texts differ from the default; "Filter" or an empty text
// give Extend.
ElementMode elementModeOf(std::string_view extendType) {
    if (extendType == "filter") return ElementMode::Filter;
    if (extendType == "error") return ElementMode::Error;
    return ElementMode::Extend;
}

ValidationMode validationModeOf(std::string_view validationType) {
    return validationType == "skip" ? ValidationMode::Skip : ValidationMode::Report;
}

// The mapped name is checked in preference to the column name. Each lambda phrases the refusal
// that follows `operation`: one names the mapping's value and the column, the other the column's
// position and name.
TerminatedText columnIdentifier(const std::wstring& column, std::size_t k, const std::optional<std::wstring>& mapped,
                                const char* operation) {
    if (mapped)
        return TerminatedText(*mapped, operation, [&] {
            return message("The identifier name ", quoted(*mapped), " that \"mapping\" gives for column ",
                           quoted(column));
        });
    return TerminatedText(column, operation,
                          [&] { return message("The name of column ", k, ", ", quoted(column), ","); });
}

std::shared_ptr<ExchangeHandler> ExchangeHandlers::get(const TerminatedText& name) {
    // A linear search by text, so each name costs one handle per call however many columns or
    // steps use it.
    for (const auto& [made, handler] : made_)
        if (made == name.text()) return handler;
    auto handler = std::make_shared<ExchangeHandler>(name);
    // The engine's own refusal (an unknown name) is its error, which the caller names; a handle it
    // merely did not give is refused by the caller, which knows the identifier's role.
    if (handler->handle == 0 && handler->handleError.code != 0) throwEngineError(handler->handleError);
    made_.emplace_back(name.text(), handler);
    return handler;
}

std::vector<std::wstring> getSharedIndexDomain(Connection& connection,
                                               const std::vector<std::shared_ptr<ExchangeHandler>>& handlers) {
    EngineCalls& calls = connection.calls();
    ModelCatalogue& catalogue = connection.catalogue();
    std::vector<std::wstring> commonDomain;
    bool first = true;
    for (const auto& handler : handlers) {
        const ExchangeHandler& h = *handler;
        // Sets and indices are skipped, so the first other identifier fixes the domain; when every
        // identifier is skipped, the result is empty.
        if (isSetOrIndex(h.identifierType)) continue;
        // The handler refuses more positions than a tuple holds when it is made.
        const auto full = static_cast<int>(h.fullDimension);
        std::vector<std::wstring> domain;
        if (full > 0) {
            namingEngineFailures("getSharedIndexDomain", h.identifierName, [&] {
                // The engine fills one set handle per position; they are counted and given back here.
                std::array<int, kMaxDimension> sets{};
                TemporarySetHandles setHandles(catalogue);
                setHandles.takeDeclarationDomain(calls, h.handle, sets.data(), kMaxDimension);
                // The engine fills up to kMaxDimension set handles, but only the first `full` are
                // named.
                for (int p = 0; p < full; ++p) domain.push_back(calls.attribute_name(sets[static_cast<std::size_t>(p)]));
                setHandles.release();
            });
        }
        if (first) {
            commonDomain = std::move(domain);
            first = false;
        } else if (domain != commonDomain) {
            refuse("getSharedIndexDomain", "Identifier ", quoted(h.identifierName),
                   " has different index domain than the first identifier");
        }
    }
    return commonDomain;
}

std::vector<std::wstring> domainWithIndices(Connection& connection, ExchangeHandlers& handlers,
                                            std::vector<TerminatedText>& names, const char* operation) {
    requireCurrentEngine(connection.engine(), operation);
    std::vector<std::shared_ptr<ExchangeHandler>> made;
    made.reserve(names.size());
    for (const TerminatedText& name : names)
        made.push_back(namingFailures(operation, name.text(), [&] { return handlers.get(name); }));
    std::vector<std::wstring> domain = getSharedIndexDomain(connection, made);
    // The missing indices go in front, in domain order.
    for (auto index = domain.rbegin(); index != domain.rend(); ++index)
        if (std::none_of(names.begin(), names.end(), [&](const TerminatedText& name) { return name.text() == *index; }))
            names.insert(names.begin(), checkedName(*index, operation, "index"));
    return domain;
}

ColumnLayout createColumnMapping(Connection& connection, ExchangeHandlers& handlers,
                                 const std::vector<ColumnOptions>& options, const char* operation,
                                 const std::vector<std::wstring>* commonDomain) {
    static constexpr const char* kOperation = "createColumnMapping";
    ColumnLayout layout;
    std::vector<ColumnMapping>& mappings = layout.mappings;
    mappings.resize(options.size());
    // A handle that could not be made is refused at once: without it the record has no type, and
    // the domain check would blame the table for a column it has.
    std::vector<std::shared_ptr<ExchangeHandler>> made;
    made.reserve(options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        ColumnMapping& m = mappings[i];
        m.identifierName = options[i].identifierName.text();
        m.columnName = options[i].columnName;
        m.settings = options[i].settings;
        m.handler =
            namingFailures(operation, m.identifierName, [&] { return handlers.get(options[i].identifierName); });
        // The handler is refused here rather than in get, since only here the identifier is known
        // to be a column.
        if (m.handler->handle == 0)
            refuse(kOperation, "Could not create an engine handle for identifier ", quoted(m.identifierName));
        made.push_back(m.handler);
    }
    // A given domain saves a second round of engine calls for the same identifiers.
    layout.commonDomain = commonDomain ? *commonDomain : getSharedIndexDomain(connection, made);

    // An invalid identifier type found while the records are made waits for the domain check,
    // which comes first.
    std::string deferred;  // the refusal's text after its "[createColumnMapping] "
    for (ColumnMapping& m : mappings) {
        m.identifierType = m.handler->identifierType;
        m.elementValued = isElementValuedType(m.identifierType);
        // What the readers of the identifier and of its range refuse is named by the caller's
        // operation and the column's identifier.
        namingFailures(operation, m.identifierName, [&] {
            if (m.elementValued) {
                const std::wstring range = m.handler->rangeName();
                if (!range.empty()) {
                    // The engine's refusal of the range's handle names the range it refused.
                    m.rangeHandler = namingEngineFailures(operation, range, [&] {
                        return handlers.get(checkedName(range, operation, "range set"));
                    });
                    if (m.rangeHandler->handle == 0)
                        refuse(kOperation, "Could not create an engine handle for the range set ", quoted(range),
                               " of identifier ", quoted(m.identifierName));
                }
            }
            // One answer for the column, from the set its cells name elements of: the plan and every
            // cell go by it, and the calendar set of the date conversions is that set's.
            m.calendar = m.elementHandler().isCalendar();
        });
        // codesFor writes nothing when it returns false, so a skipped column keeps type code 0 and
        // TransferType::None. Only the first invalid type is kept, and none is kept under Skip.
        if (!codesFor(m, m.handler->storage, m.columnTypeCode, m.transferType) &&
            m.settings.validationType != ValidationMode::Skip && deferred.empty())
            deferred = message("Invalid identifier type ", m.identifierType, " for identifier ", quoted(m.identifierName));
    }

    for (const std::wstring& index : layout.commonDomain) {
        // find_if takes the first index column of that name, so indexColumns follows domain order,
        // not table order.
        const auto column = std::find_if(mappings.begin(), mappings.end(), [&](const ColumnMapping& m) {
            return m.identifierType == kIndexType && m.identifierName == index;
        });
        if (column == mappings.end()) refuse(kOperation, "Domain index ", quoted(index), " not present in table");
        layout.indexColumns.push_back(static_cast<int>(column - mappings.begin()));
    }
    // Raised after the domain loop, so a missing index column is reported before an invalid
    // identifier type.
    if (!deferred.empty()) refuse(kOperation, deferred);

    const std::vector<std::wstring>& domain = layout.commonDomain;
    // The reverse check: an index column whose index is not in the domain is refused.
    for (const ColumnMapping& m : mappings)
        if (m.identifierType == kIndexType && std::find(domain.begin(), domain.end(), m.identifierName) == domain.end())
            refuse(kOperation, "Index ", quoted(m.identifierName), " is not in the index domain of the identifiers");
    for (std::size_t i = 0; i < mappings.size(); ++i)
        if (mappings[i].identifierType != kIndexType) layout.valueColumns.push_back(static_cast<int>(i));
    for (ColumnMapping& m : mappings)
        m.sharesElementHandler = std::count_if(mappings.begin(), mappings.end(), [&](const ColumnMapping& other) {
                                     return &other.elementHandler() == &m.elementHandler();
                                 }) > 1;
    return layout;
}

// Collapses the table's many column types into the few transfer kinds; UInt64 maps to Integer,
// which is why takesIntegerCell checks it. Any type not listed gives None.
TransferType transferTypeOf(int32_t columnTypeCode) {
    switch (static_cast<ColumnTypeCode>(columnTypeCode)) {
    case ColumnTypeCode::Double:
    case ColumnTypeCode::Float:
        return TransferType::Double;
    case ColumnTypeCode::Int:
    case ColumnTypeCode::Int8:
    case ColumnTypeCode::Int16:
    case ColumnTypeCode::Int64:
    case ColumnTypeCode::UInt8:
    case ColumnTypeCode::UInt16:
    case ColumnTypeCode::UInt32:
    case ColumnTypeCode::UInt64:
        return TransferType::Integer;
    case ColumnTypeCode::Bool:
        return TransferType::Bool;
    case ColumnTypeCode::String:
    case ColumnTypeCode::LargeString:
        return TransferType::String;
    case ColumnTypeCode::Timestamp:
    case ColumnTypeCode::Date32:
    case ColumnTypeCode::Date64:
        return TransferType::DateTime;
    default:
        return TransferType::None;
    }
}

void assignTransferTypes(const std::vector<arrow4cxx::ColumnDescriptor>& descriptors, std::vector<ColumnMapping>& mappings) {
    // Only the first min(descriptors, mappings) records are set; any extra mapping keeps its
    // earlier values.
    const std::size_t n = std::min(descriptors.size(), mappings.size());
    for (std::size_t i = 0; i < n; ++i) {
        mappings[i].cellTypeCode = descriptors[i].typeCode;
        mappings[i].transferType = transferTypeOf(descriptors[i].typeCode);
    }
}

std::string engineFailure(const ExchangeHandler& h) {
    // Three forms: code 5 with no text gives "engine error 5", text with code 0 gives the text
    // alone, and otherwise "text (error 5)".
    if (h.lastErrorText.empty()) return message("engine error ", h.lastErrorCode);
    // The handler's own refusal, or an engine error it could not read.
    if (h.lastErrorCode == 0) return lossyUtf8(h.lastErrorText);
    return message(h.lastErrorText, " (error ", h.lastErrorCode, ")");
}

bool takesIntegerCell(const ColumnMapping& m, int64_t value, int64_t row, bool report, const char* operation,
                      const char* kind) {
    // Only a negative value in a UInt64 column is refused: 2^63 reads as -9223372036854775808, and
    // casting it back shows 9223372036854775808 in the message.
    if (value >= 0 || m.cellTypeCode != static_cast<int32_t>(ColumnTypeCode::UInt64)) return true;
    if (!report) return false;
    refuse(operation, kind, " ", static_cast<uint64_t>(value), " in row ", row, " of column ", quoted(m.columnName),
           " is past the largest signed 64-bit integer");
}

bool takesTextCell(const ColumnMapping& m, int32_t length, int64_t row, bool report, const char* operation,
                   const char* kind) {
    // The range [0, kLongestEngineText] also excludes the -1 a column reader gives for a length
    // too large for int32_t.
    if (length >= 0 && length <= kLongestEngineText) [[likely]]
        return true;
    if (!report) return false;
    refuse(operation, kind, " in row ", row, " of column ", quoted(m.columnName), " is longer than the engine takes (",
           kLongestEngineText, " characters)");
}

std::wstring messageName(const ColumnMapping& mapping) {
    ExchangeHandler& h = mapping.elementHandler();
    if (h.identifierType == kIndexType) {
        VelmoDeclarationDomain& domain = h.declarationDomain;
        // The declaration domain is read lazily, the first time its sliced dimension is still 0.
        if (domain.slicedDimension == 0) domain.init(static_cast<unsigned>(h.handle));
        // Only a one-dimensional index names its set; any other count, or an empty name, falls
        // back to the handler's own name.
        if (domain.slicedDimension == 1) {
            // String storage gives the holder text storage, and the capacity is clamped to at
            // least kMinCapacity; resetForRead then sets the record's length to that capacity for
            // the engine to fill.
            VelmoValueHolder holder(velmoifc_2_21::Storage::String, kHeldNameCapacity, 0);
            holder.resetForRead();
            currentEngine("messageName").VelmoAttributeName(domain.firstFreeSet(), &holder.value.stringValue);
            std::wstring name = holder.heldText();
            if (!name.empty()) return name;
        }
    }
    return h.name();
}

}  // namespace velmopy
