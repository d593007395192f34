#pragma once
// Batched access to one engine identifier: reads its (tuple, value) rows many per engine call,
// collects writes and hands them over in batches, adds elements to sets, and translates between
// element numbers and names through caches. Engine statuses never throw here: failures show in
// the results and in lastErrorCode / lastErrorText, and the caller decides what they mean.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <tsl/robin_map.h>

#include "TransferBuffer.h"
#include "VelmoIdentifierBase.h"

namespace velmopy {

// Hash and equality that let a std::string-keyed map be searched with a std::string_view.
struct Utf8KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
struct Utf8KeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// Identifier types whose values are set elements: root sets, subsets and indices.
bool isSetType(int identifierType);

// Removes blanks, tabs, line ends, form feeds, vertical tabs and U+FEFF from both ends, keeps at
// most 255 characters and turns the remaining control characters into blanks.
void cleanElementName(std::wstring& name);

enum class ReadResult {
    Row,        // a row was delivered into the holder
    EndOfData,  // the identifier has no further rows
    Failed,     // the engine failed; lastErrorCode / lastErrorText say why
};

// ReadRows: most rows asked from the engine per read call; WriteRows: pending rows that make a
// full write batch. A text batch also ends at one megacharacter of text (a single longer text
// makes a batch of its own). Texts are read and written whole, whatever their length.
template <int ReadRows, int WriteRows>
class VelmoIOHandler : public VelmoIdentifierBase {
    static_assert(ReadRows > 0 && ReadRows <= TransferBuffer::kRows);
    static_assert(WriteRows > 0 && WriteRows <= TransferBuffer::kRows);

public:
    // Creates the identifier's handle (failures leave `handle` 0 and the handler unusable for
    // batches), reads its attributes and sizes the batches. When `pooled`, the transfer buffer is
    // taken from the pool at the first batch, not before: handlers that never batch (scalars,
    // sets only looked up) pin no block, and the pool stays as small as the batching handlers.
    // Throws VelmoPyException when the identifier has more index positions than a tuple holds.
    // The defaults are how every reader and writer of the binding is made.
    VelmoIOHandler(const TerminatedText& name, int requestedCapacity = 1024, bool pooled = true,
                   int extraHandleFlags = 0);
    // Hands pending rows to the engine, returns the transfer buffer, deletes the handles it made.
    ~VelmoIOHandler();
    VelmoIOHandler(const VelmoIOHandler&) = delete;
    VelmoIOHandler& operator=(const VelmoIOHandler&) = delete;

    const std::wstring& name();
    // The range set's name for an element parameter (type 31), otherwise empty (also for one
    // without a range). An engine failure raises the engine's error naming the identifier.
    std::wstring rangeName();
    // The identifier is a calendar set (types up to 2, or an index). Cached once answered; an
    // engine failure on the way raises the engine's error naming the identifier.
    bool isCalendar();
    // The identifier is an element parameter whose range set is a calendar. Cached and raising as
    // isCalendar.
    bool hasCalendarRange();
    // The set through which elements of a calendar found by the two tests convert to dates.
    int calendarHandle() const;

    // Next row into `holder` (tuple and value). A scalar gives exactly one row.
    ReadResult readNext(VelmoValueHolder& holder);
    // The rows fetched and not yet delivered, in place in the transfer block (fetching the next
    // batch when none are left): `count` rows of `tuples` (slicedDimension positions each) and
    // `values`, which then count as delivered. For identifiers with index positions whose values
    // are no texts; anything else is refused (Failed). Mixes with readNext.
    ReadResult readRows(const int*& tuples, const VelmoValueRecord*& values, int& count);
    // Without index positions the value is assigned at once. Otherwise the row is queued (an
    // integer 1 for a set queues tuple[0] as an element); with autoFlush a full batch is handed
    // over. False when the engine refused, or when the batch is already full and autoFlush is off:
    // a caller that flushes itself asks hasRoomFor first.
    bool write(const int* tuple, const VelmoValueRecord* value, bool autoFlush);
    // The same for a row of an identifier of texts whose text is given as UTF-8: widened once,
    // straight into the batch's texts that the engine is handed (a scalar's into its assignment).
    // False, and nothing queued, also for a text that is not UTF-8, holds a NUL or is longer than
    // the engine takes (lastErrorText says so).
    bool writeUtf8(const int* tuple, std::string_view text, bool autoFlush);
    // The pending batch takes a row without a flush first: it has a free row, and for a text of
    // `characters` (0 for any other value; a UTF-8 text's bytes bound its characters) room for it
    // (a text longer than a batch's room on its own fits an empty batch).
    bool hasRoomFor(std::size_t characters) const;
    // Hands pending elements, then pending values to the engine. True when the engine took them
    // (or nothing was pending). After a failed element call the values stay for the next flush.
    bool flush();
    // flush(), and when the engine refuses the batch (it takes a batch whole or not at all), the
    // batch again one row at a time, so that only the rows the engine refuses are dropped. False
    // when the engine refused anything.
    bool flushDroppingRefusedRows();
    // Rows the caller has laid out already (`count` tuples of slicedDimension positions, and
    // values that are no texts) handed to the engine in one call, after anything pending: no copy
    // into the transfer block. With dropRefusedRows, a refused call is made again row by row.
    // False when the engine refused anything (lastErrorCode / lastErrorText say why).
    bool assignRows(const int* tuples, const VelmoValueRecord* values, int count, bool dropRefusedRows);
    // The engine's last error into lastErrorCode / lastErrorText (empty text for 0, 124, 145). The
    // text is the engine's own, without the identifier's name: callers name the identifier once.
    // When the engine cannot give its error, lastErrorCode is 0 and lastErrorText says so.
    void fetchLastError();

    // The element's UTF-8 name, cached; empty for element 0 or when the identifier is no set, and
    // when the engine failed to give it (lastErrorCode / lastErrorText then say why). The
    // reference stays valid until the next call.
    const std::string& elementName(int element);
    // The element's UTF-8 name read into `into`, never cached: for a caller that keeps its own
    // codes per element. Empty for element 0 or when the identifier is no set. False when the
    // engine failed to give it (lastErrorCode / lastErrorText then say why).
    bool readElementName(int element, std::string& into);
    // The element called exactly `name`; when there is none, the element called by the cleaned
    // name (cleanElementName, in place), which unless lookupOnly is created when missing and
    // queued for addition to the set. 0 when there is none. A name that cleaning would cut (more
    // than 255 characters once trimmed) is never cut: 0, with nameTooLong set and lastErrorText
    // saying so, so that the caller can report the cell; it is not cached. A look-up or creation
    // the engine refuses for another reason than a missing element (its error unread included)
    // sets lookupFailed, lastErrorCode / lastErrorText saying why. `name` holds no NUL: the table
    // exchange refuses (or under "skip" drops) such a cell before it asks.
    int elementFromName(std::wstring& name, bool lookupOnly);
    // elementFromName(name, true) without the cache, for a caller that keeps its own per text.
    int lookUpElement(std::wstring& name);

    bool pooled;
    VelmoDeclarationDomain declarationDomain;
    int capacity;
    int maxReadBatch;
    int readBatch;
    int writeLimit;
    TransferBuffer* buffer = nullptr;
    int fetched = 0;
    int cursor = 0;
    int pendingElements = 0;
    int pendingValues = 0;
    int pendingTotal = 0;  // always pendingElements + pendingValues
    bool isString = false;
    std::wstring lastErrorText;
    int lastErrorCode = 0;
    bool nameTooLong = false;  // the last elementFromName or lookUpElement refused its name as too long
    bool lookupFailed = false;  // the engine refused the last elementFromName or lookUpElement (see there)
    bool lastErrorRead = false;  // the last fetchLastError had the engine's answer
    // Text storage only for an identifier of texts: the constructor gives it one.
    VelmoValueHolder record{velmoifc_2_21::Storage::Double, 1024, 0};
    tsl::robin_map<std::wstring, int, std::hash<std::wstring>, std::equal_to<std::wstring>,
                   std::allocator<std::pair<std::wstring, int>>, true>
        elementByName;
    tsl::robin_map<int, std::string> utf8NameByElement;

private:
    // Asks the engine whether `set` is a calendar (through its root domain's first free set when
    // `throughRootDomain`) and caches the answer in `calendar`.
    bool testCalendar(int set, bool throughRootDomain);
    // The range set's handle, asked of the engine once (0: the identifier has no range).
    int rangeSetHandle();
    std::size_t textCharacters(const VelmoValueRecord* value) const;
    // A value without index positions, assigned at once.
    bool assignAtOnce(const VelmoValueRecord* value);
    // write's steps: room for the row in the batch (handing the batch over first with autoFlush);
    // room at the end of the batch's texts for `characters` and a terminator; the next value row
    // with its tuple (its value the caller's to set); a queued row's text, put where textRoom said.
    bool makeRoom(std::size_t characters, bool autoFlush);
    wchar_t* textRoom(std::size_t characters);
    VelmoValueRecord& queueRow(const int* tuple);
    void queueText(const int* tuple, std::size_t characters);
    ReadResult endReading(bool failed);
    // Asks the engine for the next batch once the fetched rows are delivered; Row when rows wait.
    ReadResult fetchRows();
    void refuse(const wchar_t* reason);
    // The transfer buffer, taken from the pool on first use; false without one (not pooled, or
    // no handle).
    bool takeBuffer();

    // The look-ups behind elementFromName and lookUpElement, in their order. First the element
    // named exactly `name`, blanks, controls and length included: cleaning first would move the
    // value to another element, or to none. 0 when there is none, or when the engine refused
    // (lookupFailed set).
    int exactElement(const std::wstring& name, bool lookupOnly);
    // Then, for a name that cleaning would cut (more than 255 characters once trimmed): true,
    // nameTooLong set and lastErrorText saying so; such a name is never cut.
    bool refusedAsTooLong(const std::wstring& name);
    // Then the cleaned name (`name` cleaned in place) looked up, or unless lookupOnly found or
    // created (without queueing membership). 0 when none or refused (lookupFailed set).
    int elementFromCleanedName(std::wstring& name, bool lookupOnly);
    // After a refused look-up, the engine's error read: only its word that there is no such element
    // leaves no failure (and no error); anything else, an error that could not be read included,
    // sets lookupFailed and stays in lastErrorCode / lastErrorText.
    void readLookupFailure();
    // Each of `count` rows handed over alone, so that the engine refuses only the rows it cannot take.
    void assignRowByRow(int* tuples, VelmoValueRecord* values, int count);
    // The current row's text, whole, into `holder` through a second engine read; false when the
    // engine failed (lastErrorCode / lastErrorText say why).
    bool readTextAgain(VelmoValueHolder& holder, int length);

    bool readFailed = false;
    // Text read batches: a slot of textSlot characters per row (batchSlot for the batch being
    // delivered), growing up to slotLimit after longer texts were met.
    std::unique_ptr<wchar_t[]> readTexts;
    std::size_t readTextSize = 0;
    int textSlot = 0;
    int batchSlot = 0;
    int slotLimit = 0;
    // Text write batches: the pending rows' texts, terminated, one after another; writeTextUsed
    // of writeTextCapacity characters taken. Never filled before it is written.
    std::unique_ptr<wchar_t[]> writeTexts;
    std::size_t writeTextUsed = 0;
    std::size_t writeTextCapacity = 0;
    // The element name elementName read last: one buffer for all the names it reads.
    std::wstring nameText;
};

extern template class VelmoIOHandler<1024, 1024>;

// The reader and writer of the table, dict and value exchange.
using ExchangeHandler = VelmoIOHandler<1024, 1024>;

}  // namespace velmopy
