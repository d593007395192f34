#include "VelmoIOHandler.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "EngineStatus.h"
#include "EngineText.h"
#include "TextConversions.h"
#include "Refusal.h"
#include "VelmoException.h"

namespace velmopy {

using namespace velmo_engine_codes;

namespace {

using velmoifc_2_21::Storage::Double;
using velmoifc_2_21::Storage::Integer;
using velmoifc_2_21::Storage::String;

// Engine error codes that only say that there is no (further) value.
bool isNoValueCode(int code) { return code == kNoValueCode || code == kNoFurtherValueCode; }

// Text reads take this many rows per call until the capacity would exceed a batch's text.
constexpr int kTextReadRows = 64;
constexpr int kLargeTextCapacity = 16384;
// Characters a text row is first read into; a batch that had longer texts makes the next
// batch's rows larger, so that the room read into follows the texts met, not the capacity.
constexpr int kFirstTextSlot = 256;

// The operations that use a reader raise its refusals again under their own names (Refusal.h).
constexpr const char* kOperation = kReaderPart.data();

bool isNameBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v' || c == 0xFEFF;
}

// Copies at most `limit` characters, stopping at a terminator, and terminates. Returns the count.
int copyText(wchar_t* target, const wchar_t* source, int limit) {
    int n = 0;
    if (source)
        for (; n < limit && source[n] != 0; ++n) target[n] = source[n];
    target[n] = 0;
    return n;
}

// The length `name` keeps once its blanks at both ends are trimmed.
std::size_t trimmedNameLength(const std::wstring& name) {
    std::size_t begin = 0, end = name.size();
    while (begin < end && isNameBlank(name[begin])) ++begin;
    while (end > begin && isNameBlank(name[end - 1])) --end;
    return end - begin;
}

// Cleaning would leave the name as it is.
bool isCleanName(const std::wstring& name) {
    if (name.empty() || isNameBlank(name.front()) || isNameBlank(name.back())) return false;
    return std::none_of(name.begin(), name.end(), [](wchar_t c) { return static_cast<std::uint32_t>(c) < 0x20; });
}

bool holdsIntegerOne(const VelmoValueRecord* value) {
    std::int64_t first;
    std::memcpy(&first, value, sizeof first);
    return first == 1;
}

}  // namespace

bool isSetType(int type) { return type == kRootSetType || type == kSubsetType || type == kIndexType; }

void cleanElementName(std::wstring& name) {
    std::size_t begin = 0, end = name.size();
    while (begin < end && isNameBlank(name[begin])) ++begin;
    while (end > begin && isNameBlank(name[end - 1])) --end;
    end = std::min(end, begin + static_cast<std::size_t>(kElementNameLength));
    name.erase(end).erase(0, begin);
    for (wchar_t& c : name)
        if (static_cast<std::uint32_t>(c) < 0x20) c = L' ';
}

template <int ReadRows, int WriteRows>
VelmoIOHandler<ReadRows, WriteRows>::VelmoIOHandler(const TerminatedText& name, int requestedCapacity,
                                                    bool pooledBuffer, int extraHandleFlags)
    : VelmoIdentifierBase(name.text()),
      pooled(pooledBuffer),
      capacity(VelmoValueHolder::clampCapacity(requestedCapacity)),
      maxReadBatch(ReadRows),
      readBatch(ReadRows),
      writeLimit(WriteRows) {
    // Sparse tables: probes stay short for the per-row lookups of the table exchange.
    elementByName.max_load_factor(0.5f);
    utf8NameByElement.max_load_factor(0.5f);
    createHandle(name, extraHandleFlags);
    const bool attributesRead = readAttributes();
    if (handle == 0) return;
    if (!attributesRead)
        velmopy::refuse(kOperation, "Failed to read the attributes of identifier ", quoted(identifierName), ": ",
                        attributeErrorText);
    // Values cross as the storage says: a text parameter stored as anything but texts, or a kind
    // the binding does not know, would have its values taken for what they are not.
    const bool knownStorage = storage == Double || storage == Integer || storage == String;
    if (!knownStorage || (identifierType == kStringParameterType && storage != String))
        velmopy::refuse(kOperation, "Identifier ", quoted(identifierName), " of type ", identifierType,
                        " has values of storage kind ", storage, ", which the binding cannot transfer");
    // Tuples, slicing and the batch tuples hold kMaxDimension positions per row.
    if (fullDimension > kMaxDimension || fullDimension < 0 || slicedDimension < 0 || slicedDimension > fullDimension)
        velmopy::refuse(kOperation, "Identifier ", quoted(identifierName), " has ", fullDimension,
                        " index positions; at most ", kMaxDimension, " are supported");
    isString = storage == String;
    if (isString) {
        // A read batch has a text slot per row, at most `slotLimit` characters each, all of them
        // within a batch's text; write batches keep their texts one after another instead.
        const int rows = TransferBuffer::kTextCharacters / capacity;
        maxReadBatch = readBatch = std::min(capacity > kLargeTextCapacity ? rows : kTextReadRows, ReadRows);
        slotLimit = std::max(capacity, kLargeTextCapacity);
        textSlot = std::min(capacity, kFirstTextSlot);
        record.setTextCapacity(capacity);
    }
    record.storage = storage;
    record.dimension = slicedDimension;
    // A reading that did not start at the first row would miss rows without a sign.
    if (slicedDimension != 0) {
        EngineInterface& engine = currentEngine(kOperation);
        if (engine.VelmoValueResetHandle(handle) != 1)
            refuseEngineFailure(engine, kOperation, [&] {
                return message("Failed to start reading identifier ", quoted(identifierName));
            });
    }
}

template <int ReadRows, int WriteRows>
bool VelmoIOHandler<ReadRows, WriteRows>::takeBuffer() {
    if (!buffer && pooled && handle != 0) buffer = transferBufferPool::acquire();
    return buffer != nullptr;
}

template <int ReadRows, int WriteRows>
VelmoIOHandler<ReadRows, WriteRows>::~VelmoIOHandler() {
    if (!buffer) return;
    try {
        if (!flush())
            std::cerr << "Error writing pending values of '" << lossyUtf8(identifierName) << "': "
                      << (lastErrorText.empty() ? "engine error " + std::to_string(lastErrorCode)
                                                : lossyUtf8(lastErrorText))
                      << std::endl;
    } catch (const std::exception& e) {
        try {
            std::cerr << "Error writing pending values of '" << lossyUtf8(identifierName) << "': " << e.what()
                      << std::endl;
        } catch (...) {
        }
    } catch (...) {
    }
    transferBufferPool::release(buffer);
    buffer = nullptr;
}

template <int ReadRows, int WriteRows>
const std::wstring& VelmoIOHandler<ReadRows, WriteRows>::name() {
    if (identifierName.empty() && handle != 0) {
        VelmoValueHolder holder(String, kHeldNameCapacity, 0);
        if (currentEngine(kOperation).VelmoAttributeName(handle, &holder.value.stringValue) != 0)
            identifierName = holder.heldText();
    }
    return identifierName;
}

template <int ReadRows, int WriteRows>
int VelmoIOHandler<ReadRows, WriteRows>::rangeSetHandle() {
    if (rangeSet != 0) return rangeSet;
    EngineInterface& engine = currentEngine(kOperation);
    if (engine.VelmoAttributeElementRange(handle, &rangeSet) != 1) {
        rangeSet = 0;  // whatever the engine left there is not ours to delete
        refuseEngineFailure(engine, kOperation,
                            [&] { return message("Failed to read the range set of identifier ", quoted(identifierName)); });
    }
    return rangeSet;
}

template <int ReadRows, int WriteRows>
std::wstring VelmoIOHandler<ReadRows, WriteRows>::rangeName() {
    if (identifierType != kElementParameterType) return {};
    const int range = rangeSetHandle();
    if (range == 0) return {};  // an element parameter without a range
    EngineInterface& engine = currentEngine(kOperation);
    VelmoValueHolder holder(String, kHeldNameCapacity, 0);
    holder.resetForRead();
    if (engine.VelmoAttributeName(range, &holder.value.stringValue) != 1)
        refuseEngineFailure(engine, kOperation, [&] {
            return message("Failed to read the name of the range set of identifier ", quoted(identifierName));
        });
    return holder.heldText();
}

template <int ReadRows, int WriteRows>
bool VelmoIOHandler<ReadRows, WriteRows>::isCalendar() {
    if (identifierType > kSubsetType && identifierType != kIndexType) return false;
    if (calendar >= 0) return calendar != 0;
    return testCalendar(handle, identifierType == kSubsetType || identifierType == kIndexType);
}

template <int ReadRows, int WriteRows>
bool VelmoIOHandler<ReadRows, WriteRows>::hasCalendarRange() {
    if (identifierType != kElementParameterType) return false;
    if (calendar >= 0) return calendar != 0;
    const int range = rangeSetHandle();
    if (range == 0) {
        calendar = 0;
        return false;
    }
    // The range set's attributes; the handle stays the handler's (rangeSet), not the temporary's.
    VelmoIdentifierBase rangeSetPart;
    rangeSetPart.handle = range;
    if (!rangeSetPart.readAttributes())
        velmopy::refuse(kOperation, "Failed to read the attributes of the range set of identifier ",
                        quoted(identifierName), ": ", rangeSetPart.attributeErrorText);
    return testCalendar(range, rangeSetPart.identifierType == kSubsetType);
}

template <int ReadRows, int WriteRows>
bool VelmoIOHandler<ReadRows, WriteRows>::testCalendar(int set, bool throughRootDomain) {
    EngineInterface& engine = currentEngine(kOperation);
    // The answer is cached only once every call that led to it succeeded: a failure is raised, and
    // the next test asks again.
    const auto refuseDomain = [&](const VelmoDomain& domain) {
        domain.refuseFailure(kOperation, message("Failed to read the calendar of identifier ", quoted(identifierName)));
    };
    if (throughRootDomain) {
        VelmoRootDomain probe;
        probe.init(static_cast<unsigned>(set));
        refuseDomain(probe);
        const bool isCalendarSet = engine.VelmoSetIsCalendar(probe.firstFreeSet()) != 0;
        // The calendar set of the date conversions is this domain's first free set.
        if (isCalendarSet) {
            rootDomain.init(static_cast<unsigned>(set));
            refuseDomain(rootDomain);
        }
        calendar = isCalendarSet;
    } else {
        calendar = engine.VelmoSetIsCalendar(set) != 0;
    }
    return calendar != 0;
}

template <int ReadRows, int WriteRows>
int VelmoIOHandler<ReadRows, WriteRows>::calendarHandle() const {
    const int set = rootDomain.firstFreeSet();
    return set != 0 ? set : handle;
}

template <int ReadRows, int WriteRows>
ReadResult VelmoIOHandler<ReadRows, WriteRows>::endReading(bool failed) {
    fetched = -1;
    readFailed = failed;
    return failed ? ReadResult::Failed : ReadResult::EndOfData;
}

template <int ReadRows, int WriteRows>
void VelmoIOHandler<ReadRows, WriteRows>::refuse(const wchar_t* reason) {
    lastErrorCode = 0;
    lastErrorText = reason;
}

template <int ReadRows, int WriteRows>
ReadResult VelmoIOHandler<ReadRows, WriteRows>::readNext(VelmoValueHolder& holder) {
    if (fetched < 0) return readFailed ? ReadResult::Failed : ReadResult::EndOfData;
    if (slicedDimension == 0) {
        // A scalar delivers exactly one row: its value, or the reset value when it has none. Only
        // "no value" means that; any other refusal ("no further value" too) is a failure.
        holder.resetForRead();
        fetched = -1;
        EngineInterface& engine = currentEngine(kOperation);
        int status = engine.VelmoValueRetrieve(handle, nullptr, &holder.value);
        if (status == 1 && holder.storage == String && holder.text && holder.value.stringValue.length > holder.capacity) {
            // Longer than the holder: read again with room for all of it.
            holder.reserveText(holder.value.stringValue.length);
            holder.value.stringValue = {holder.capacity, holder.text};
            status = engine.VelmoValueRetrieve(handle, nullptr, &holder.value);
        }
        if (status != 1) {
            fetchLastError();
            if (lastErrorCode != kNoValueCode) {
                if (lastErrorText.empty()) lastErrorText = L"no value to read";
                return endReading(true);
            }
        }
        return ReadResult::Row;
    }
    if (const ReadResult waiting = fetchRows(); waiting != ReadResult::Row) return waiting;
    const std::size_t positions = static_cast<std::size_t>(slicedDimension);
    std::copy_n(buffer->tuples + static_cast<std::size_t>(cursor) * positions, positions, holder.tuple);
    const VelmoValueRecord& row = buffer->values[cursor];
    if (isString) {
        if (!holder.text) {
            holder.value.stringValue = {0, nullptr};
        } else if (row.stringValue.length > batchSlot) {
            // The row arrived cut: the whole text, read again into the holder.
            if (!readTextAgain(holder, row.stringValue.length)) return endReading(true);
        } else {
            // `length` counts the terminator; the holder grows only for a text it cannot hold.
            const int needed = std::max(row.stringValue.length, 1);
            if (needed > holder.capacity) holder.reserveText(needed);
            copyText(holder.text, row.stringValue.text, needed - 1);
            holder.value.stringValue = {row.stringValue.length, holder.text};
        }
    } else {
        holder.value = row;
    }
    ++cursor;
    return ReadResult::Row;
}

template <int ReadRows, int WriteRows>
bool VelmoIOHandler<ReadRows, WriteRows>::readTextAgain(VelmoValueHolder& holder, int length) {
    EngineInterface& engine = currentEngine(kOperation);
    const EngineText whole =
        readEngineText(holder.textBuffer, length, true, [&](velmoifc_2_21::VelmoStringRecord* text) {
            VelmoValueRecord value{};
            value.stringValue = *text;
            const int status = engine.VelmoValueRetrieve(handle, holder.tuple, &value);
            *text = value.stringValue;
            return status;
        });
    holder.reserveText(static_cast<int>(holder.textBuffer.size()));  // re-points after a growth
    if (whole.status != 1) {
        fetchLastError();
        if (lastErrorText.empty()) lastErrorText = L"the text of a row could not be read again";
        return false;
    }
    const std::size_t n = std::min(whole.text.size(), holder.textBuffer.size() - 1);
    holder.text[n] = 0;
    holder.value.stringValue = {static_cast<int>(n) + 1, holder.text};
    // The next batches give their rows room for texts this long.
    if (length > textSlot) textSlot = std::min(std::max(length, 2 * textSlot), slotLimit);
    return true;
}

template <int ReadRows, int WriteRows>
ReadResult VelmoIOHandler<ReadRows, WriteRows>::readRows(const int*& tuples, const VelmoValueRecord*& values,
                                                       int& count) {
    count = 0;
    if (fetched < 0) return readFailed ? ReadResult::Failed : ReadResult::EndOfData;
    if (slicedDimension == 0 || isString) {
        refuse(L"rows are read in place only for identifiers with index positions and without texts");
        return endReading(true);
    }
    if (const ReadResult waiting = fetchRows(); waiting != ReadResult::Row) return waiting;
    tuples = buffer->tuples + static_cast<std::size_t>(cursor) * static_cast<std::size_t>(slicedDimension);
    values = buffer->values + cursor;
    count = fetched - cursor;
    cursor = fetched;
    return ReadResult::Row;
}

template <int ReadRows, int WriteRows>
ReadResult VelmoIOHandler<ReadRows, WriteRows>::fetchRows() {
    if (!takeBuffer()) {
        refuse(L"no transfer buffer for reading");
        return endReading(true);
    }
    if (cursor == fetched) {
        const int asked = readBatch;
        readBatch = std::min(2 * readBatch, maxReadBatch);
        cursor = 0;
        if (isString) {
            const std::size_t needed = static_cast<std::size_t>(asked) * static_cast<std::size_t>(textSlot);
            if (needed > readTextSize) {
                // Never touched before the engine writes: only the pages that receive text count.
                readTexts = std::make_unique_for_overwrite<wchar_t[]>(needed);
                readTextSize = needed;
            }
            batchSlot = textSlot;
            for (int i = 0; i < asked; ++i)
                buffer->values[i].stringValue = {textSlot, readTexts.get() + static_cast<std::size_t>(i) * textSlot};
        } else if (storage == Integer) {
            std::memset(buffer->values, 0, sizeof(VelmoValueRecord) * static_cast<std::size_t>(asked));
        }
        fetched = asked;
        const int status =
            currentEngine(kOperation).VelmoValueNextMulti(handle, &fetched, buffer->tuples, buffer->values);
        if (status != 1) {
            fetchLastError();
            return endReading(!isNoValueCode(lastErrorCode));
        }
        if (fetched <= 0) {
            lastErrorCode = 0;
            lastErrorText.clear();
            return endReading(false);
        }
        fetched = std::min(fetched, asked);
    }
    return ReadResult::Row;
}

template <int ReadRows, int WriteRows>
bool VelmoIOHandler<ReadRows, WriteRows>::write(const int* tuple, const VelmoValueRecord* value, bool autoFlush) {
    if (slicedDimension == 0) return assignAtOnce(value);
    const std::size_t characters = textCharacters(value);
    if (!makeRoom(characters, autoFlush)) return false;
    if (isSetType(identifierType) && holdsIntegerOne(value)) {
        buffer->elements[pendingElements++] = tuple[0];
        ++pendingTotal;
    } else if (isString) {
        wchar_t* text = textRoom(characters);
        if (characters != 0) std::copy_n(value->stringValue.text, characters, text);
        queueText(tuple, characters);
    } else {
        queueRow(tuple) = *value;
    }
    return !autoFlush || pendingTotal < writeLimit || flush();
}

template <int ReadRows, int WriteRows>
bool VelmoIOHandler<ReadRows, WriteRows>::writeUtf8(const int* tuple, std::string_view text, bool autoFlush) {
    const auto refuseText = [this] {
        refuse(L"the text is not UTF-8, holds a NUL character or is longer than the engine takes");
        return false;
    };
    if (text.size() > static_cast<std::size_t>(kLongestEngineText)) return refuseText();
    if (slicedDimension != 0 && !makeRoom(text.size(), autoFlush)) return false;
    // A UTF-8 text has no more characters than bytes: room for the bytes holds it widened.
    wchar_t* wide = textRoom(text.size());
    std::size_t characters = 0;
    if (!widenUtf8(text, wide, characters)) return refuseText();
    if (slicedDimension == 0) {
        wide[characters] = 0;
        VelmoValueRecord value{};
        value.stringValue = {static_cast<int>(characters), wide};
        return assignAtOnce(&value);
    }
    queueText(tuple, characters);
    return !autoFlush || pendingTotal < writeLimit || flush();
}

template <int ReadRows, int WriteRows>
bool VelmoIOHandler<ReadRows, WriteRows>::assignAtOnce(const VelmoValueRecord* value) {
    auto* assigned = const_cast<VelmoValueRecord*>(value);  // the engine reads it only
    const int status = currentEngine(kOperation).VelmoValueAssign(handle, nullptr, assigned);
    if (status != 1) fetchLastError();
    return status == 1;
}

template <int ReadRows, int WriteRows>
bool VelmoIOHandler<ReadRows, WriteRows>::makeRoom(std::size_t characters, bool autoFlush) {
    if (!takeBuffer()) {
        refuse(L"no transfer buffer for writing");
        return false;
    }
    if (hasRoomFor(characters)) return true;
    if (autoFlush) {
        flush();
        if (!hasRoomFor(characters)) flush();  // values kept back by a failed element call
    }
    if (hasRoomFor(characters)) return true;
    refuse(L"the write batch is full");
    return false;
}

template <int ReadRows, int WriteRows>
wchar_t* VelmoIOHandler<ReadRows, WriteRows>::textRoom(std::size_t characters) {
    // The texts of a batch handed over stay until the next batch starts: a refused batch is handed
    // over again row by row from them.
    if (pendingValues == 0) writeTextUsed = 0;
    const std::size_t needed = writeTextUsed + characters + 1;
    if (needed > writeTextCapacity) {
        // Doubling within a batch's room; a text longer than that is alone in its batch and gets
        // exactly its size, so that it costs one wide copy however long it is.
        constexpr auto room = static_cast<std::size_t>(TransferBuffer::kTextCharacters);
        const std::size_t size = needed > room ? needed : std::min(std::max(needed, 2 * writeTextCapacity), room);
        if (writeTextUsed == 0) writeTexts.reset();  // nothing to keep: not held beside the new storage
        auto grown = std::make_unique_for_overwrite<wchar_t[]>(size);
        std::copy_n(writeTexts.get(), writeTextUsed, grown.get());
        writeTexts = std::move(grown);
        writeTextCapacity = size;
    }
    return writeTexts.get() + writeTextUsed;
}

template <int ReadRows, int WriteRows>
VelmoValueRecord& VelmoIOHandler<ReadRows, WriteRows>::queueRow(const int* tuple) {
    const std::size_t row = static_cast<std::size_t>(pendingValues);
    const std::size_t positions = static_cast<std::size_t>(slicedDimension);
    std::copy_n(tuple, positions, buffer->tuples + row * positions);
    ++pendingValues;
    ++pendingTotal;
    return buffer->values[row];
}

template <int ReadRows, int WriteRows>
void VelmoIOHandler<ReadRows, WriteRows>::queueText(const int* tuple, std::size_t characters) {
    writeTexts[writeTextUsed + characters] = 0;
    writeTextUsed += characters + 1;
    // The text pointers are set when the batch is handed over, as the storage may move while it grows.
    queueRow(tuple).stringValue = {static_cast<int>(characters), nullptr};
}

template <int ReadRows, int WriteRows>
std::size_t VelmoIOHandler<ReadRows, WriteRows>::textCharacters(const VelmoValueRecord* value) const {
    // The characters of a text row, up to its length or its terminator.
    if (!isString || !value->stringValue.text || value->stringValue.length <= 0) return 0;
    const wchar_t* text = value->stringValue.text;
    return static_cast<std::size_t>(std::find(text, text + value->stringValue.length, L'\0') - text);
}

template <int ReadRows, int WriteRows>
bool VelmoIOHandler<ReadRows, WriteRows>::hasRoomFor(std::size_t characters) const {
    // The batch never grows past writeLimit rows (the block holds no more), nor past a batch's
    // text, unless a single text is longer on its own.
    return pendingTotal < writeLimit &&
           (characters == 0 || pendingValues == 0 ||
            writeTextUsed + characters + 1 <= static_cast<std::size_t>(TransferBuffer::kTextCharacters));
}

template <int ReadRows, int WriteRows>
bool VelmoIOHandler<ReadRows, WriteRows>::flush() {
    if (pendingElements != 0) {
        const int status =
            currentEngine(kOperation).VelmoSetAddElementRecursiveMulti(handle, pendingElements, buffer->elements);
        pendingElements = 0;
        pendingTotal = pendingValues;
        if (status != 1) {
            fetchLastError();
            return false;
        }
    }
    if (pendingValues == 0) {
        pendingTotal = 0;
        return true;
    }
    if (isString) {
        const wchar_t* text = writeTexts.get();
        for (int row = 0; row < pendingValues; ++row) {
            VelmoStringRecord& record = buffer->values[row].stringValue;
            record.text = const_cast<wchar_t*>(text);
            text += record.length + 1;
        }
    }
    const int status =
        currentEngine(kOperation).VelmoValueAssignMulti(handle, pendingValues, buffer->tuples, buffer->values);
    pendingValues = pendingTotal = 0;
    if (status != 1) {
        fetchLastError();
        return false;
    }
    return true;
}

template <int ReadRows, int WriteRows>
bool VelmoIOHandler<ReadRows, WriteRows>::flushDroppingRefusedRows() {
    const int elements = pendingElements;
    const int values = pendingValues;
    if (flush()) return true;
    EngineInterface& engine = currentEngine(kOperation);
    // A refused element call keeps the values back for the next flush.
    if (elements > 0 && pendingValues == values) {
        for (int k = 0; k < elements; ++k) engine.VelmoSetAddElementRecursiveMulti(handle, 1, &buffer->elements[k]);
        flushDroppingRefusedRows();
        return false;
    }
    assignRowByRow(buffer->tuples, buffer->values, values);
    return false;
}

template <int ReadRows, int WriteRows>
void VelmoIOHandler<ReadRows, WriteRows>::assignRowByRow(int* tuples, VelmoValueRecord* values, int count) {
    EngineInterface& engine = currentEngine(kOperation);
    const std::size_t positions = static_cast<std::size_t>(slicedDimension);
    for (int k = 0; k < count; ++k)
        engine.VelmoValueAssignMulti(handle, 1, tuples + static_cast<std::size_t>(k) * positions, values + k);
}

template <int ReadRows, int WriteRows>
bool VelmoIOHandler<ReadRows, WriteRows>::assignRows(const int* tuples, const VelmoValueRecord* values, int count,
                                                     bool dropRefusedRows) {
    if (pendingTotal != 0) {
        const bool taken = dropRefusedRows ? flushDroppingRefusedRows() : flush();
        if (!taken && !dropRefusedRows) return false;
    }
    if (count <= 0) return true;
    // The engine reads the rows only; its signature takes them writable.
    int* rows = const_cast<int*>(tuples);
    auto* cells = const_cast<VelmoValueRecord*>(values);
    if (currentEngine(kOperation).VelmoValueAssignMulti(handle, count, rows, cells) == 1) return true;
    fetchLastError();
    if (dropRefusedRows) assignRowByRow(rows, cells, count);
    return false;
}

template <int ReadRows, int WriteRows>
void VelmoIOHandler<ReadRows, WriteRows>::fetchLastError() {
    lastErrorCode = 0;
    lastErrorText.clear();
    EngineError error = readLastError(currentEngine(kOperation), kHandlerErrorCapacity);
    lastErrorRead = error.status == 1;
    // An error that could not be read has no code to go by: 0 would pass for no failure, or for
    // a missing element. The text says what happened.
    if (!lastErrorRead) {
        lastErrorText = kUnreadErrorText;
        return;
    }
    lastErrorCode = error.code;
    if (lastErrorCode == 0 || isNoValueCode(lastErrorCode)) return;
    lastErrorText = std::move(error.text);
}

template <int ReadRows, int WriteRows>
const std::string& VelmoIOHandler<ReadRows, WriteRows>::elementName(int element) {
    static const std::string none;
    if (element == 0 || !isSetType(identifierType)) return none;
    std::string& entry = utf8NameByElement[element];
    if (entry.empty() && !readElementName(element, entry)) return none;
    return entry;
}

template <int ReadRows, int WriteRows>
bool VelmoIOHandler<ReadRows, WriteRows>::readElementName(int element, std::string& into) {
    into.clear();
    if (element == 0 || !isSetType(identifierType)) return true;
    lastErrorCode = 0;
    lastErrorText.clear();
    if (declarationDomain.slicedDimension == 0) {
        declarationDomain.init(static_cast<unsigned>(handle));
        if (declarationDomain.failed) {
            lastErrorCode = declarationDomain.failure.code;
            lastErrorText = declarationDomain.failure.text;
            return false;
        }
    }
    // Read into the handler's own buffer and encoded straight into the caller's string: no
    // allocation per name beyond the string's own.
    const EngineText read = elementNameAt(declarationDomain, 0, static_cast<unsigned>(element), nameText);
    if (read.status != 1) {
        fetchLastError();
        return false;
    }
    if (!tryToUtf8(read.text, into)) {
        into.clear();  // no part of a name is kept: the next call asks again
        into = toUtf8(read.text);  // reports and throws
    }
    return true;
}

template <int ReadRows, int WriteRows>
int VelmoIOHandler<ReadRows, WriteRows>::elementFromName(std::wstring& name, bool lookupOnly) {
    nameTooLong = false;
    lookupFailed = false;
    if (!isSetType(identifierType) || name.empty()) return 0;
    if (const auto known = elementByName.find(name); known != elementByName.end() && known->second != 0)
        return known->second;
    // Cached once the answer is one to keep: a failure or a name refused as too long leaves no entry.
    int element = exactElement(name, lookupOnly);
    if (element != 0) {
        elementByName.insert_or_assign(name, element);
    } else {
        if (lookupFailed || refusedAsTooLong(name)) return 0;
        // Cached under the text exactly as given, so that the same untrimmed text is found next
        // time: `name` is cleaned in place.
        std::wstring given = name;
        element = elementFromCleanedName(name, lookupOnly);
        if (lookupFailed) return 0;
        elementByName.insert_or_assign(std::move(given), element);
    }
    if (element == 0 || lookupOnly) return element;
    // Membership: the element's tuple with the value 1, queued (or assigned) like any value.
    record.tuple[0] = element;
    if (record.storage == velmoifc_2_21::Storage::Double) {
        record.value.doubleValue = 1.0;
    } else {
        const std::int64_t one = 1;
        std::memcpy(&record.value, &one, sizeof one);
        record.storage = Integer;
    }
    VelmoValueRecord* converted = record.convert(static_cast<unsigned>(storage));
    if (slicedDimension != 0) {
        write(record.tuple, converted, true);
    } else if (currentEngine(kOperation).VelmoValueAssign(handle, nullptr, converted) != 1) {
        fetchLastError();
    }
    return element;
}

template <int ReadRows, int WriteRows>
int VelmoIOHandler<ReadRows, WriteRows>::lookUpElement(std::wstring& name) {
    nameTooLong = false;
    lookupFailed = false;
    if (!isSetType(identifierType) || name.empty()) return 0;
    const int element = exactElement(name, true);
    if (element != 0 || lookupFailed || refusedAsTooLong(name)) return element;
    return elementFromCleanedName(name, true);
}

template <int ReadRows, int WriteRows>
int VelmoIOHandler<ReadRows, WriteRows>::exactElement(const std::wstring& name, bool lookupOnly) {
    EngineInterface& engine = currentEngine(kOperation);
    int element = 0;
    // A writer asks the set's root (mode 0: look up only), so that an element it finds there still
    // gets its membership queued.
    int secondResult = 0;
    const int status = lookupOnly ? engine.VelmoSetNameToElement(handle, name.c_str(), &element)
                                  : engine.VelmoSetElementNumber(handle, name.c_str(), 0, &element, &secondResult);
    if (status == 1) return element;
    readLookupFailure();
    return 0;
}

template <int ReadRows, int WriteRows>
bool VelmoIOHandler<ReadRows, WriteRows>::refusedAsTooLong(const std::wstring& name) {
    // Cleaning would cut it, and the cut name is another element's or a new one's.
    if (trimmedNameLength(name) <= static_cast<std::size_t>(kElementNameLength)) return false;
    lastErrorCode = 0;
    lastErrorText = L"the name is longer than " + std::to_wstring(kElementNameLength) + L" characters";
    nameTooLong = true;
    return true;
}

template <int ReadRows, int WriteRows>
int VelmoIOHandler<ReadRows, WriteRows>::elementFromCleanedName(std::wstring& name, bool lookupOnly) {
    const bool alreadyClean = isCleanName(name);
    cleanElementName(name);
    EngineInterface& engine = currentEngine(kOperation);
    int element = 0;
    if (lookupOnly) {
        // Looked up exactly already when cleaning changed nothing.
        if (alreadyClean) return 0;
        if (engine.VelmoSetNameToElement(handle, name.c_str(), &element) == 1) return element;
        readLookupFailure();
        return 0;
    }
    int secondResult = 0;
    if (engine.VelmoSetElementNumber(handle, name.c_str(), 1, &element, &secondResult) != 1) {
        fetchLastError();
        lookupFailed = true;
        return 0;
    }
    return element;
}

template <int ReadRows, int WriteRows>
void VelmoIOHandler<ReadRows, WriteRows>::readLookupFailure() {
    fetchLastError();
    // Only the engine's own word says that the element is missing; a filtering caller would
    // otherwise drop the rows of an element that exists.
    if (!lastErrorRead || lastErrorCode != kUnknownElementCode) {
        lookupFailed = true;
        return;
    }
    lastErrorCode = 0;
    lastErrorText.clear();
}

template class VelmoIOHandler<1024, 1024>;

}  // namespace velmopy
