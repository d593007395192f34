#pragma once
// The common start of every table and dict exchange: per-column options, the common index domain
// of the identifiers taking part, and the mapping of each table column to its identifier, its
// buffered reader/writer and the way its cells are read and written.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ColumnTypes.h"
#include "Connection.h"
#include "EngineNumbers.h"
#include "ReadableColumn.h"
#include "TerminatedText.h"
#include "VelmoIOHandler.h"
#include "WritableColumn.h"

namespace velmopy {

// "extendType": what happens to an element name that its set does not hold.
enum class ElementMode { Extend, Filter, Error };
// "validationType": "skip" drops the rows the engine or a cell refuses; anything else reports them.
enum class ValidationMode { Skip, Report };

enum class TransferType : int32_t { None = 0, String = 1, Integer = 2, Bool = 3, Double = 4, DateTime = 5 };

// The three option values of one call.
struct ExchangeSettings {
    ElementMode extendType = ElementMode::Extend;
    ValidationMode validationType = ValidationMode::Report;
    bool update = false;
};

ElementMode elementModeOf(std::string_view extendType);  // case-sensitive; unknown texts are Extend
ValidationMode validationModeOf(std::string_view validationType);

struct ColumnOptions {
    TerminatedText identifierName;  // the "mapping" value for the column, else the column name
    std::wstring columnName;
    ExchangeSettings settings;
};

// The identifier name of column `column` (its position `k`): the "mapping" value `mapped` when
// there is one, else the column's name, checked for the engine. `operation` begins the refusal of
// a name holding a NUL, which names the column or the mapping.
TerminatedText columnIdentifier(const std::wstring& column, std::size_t k, const std::optional<std::wstring>& mapped,
                                const char* operation);

// One record per name; `identifierFor(name)` gives the mapped identifier name, or nothing when
// the mapping does not name the column. Every identifier name is checked before any is used.
template <class IdentifierFor>
std::vector<ColumnOptions> createColumnOptions(const std::vector<std::wstring>& names, const ExchangeSettings& settings,
                                               IdentifierFor identifierFor, const char* operation) {
    std::vector<ColumnOptions> out;
    out.reserve(names.size());
    for (std::size_t k = 0; k < names.size(); ++k)
        out.push_back({columnIdentifier(names[k], k, identifierFor(names[k]), operation), names[k], settings});
    return out;
}

struct ColumnMapping {
    std::wstring identifierName;
    int32_t identifierType = 0;
    std::shared_ptr<ExchangeHandler> handler;
    std::shared_ptr<ExchangeHandler> rangeHandler;
    std::wstring columnName;
    int32_t columnTypeCode = 0;
    std::shared_ptr<arrow4cxx::ReadableColumn> readableColumn;
    std::shared_ptr<arrow4cxx::WritableColumn> writableColumn;
    bool hasCurrentValue = false;
    bool elementValued = false;
    bool calendar = false;
    TransferType transferType = TransferType::None;
    int32_t cellTypeCode = 0;  // the table column's type code, when the table is read
    ExchangeSettings settings;
    // Another column of the call names elements through the same handler (element parameters of
    // one range set): names and numbers then go through that handler's caches, so that each costs
    // one engine call per handler. A column alone keeps only its own caches, which cost less.
    bool sharesElementHandler = false;

    // The reader that resolves this column's element names: the range set's, else its own.
    ExchangeHandler& elementHandler() const { return rangeHandler ? *rangeHandler : *handler; }
};

// The columns of one exchange: one mapping per column, the index columns in domain order and the
// value columns in table order.
struct ColumnLayout {
    std::vector<std::wstring> commonDomain;
    std::vector<ColumnMapping> mappings;
    std::vector<int> indexColumns;
    std::vector<int> valueColumns;
};

// The readers and writers of one call, one per identifier: an identifier named by several steps
// of the call gets one engine handle.
class ExchangeHandlers {
public:
    // The identifier's handler, made on first use. An engine refusal of the handle is raised as
    // the engine's error; a handle the engine did not give otherwise leaves the handler's handle 0.
    std::shared_ptr<ExchangeHandler> get(const TerminatedText& name);

private:
    std::vector<std::pair<std::wstring, std::shared_ptr<ExchangeHandler>>> made_;
};

// The index names shared by every identifier among `handlers` that is not a set or an index, in
// declaration order, or throws naming the identifier that differs. The set handles the engine
// hands out for the domains are counted and deleted through `connection`'s catalogue.
std::vector<std::wstring> getSharedIndexDomain(Connection& connection,
                                               const std::vector<std::shared_ptr<ExchangeHandler>>& handlers);

// The mapping of each column to its identifier. `commonDomain`, when given, is the shared index
// domain already computed for the same identifiers. `operation` names the caller in the engine's
// refusal of a handle, with the identifier it refused.
ColumnLayout createColumnMapping(Connection& connection, ExchangeHandlers& handlers,
                                 const std::vector<ColumnOptions>& options, const char* operation,
                                 const std::vector<std::wstring>* commonDomain = nullptr);

// The identifiers `names` with every index of their common domain that is not among them in front
// (in domain order), mapped to columns of the same names (through `identifierFor`, see
// createColumnOptions). `operation` names the caller in a refusal of the connection.
template <class IdentifierFor>
ColumnLayout mapIdentifiers(Connection& connection, ExchangeHandlers& handlers, std::vector<TerminatedText> names,
                            const ExchangeSettings& settings, IdentifierFor identifierFor, const char* operation);

void assignTransferTypes(const std::vector<arrow4cxx::ColumnDescriptor>& descriptors, std::vector<ColumnMapping>& mappings);
TransferType transferTypeOf(int32_t columnTypeCode);

// The engine's text of a handler's last failure, as refusals show it: "<text> (error <code>)".
std::string engineFailure(const ExchangeHandler& handler);

// An unsigned 64-bit cell from 2^63 up reads as a negative int64: such a cell is never taken
// wrapped. True for any other integer cell; false for it when !report (the cell is dropped), else
// VelmoPyException "[<operation>] <kind> <value> in row <row> of column '<column>' is past the
// largest signed 64-bit integer".
bool takesIntegerCell(const ColumnMapping& mapping, int64_t value, int64_t row, bool report, const char* operation,
                      const char* kind);
// A text cell's length as the column reader gave it (-1: more bytes than an int32_t counts) must be
// one the engine takes: a text is never cut to fit. True for any such cell; false for a longer one
// when !report (the cell is dropped), else VelmoPyException "[<operation>] <kind> in row <row> of
// column '<column>' is longer than the engine takes (2147483646 characters)".
bool takesTextCell(const ColumnMapping& mapping, int32_t length, int64_t row, bool report, const char* operation,
                   const char* kind);

// The set name shown in element messages: the range set's, an index's set, or the identifier's.
std::wstring messageName(const ColumnMapping& mapping);

// ---- Implementation ---------------------------------------------------------------------------

// The shared index domain of the identifiers `names`; the indices of it that are not among them are
// put in front of them, in domain order.
std::vector<std::wstring> domainWithIndices(Connection& connection, ExchangeHandlers& handlers,
                                            std::vector<TerminatedText>& names, const char* operation);

template <class IdentifierFor>
ColumnLayout mapIdentifiers(Connection& connection, ExchangeHandlers& handlers, std::vector<TerminatedText> names,
                            const ExchangeSettings& settings, IdentifierFor identifierFor, const char* operation) {
    const std::vector<std::wstring> domain = domainWithIndices(connection, handlers, names, operation);
    std::vector<std::wstring> columns;  // named as the identifiers
    for (const TerminatedText& name : names) columns.push_back(name.text());
    const std::vector<ColumnOptions> options = createColumnOptions(columns, settings, identifierFor, operation);
    // A column mapped to another identifier has that identifier's domain: computed anew.
    bool asNamed = true;
    for (const ColumnOptions& o : options) asNamed = asNamed && o.identifierName.text() == o.columnName;
    return createColumnMapping(connection, handlers, options, operation, asNamed ? &domain : nullptr);
}

}  // namespace velmopy
