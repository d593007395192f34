#pragma once
// Table to engine: the element numbers of one column's cells (an index column, or the value column
// of an element-valued identifier) in the column's set, looked up or created as the column's mode
// says, with the caches that keep engine calls and hash probes out of the per-row path.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <arrow/type_fwd.h>
#include <tsl/robin_map.h>

#include "CellText.h"
#include "ColumnMapping.h"

namespace velmopy {

// Hands the writer's batch to the engine. A refusal raises "[copyDataframeToVelmo] Failed to
// assign values to identifier '<name>': <engine text>"; with reportFailures off ("skip") the
// writer hands the batch over again row by row instead, so that only the refused rows are dropped.
void flushBatch(ExchangeHandler& writer, bool reportFailures);

// Elements are resolved in two steps, so that a table that cannot be written changes nothing:
// while the table is read, names are only looked up, and a name its set does not hold yet (under
// "extend") gets a provisional number below 0; once every cell was read, createPending() adds
// those names to the set and finalElement() gives the real numbers.
class ElementResolver {
public:
    // `mapping` must outlive the resolver, and so must the table whose cells it is given: texts
    // are cached as views into the table's buffers. `reportFailures` off ("skip") drops cells whose
    // element the engine refuses to create instead of raising. The cells of an index column make
    // the rows' tuples: there two different texts that name one element only once cleaned are
    // refused (their rows would merge).
    enum class Cell { Index, Value };
    ElementResolver(ColumnMapping& mapping, bool reportFailures, Cell cells = Cell::Index);

    // The element number of the row's cell in the mapping's readable column (provisional for a
    // name still to be created); 0 when there is none. An index cell that cannot be read is
    // refused; a value cell that cannot be read (a null) carries no element.
    int getElementFromRow(int64_t row);

    // The element called `text` (a cell's UTF-8 text); 0 when there is none.
    int textElement(std::string_view text, int64_t row);
    // The element called by an integer cell's decimal text.
    int integerElement(int64_t value, int64_t row);
    // The calendar element of a time cell, by its instant in seconds.
    int dateElement(int64_t seconds, int64_t row);

    // The batch path: the elements of `count` cells of one chunk from `at` on, as getElementFromRow
    // gives them for index cells, found only among the cells seen before (the previous cell first,
    // then for texts the one that followed it last time). The number of cells done before the
    // first one that needs the per-row path: a cell not seen yet, or one that cannot be read. Never
    // refuses, and changes nothing but the hints of which cell comes next.
    template <class TextArray>
    int knownTextElements(const TextArray& chunk, int64_t at, int count, int* out);
    template <class IntegerArray>
    int knownIntegerElements(const IntegerArray& chunk, int64_t at, int count, int* out);
    // `divisor` turns the column's unit into seconds.
    int knownDateElements(const arrow::TimestampArray& chunk, int64_t at, int count, int64_t divisor, int* out);

    // Adds the names that got provisional numbers to the set, in the order they were met. A
    // refusal of the engine raises naming the name and the set, or with reportFailures off leaves
    // that name without element (finalElement gives 0).
    void createPending();
    // The element a number from the steps above stands for: itself, or the created element for a
    // provisional one.
    bool hasPending() const { return !pending_.empty(); }
    int finalElement(int element) const {
        return element >= 0 ? element : created_[static_cast<std::size_t>(-element - 1)];
    }

private:
    void prepare();
    const std::wstring& setName();
    int resolveName(std::string_view text, int64_t row, const char* kind);
    // Index texts: `element` (provisional ones included) named by `text` in `row`; refused when an
    // earlier, different text named it already.
    void guardMerge(int element, std::string_view text, int64_t row);
    // An index cell the column cannot read: "Error reading <kind> element from row <row> of column
    // '<name>': " and the column's reason, or `otherwise` when it has none.
    [[noreturn]] void refuseUnreadable(const char* kind, int64_t row, const char* otherwise) const;

    ColumnMapping& mapping_;
    bool reportFailures_;
    Cell cells_;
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
    // Elements by a number key (an integer cell, or a time in seconds), the previous cell's first.
    struct KeyedElements {
        tsl::robin_map<int64_t, int> byKey;
        int64_t lastKey = 0;
        int lastElement = 0;
        bool hasLast = false;
        // The key's element when it was met before, which becomes the previous cell's.
        bool find(int64_t key, int& element) {
            if (!hasLast || key != lastKey) {
                const auto known = byKey.find(key);
                if (known == byKey.end()) return false;
                remember(key, known->second);
            }
            element = lastElement;
            return true;
        }
        void remember(int64_t key, int element) {
            lastKey = key;
            lastElement = element;
            hasLast = true;
        }
    };
    tsl::robin_map<std::string_view, int, CellTextHash, CellTextEqual> seenTextByText_;  // to positions
    KeyedElements integers_;
    KeyedElements dates_;
    std::wstring scratch_;  // a cell's text, widened
    struct Pending {
        std::string_view text;  // a view into the table, or into pendingIntegers_
        const char* kind;
    };
    std::vector<Pending> pending_;  // names to create, provisional number -(k + 1) for entry k
    std::deque<std::string> pendingIntegers_;  // the decimal texts of integer cells to create (stable)
    std::vector<int> created_;  // the elements made for pending_, 0 for a refused one
    tsl::robin_map<std::wstring, int> newByCleanedName_;  // provisional numbers by cleaned name
    // Index texts: the first text (and row) that named each element.
    struct FirstNamed {
        std::string_view text;
        int64_t row;
    };
    tsl::robin_map<int, FirstNamed> namedBy_;
};

}  // namespace velmopy
