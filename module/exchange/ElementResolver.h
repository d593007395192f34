#pragma once
// Table to engine: the element numbers of one column's cells (an index column, or the value column
// of an element-valued identifier) in the column's set, looked up or created as the column's mode
// says, with the caches that keep engine calls and hash probes out of the per-row path.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

#include "CellText.h"
#include "ColumnMapping.h"

namespace velmopy {

// Hands the writer's batch to the engine. A refusal raises "[copyDataframeToVelmo] Failed to
// assign values to identifier '<name>': <engine text>"; with reportFailures off ("skip") the
// writer hands the batch over again row by row instead, so that only the refused rows are dropped.
void flushBatch(ExchangeHandler& writer, bool reportFailures);

// The engine's text of a handler's last failure, as refusals show it: "<text> (error <code>)".
std::string engineFailure(const ExchangeHandler& handler);

class ElementResolver {
public:
    // `mapping` must outlive the resolver, and so must the table whose cells it is given: texts
    // are cached as views into the table's buffers. `reportFailures` off ("skip") drops cells whose
    // element the engine refuses to create instead of raising.
    ElementResolver(ColumnMapping& mapping, bool reportFailures);

    // The element number of the row's cell in the mapping's readable column; 0 when there is none.
    int getElementFromRow(int64_t row);

    // The element called `text` (a cell's UTF-8 text); 0 when there is none.
    int textElement(std::string_view text, int64_t row);
    // The element called by an integer cell's decimal text.
    int integerElement(int64_t value, int64_t row);
    // The calendar element of a time cell, by its instant in seconds.
    int dateElement(int64_t seconds, int64_t row);

private:
    void prepare();
    const std::wstring& setName();
    int resolveName(std::string_view text, int64_t row, const char* kind);

    ColumnMapping& mapping_;
    bool reportFailures_;
    bool ready_ = false;  // the three fields below are set
    bool lookupOnly_ = false;
    bool reportMissing_ = false;
    bool readOnly_ = false;
    std::wstring setName_;  // messageName, taken at the first message
    // Text cells seen, in order of first sight, each with the text that followed it last time: a
    // sorted table repeats its slow columns and cycles through its fast ones, so the cell is nearly
    // always the previous one or the one that came after it before.
    struct SeenText {
        std::string_view text;
        int element;
        int next;  // position in seenTexts_, -1 for none yet
    };
    std::vector<SeenText> seenTexts_;
    int lastText_ = -1;  // position in seenTexts_ of the previous cell
    int64_t lastInteger_ = 0;
    int lastIntegerElement_ = 0;
    bool hasLastInteger_ = false;
    int64_t lastSeconds_ = 0;
    int lastDateElement_ = 0;
    bool hasLastDate_ = false;
    tsl::robin_map<std::string_view, int, CellTextHash, CellTextEqual> seenTextByText_;  // to positions
    tsl::robin_map<int64_t, int> elementByInteger_;
    tsl::robin_map<int64_t, int> elementBySeconds_;
    std::wstring scratch_;  // a cell's text, widened
};

}  // namespace velmopy
