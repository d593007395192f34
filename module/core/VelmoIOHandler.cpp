#include "VelmoIOHandler.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>

#include "EngineText.h"
#include "TextConversions.h"
#include "VelmoException.h"

namespace velmopy {

using namespace velmo_engine_codes;

namespace {

using velmoifc_2_21::Storage::Integer;
using velmoifc_2_21::Storage::String;

// Engine error codes that only say that there is no (further) value.
bool isNoValueCode(int code) { return code == kNoValueCode || code == kNoFurtherValueCode; }

// Text reads take this many rows per call until the capacity would exceed the text storage.
constexpr int kTextReadRows = 64;
constexpr int kLargeTextCapacity = 16384;

constexpr const char* kOperation = "VelmoIOHandler";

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
VelmoIOHandler<ReadRows, WriteRows>::VelmoIOHandler(std::wstring name, int requestedCapacity, bool pooledBuffer,
                                                    int extraHandleFlags)
    : VelmoIdentifierBase(std::move(name)),
      pooled(pooledBuffer),
      capacity(VelmoValueHolder::clampCapacity(requestedCapacity)),
      maxReadBatch(ReadRows),
      readBatch(ReadRows),
      writeLimit(WriteRows) {
    // Sparse tables: probes stay short for the per-row lookups of the table exchange.
    elementByName.max_load_factor(0.5f);
    elementByUtf8Name.max_load_factor(0.5f);
    utf8NameByElement.max_load_factor(0.5f);
    createHandle(extraHandleFlags);
    readAttributes();
    if (handle == 0) return;
    // Tuples, slicing and the batch tuples hold kMaxDimension positions per row.
    if (fullDimension > kMaxDimension || fullDimension < 0 || slicedDimension < 0 || slicedDimension > fullDimension)
        throw VelmoPyException(kBindingErrorCode, "[VelmoIOHandler] Identifier '" + lossyUtf8(identifierName) +
                                                      "' has " + std::to_string(fullDimension) +
                                                      " index positions; at most " + std::to_string(kMaxDimension) +
                                                      " are supported");
    isString = storage == String;
    if (isString) {
        // Every row of a batch has a fixed text slot of `capacity` characters in the block.
        writeLimit = std::min(VelmoValueHolder::kMaxCapacity / capacity, WriteRows);
        maxReadBatch = readBatch = std::min(capacity > kLargeTextCapacity ? writeLimit : kTextReadRows, ReadRows);
        record.setTextCapacity(capacity);
    }
    record.storage = storage;
    record.dimension = slicedDimension;
    if (slicedDimension != 0) currentEngine(kOperation).VelmoValueResetHandle(handle);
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
std::wstring VelmoIOHandler<ReadRows, WriteRows>::rangeName() {
    if (identifierType != kElementParameterType) return {};
    EngineInterface& engine = currentEngine(kOperation);
    if (rangeSet == 0) engine.VelmoAttributeElementRange(handle, &rangeSet);
    VelmoValueHolder holder(String, kHeldNameCapacity, 0);
    holder.resetForRead();
    engine.VelmoAttributeName(rangeSet, &holder.value.stringValue);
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
    if (rangeSet == 0) currentEngine(kOperation).VelmoAttributeElementRange(handle, &rangeSet);
    // The range set's attributes; the handle stays the handler's (rangeSet), not the temporary's.
    VelmoIdentifierBase range;
    range.handle = rangeSet;
    if (rangeSet != 0) range.readAttributes();
    return testCalendar(rangeSet, rangeSet != 0 && range.identifierType == kSubsetType);
}

template <int ReadRows, int WriteRows>
bool VelmoIOHandler<ReadRows, WriteRows>::testCalendar(int set, bool throughRootDomain) {
    EngineInterface& engine = currentEngine(kOperation);
    if (throughRootDomain) {
        VelmoRootDomain probe;
        probe.init(static_cast<unsigned>(set));
        calendar = engine.VelmoSetIsCalendar(probe.firstFreeSet()) != 0;
        // The calendar set of the date conversions is this domain's first free set.
        if (calendar) rootDomain.init(static_cast<unsigned>(set));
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
    lastErrorText = name() + L": " + reason;
}

template <int ReadRows, int WriteRows>
ReadResult VelmoIOHandler<ReadRows, WriteRows>::readNext(VelmoValueHolder& holder) {
    if (fetched < 0) return readFailed ? ReadResult::Failed : ReadResult::EndOfData;
    if (slicedDimension == 0) {
        // A scalar delivers exactly one row: its value, or the reset value when it has none. Only
        // "no value" means that; any other refusal ("no further value" too) is a failure.
        holder.resetForRead();
        fetched = -1;
        if (currentEngine(kOperation).VelmoValueRetrieve(handle, nullptr, &holder.value) != 1) {
            fetchLastError();
            if (lastErrorCode != kNoValueCode) {
                if (lastErrorText.empty())
                    lastErrorText = name() + L": no value to read (error " + std::to_wstring(lastErrorCode) + L")";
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
        // Never more than either text storage holds; longer texts arrive cut, with length = limit.
        const int limit = holder.text ? std::min(capacity, holder.capacity) : 0;
        if (limit > 0) copyText(holder.text, row.stringValue.text, limit - 1);
        holder.value.stringValue.text = holder.text;
        holder.value.stringValue.length = std::min(row.stringValue.length, limit);
    } else {
        holder.value = row;
    }
    ++cursor;
    return ReadResult::Row;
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
            for (int i = 0; i < asked; ++i)
                buffer->values[i].stringValue = {capacity, buffer->texts + static_cast<std::size_t>(i) * capacity};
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
    if (slicedDimension == 0) {
        const int status =
            currentEngine(kOperation).VelmoValueAssign(handle, nullptr, const_cast<VelmoValueRecord*>(value));
        if (status != 1) fetchLastError();
        return status == 1;
    }
    if (!takeBuffer()) {
        refuse(L"no transfer buffer for writing");
        return false;
    }
    // The batch never grows past writeLimit rows: the block holds no more.
    if (pendingTotal >= writeLimit) {
        if (autoFlush) {
            flush();
            if (pendingTotal >= writeLimit) flush();  // values kept back by a failed element call
        }
        if (pendingTotal >= writeLimit) {
            refuse(L"the write batch is full");
            return false;
        }
    }
    if (isSetType(identifierType) && holdsIntegerOne(value)) {
        buffer->elements[pendingElements++] = tuple[0];
    } else {
        const std::size_t row = static_cast<std::size_t>(pendingValues);
        const std::size_t positions = static_cast<std::size_t>(slicedDimension);
        std::copy_n(tuple, positions, buffer->tuples + row * positions);
        VelmoValueRecord& target = buffer->values[row];
        if (isString) {
            // The row is complete once written: a batch needs no clearing beforehand. Its length
            // counts the characters the slot holds, as for any text sent to the engine: a text cut
            // to capacity - 1 characters must not claim the terminator as one more.
            wchar_t* slot = buffer->texts + row * static_cast<std::size_t>(capacity);
            const int limit = std::clamp(value->stringValue.length, 0, capacity - 1);
            target.stringValue = {copyText(slot, value->stringValue.text, limit), slot};
        } else {
            target = *value;
        }
        ++pendingValues;
    }
    ++pendingTotal;
    if (!autoFlush || pendingTotal < writeLimit) return true;
    return flush();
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
    const std::size_t positions = static_cast<std::size_t>(slicedDimension);
    for (int k = 0; k < values; ++k)
        engine.VelmoValueAssignMulti(handle, 1, buffer->tuples + static_cast<std::size_t>(k) * positions,
                                     buffer->values + k);
    return false;
}

template <int ReadRows, int WriteRows>
void VelmoIOHandler<ReadRows, WriteRows>::fetchLastError() {
    lastErrorCode = 0;
    lastErrorText.clear();
    const EngineError error = readLastError(currentEngine(kOperation), kHandlerErrorCapacity);
    lastErrorCode = error.code;
    if (lastErrorCode == 0 || isNoValueCode(lastErrorCode)) return;
    lastErrorText = name() + L": " + error.text + L" (error " + std::to_wstring(lastErrorCode) + L")";
}

template <int ReadRows, int WriteRows>
const std::string& VelmoIOHandler<ReadRows, WriteRows>::elementName(int element) {
    static const std::string none;
    if (element == 0 || !isSetType(identifierType)) return none;
    std::string& entry = utf8NameByElement[element];
    if (entry.empty()) {
        if (declarationDomain.slicedDimension == 0) declarationDomain.init(static_cast<unsigned>(handle));
        entry = toUtf8(elementNameAt(declarationDomain, 0, static_cast<unsigned>(element)));
    }
    return entry;
}

template <int ReadRows, int WriteRows>
int VelmoIOHandler<ReadRows, WriteRows>::elementFromName(std::wstring& name, bool lookupOnly) {
    if (!isSetType(identifierType) || name.empty()) return 0;
    auto slot = elementByName.find(name);
    if (slot != elementByName.end() && slot->second != 0) return slot->second;
    // Cached under the text exactly as given, so that the same untrimmed text is found next time.
    if (slot == elementByName.end()) slot = elementByName.try_emplace(name, 0).first;
    cleanElementName(name);
    EngineInterface& engine = currentEngine(kOperation);
    int element = 0;
    if (lookupOnly) {
        // A failure that says more than "no such element" stays in lastErrorCode / lastErrorText,
        // and is not cached.
        if (engine.VelmoSetNameToElement(handle, name.c_str(), &element) != 1) {
            element = 0;
            fetchLastError();
            if (lastErrorCode != kUnknownElementCode && lastErrorCode != 0) return 0;
            lastErrorCode = 0;
            lastErrorText.clear();
        }
        slot.value() = element;
        return element;
    }
    int secondResult = 0;
    if (engine.VelmoSetElementNumber(handle, name.c_str(), 1, &element, &secondResult) != 1) {
        fetchLastError();
        return 0;
    }
    slot.value() = element;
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
    } else if (engine.VelmoValueAssign(handle, nullptr, converted) != 1) {
        fetchLastError();
    }
    return element;
}

template <int ReadRows, int WriteRows>
int VelmoIOHandler<ReadRows, WriteRows>::elementFromUtf8Name(std::string_view text, bool lookupOnly) {
    auto known = elementByUtf8Name.find(text);
    if (known != elementByUtf8Name.end() && known->second != 0) return known->second;
    std::wstring name = fromUtf8(text);
    const int element = elementFromName(name, lookupOnly);
    if (known != elementByUtf8Name.end())
        known.value() = element;
    else
        elementByUtf8Name.emplace(std::string(text), element);
    return element;
}

template class VelmoIOHandler<1024, 1024>;

}  // namespace velmopy
