#pragma once
// The common start of every table and dict exchange: per-column options, the common index domain
// of the identifiers taking part, and the mapping of each table column to its identifier, its
// buffered reader/writer and the way its cells are read and written.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tsl/robin_map.h>

#include "CellText.h"
#include "ColumnTypes.h"
#include "EngineNumbers.h"
#include "ReadableColumn.h"
#include "VelmoIOHandler.h"
#include "WritableColumn.h"

namespace velmopy {

class VelmoAPI;
class EngineCalls;
class ModelCatalogue;

using ExchangeHandler = VelmoIOHandler<1024, 1024>;

// "extendType": what happens to an element name that its set does not hold.
enum ElementMode : int { Extend = 0, Filter = 1, Error = 2 };
// "validationType".
enum ValidationMode : int { Skip = 0, Report = 1 };

enum class TransferType : int32_t { None = 0, String = 1, Integer = 2, Bool = 3, Double = 4, DateTime = 5 };

struct ColumnOptions {
    std::wstring identifierName;  // the "mapping" value for the column, else the column name
    std::wstring columnName;
    int extendType = Extend;
    int validationType = Report;
    bool update = false;
};

// The three option values every ColumnOptions record of a call carries.
struct ExchangeSettings {
    int extendType = Extend;
    int validationType = Report;
    bool update = false;
};

int elementModeOf(std::string_view extendType);  // case-sensitive; unknown texts are Extend
int validationModeOf(std::string_view validationType);

// One record per name; `identifierFor(name)` gives the mapped identifier name, or nothing when
// the mapping does not name the column.
template <class IdentifierFor>
void createColumnOptions(const std::vector<std::wstring>& names, const ExchangeSettings& settings,
                         IdentifierFor identifierFor, std::vector<ColumnOptions>& out) {
    out.clear();
    out.reserve(names.size());
    for (const std::wstring& name : names) {
        std::optional<std::wstring> identifier = identifierFor(name);
        out.push_back({identifier ? std::move(*identifier) : name, name, settings.extendType,
                       settings.validationType, settings.update});
    }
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
    int32_t elementMode = Extend;

    // The reader that resolves this column's element names: the range set's, else its own.
    ExchangeHandler& elementHandler() const { return rangeHandler ? *rangeHandler : *handler; }

    // Table to engine: the element number of the row's cell, 0 when there is none. `reportFailures`
    // off ("skip") drops cells whose element the engine refuses to create instead of raising.
    int getElementFromRow(int64_t row, bool reportFailures = true);
    // Table to engine: the row's cell into holder.value; non-zero when there is a value to write.
    int getValueFromRow(int64_t row, VelmoValueHolder& holder, int reportFailures);

    // Per-call caches of the cell readers; all empty until the first cell.
    struct ElementCache {
        bool ready = false;  // the fields below are set
        bool lookupOnly = false;
        bool reportMissing = false;
        bool readOnly = false;
        std::wstring setName;  // messageName, taken at the first message
        // Text cells seen, in order of first sight, each with the text that followed it last time:
        // a sorted table repeats its slow columns and cycles through its fast ones, so the cell
        // is nearly always the previous one or the one that came after it before.
        struct SeenText {
            std::string_view text;
            int element;
            int next;  // position in seenTexts, -1 for none yet
        };
        std::vector<SeenText> seenTexts;
        int lastText = -1;  // position in seenTexts of the previous cell
        int64_t lastInteger = 0;
        int lastIntegerElement = 0;
        bool hasLastInteger = false;
        int64_t lastSeconds = 0;
        int lastDateElement = 0;
        bool hasLastDate = false;
        tsl::robin_map<std::string_view, int, CellTextHash, CellTextEqual> seenTextByText;  // to positions
        tsl::robin_map<int64_t, int> elementByInteger;
        tsl::robin_map<int64_t, int> elementBySeconds;
        std::wstring scratch;  // a cell's text, widened
    } cache;
};

// Fills `commonDomain` with the index names shared by every identifier that is not a set or an
// index, in declaration order, or throws. Temporary handles are deleted on every path.
void getSharedIndexDomain(VelmoAPI& api, const std::vector<std::wstring>& names, std::vector<std::wstring>& commonDomain);
// The same over a connection's engine calls and catalogue.
void getSharedIndexDomain(EngineCalls& calls, ModelCatalogue& catalogue, const std::vector<std::wstring>& names,
                          std::vector<std::wstring>& commonDomain);

void createColumnMapping(VelmoAPI& api, const std::vector<ColumnOptions>& options, std::vector<std::wstring>& commonDomain,
                         std::vector<ColumnMapping>& mappings, std::vector<int>& indexColumns,
                         std::vector<int>& valueColumns);

void assignTransferTypes(const std::vector<arrow4cxx::ColumnDescriptor>& descriptors, std::vector<ColumnMapping>& mappings);
TransferType transferTypeOf(int32_t columnTypeCode);

// A name in single quotes, as messages show identifiers and columns; never throws on bad text.
std::string quoted(const std::wstring& name);

// The set name shown in element messages: the range set's, an index's set, or the identifier's.
std::wstring messageName(const ColumnMapping& mapping);

}  // namespace velmopy
