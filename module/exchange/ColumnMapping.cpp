#include "ColumnMapping.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "TextConversions.h"
#include "VelmoAPI.h"
#include "VelmoException.h"

namespace velmopy {

namespace {

using arrow4cxx::ColumnTypeCode;
using namespace velmo_engine_codes;

// Every reader and writer of the exchange is made alike: requested capacity 1024, pooled transfer
// buffer, no extra handle flags.
constexpr int kHandlerCapacity = 1024;
constexpr bool kHandlerPooled = true;
constexpr int kHandlerExtraFlags = 0;

std::shared_ptr<ExchangeHandler> makeHandler(const std::wstring& name) {
    return std::make_shared<ExchangeHandler>(name, kHandlerCapacity, kHandlerPooled, kHandlerExtraFlags);
}

bool isElementValuedType(int t) {
    return t == kRootSetType || t == kSubsetType || t == kElementParameterType || t == kIndexType;
}

[[noreturn]] void fail(const std::string& message) { throw VelmoPyException(kBindingErrorCode, message); }

// The column and transfer types an identifier gives; false for a type without them.
bool codesFor(const ColumnMapping& m, int storage, int32_t& columnTypeCode, TransferType& transferType) {
    const int t = m.identifierType;
    // Sets hold no values of their own: they are never value columns.
    if (t == kRootSetType || t == kSubsetType) return false;
    if (m.calendar) {
        columnTypeCode = static_cast<int32_t>(ColumnTypeCode::Timestamp);
        transferType = TransferType::DateTime;
    } else if (t == kParameterType || t == kVariableType) {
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

}  // namespace

int elementModeOf(std::string_view extendType) {
    if (extendType == "extend") return Extend;
    if (extendType == "filter") return Filter;
    if (extendType == "error") return Error;
    return Extend;
}

int validationModeOf(std::string_view validationType) { return validationType == "skip" ? Skip : Report; }

void getSharedIndexDomain(VelmoAPI& api, const std::vector<std::wstring>& names, std::vector<std::wstring>& commonDomain) {
    getSharedIndexDomain(api.calls(), api.catalogue(), names, commonDomain);
}

void getSharedIndexDomain(EngineCalls& calls, ModelCatalogue& catalogue, const std::vector<std::wstring>& names,
                          std::vector<std::wstring>& commonDomain) {
    // Every handle made here is deleted on every path; while an exception is on its way, quietly.
    std::vector<std::unique_ptr<TemporaryIdentifierHandle>> handles;
    handles.reserve(names.size());
    for (const std::wstring& name : names)
        handles.push_back(std::make_unique<TemporaryIdentifierHandle>(catalogue, catalogue.create_identifier(name)));

    commonDomain.clear();
    bool first = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int handle = handles[i]->get();
        const int t = calls.attribute_type(handle);
        if (t == kRootSetType || t == kSubsetType || t == kIndexType) continue;
        const int full = calls.full_dimension(handle);
        // The engine fills one set handle per position into a list of kMaxDimension.
        if (full < 0 || full > kMaxDimension)
            fail("[getSharedIndexDomain] Identifier " + toUtf8(names[i]) + " has " + std::to_string(full) +
                 " index positions; at most " + std::to_string(kMaxDimension) + " are supported");
        std::vector<std::wstring> domain;
        if (full > 0) {
            std::array<int, kMaxDimension> sets{};
            const int status = calls.engine().VelmoAttributeDeclarationDomain(handle, sets.data());
            std::vector<std::unique_ptr<TemporaryIdentifierHandle>> setHandles;
            for (const int set : sets)
                if (set != 0)
                    setHandles.push_back(
                        std::make_unique<TemporaryIdentifierHandle>(catalogue, catalogue.adopt_identifier_handle(set)));
            calls.handle_error(status);
            for (int p = 0; p < full; ++p) domain.push_back(calls.attribute_name(sets[static_cast<std::size_t>(p)]));
            for (auto& set : setHandles) set->release();
        }
        if (first) {
            commonDomain = std::move(domain);
            first = false;
        } else if (domain != commonDomain) {
            fail("[getSharedIndexDomain] Identifier " + toUtf8(names[i]) +
                 " has different index domain than the first identifier");
        }
    }
    for (auto& handle : handles) handle->release();
}

void createColumnMapping(VelmoAPI& api, const std::vector<ColumnOptions>& options, std::vector<std::wstring>& commonDomain,
                         std::vector<ColumnMapping>& mappings, std::vector<int>& indexColumns,
                         std::vector<int>& valueColumns) {
    std::vector<std::wstring> names;
    names.reserve(options.size());
    for (const ColumnOptions& o : options) names.push_back(o.identifierName);
    getSharedIndexDomain(api, names, commonDomain);

    // An invalid identifier type found while the records are made waits for the domain check,
    // which comes first; that check needs the types, so it runs on the records (the same test as
    // indexColumns). A handle that could not be made is refused at once: without it the record has
    // no type, and the domain check would blame the table for a column it has.
    std::string deferred;
    mappings.clear();
    mappings.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        ColumnMapping& m = mappings[i];
        m.identifierName = names[i];
        m.handler = makeHandler(names[i]);
        if (m.handler->handle == 0)
            fail("[createColumnMapping] Could not create an engine handle for identifier '" + toUtf8(names[i]) + "'");
        m.elementValued = isElementValuedType(m.handler->identifierType);
        if (m.elementValued) {
            const std::wstring range = m.handler->rangeName();
            if (!range.empty()) {
                m.rangeHandler = makeHandler(range);
                if (m.rangeHandler->handle == 0)
                    fail("[createColumnMapping] Could not create an engine handle for the range set '" +
                         toUtf8(range) + "' of identifier '" + toUtf8(names[i]) + "'");
            }
        }
        m.calendar = m.handler->isCalendar() || m.handler->hasCalendarRange();
        m.identifierType = m.handler->identifierType;
        const ColumnOptions& record =
            *std::find_if(options.begin(), options.end(), [&](const ColumnOptions& o) { return o.identifierName == names[i]; });
        m.elementMode = record.extendType;
        m.columnName = record.columnName;
        if (!codesFor(m, m.handler->storage, m.columnTypeCode, m.transferType) && record.validationType != Skip &&
            deferred.empty())
            deferred = "[createColumnMapping] Invalid identifier type " + std::to_string(m.identifierType) +
                       " for identifier '" + toUtf8(names[i]) + "'";
    }

    indexColumns.clear();
    valueColumns.clear();
    for (const std::wstring& index : commonDomain) {
        const auto column = std::find_if(mappings.begin(), mappings.end(), [&](const ColumnMapping& m) {
            return m.identifierType == kIndexType && m.identifierName == index;
        });
        if (column == mappings.end())
            fail("[createColumnMapping] Domain index " + toUtf8(index) + " not present in table");
        indexColumns.push_back(static_cast<int>(column - mappings.begin()));
    }
    if (!deferred.empty()) fail(deferred);

    for (const ColumnMapping& m : mappings)
        if (m.identifierType == kIndexType &&
            std::find(commonDomain.begin(), commonDomain.end(), m.identifierName) == commonDomain.end())
            fail("[createColumnMapping] Index " + toUtf8(m.identifierName) +
                 " is not in the index domain of the identifiers");
    for (std::size_t i = 0; i < mappings.size(); ++i)
        if (mappings[i].identifierType != kIndexType) valueColumns.push_back(static_cast<int>(i));
}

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
    const std::size_t n = std::min(descriptors.size(), mappings.size());
    for (std::size_t i = 0; i < n; ++i) mappings[i].transferType = transferTypeOf(descriptors[i].typeCode);
}

std::string quoted(const std::wstring& name) { return "'" + lossyUtf8(name) + "'"; }

std::wstring messageName(const ColumnMapping& mapping) {
    ExchangeHandler& h = mapping.elementHandler();
    if (h.identifierType == kIndexType) {
        VelmoDeclarationDomain& domain = h.declarationDomain;
        if (domain.slicedDimension == 0) domain.init(static_cast<unsigned>(h.handle));
        if (domain.slicedDimension == 1) {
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
