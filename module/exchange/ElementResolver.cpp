#include "ElementResolver.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include <arrow/array.h>

#include "EngineStatus.h"
#include "Refusal.h"
#include "TextConversions.h"

namespace velmopy {

namespace {
constexpr const char* kOperation = "getElementFromRow";
}  // namespace

void flushBatch(ExchangeHandler& h, bool reportFailures) {
    if (h.pendingTotal == 0) return;
    if (reportFailures ? h.flush() : h.flushDroppingRefusedRows()) return;
    if (reportFailures)
        refuse("copyDataframeToVelmo", "Failed to assign values to identifier ", quoted(h.name()), ": ",
               engineFailure(h));
}

ElementResolver::ElementResolver(ColumnMapping& mapping, bool reportFailures, Cell cells)
    : mapping_(mapping), reportFailures_(reportFailures), cells_(cells) {}

void ElementResolver::prepare() {
    if (ready_) return;
    ExchangeHandler& h = mapping_.elementHandler();
    int flags = 0;
    EngineInterface& engine = currentEngine(kOperation);
    if (engine.VelmoAttributeFlagsGet(h.handle, &flags) != 1)
        refuseEngineFailure(engine, kOperation, [&] { return message("Failed to read the flags of set ", setName()); });
    readOnly_ = (flags & velmo_engine_codes::kReadOnlyFlag) != 0;
    // Read-only sets are only ever looked up; in "extend" their missing elements are reported.
    const ElementMode mode = mapping_.settings.extendType;
    lookupOnly_ = mode != ElementMode::Extend || readOnly_;
    reportMissing_ = mode == ElementMode::Error || (mode == ElementMode::Extend && readOnly_);
    ready_ = true;
}

const std::wstring& ElementResolver::setName() {
    if (setName_.empty()) setName_ = messageName(mapping_);
    return setName_;
}

// `kind` starts the message about a missing element. Looks up only: see createPending.
[[gnu::noinline]] int ElementResolver::resolveName(std::string_view text, int64_t row, const char* kind) {
    prepare();
    ExchangeHandler& h = mapping_.elementHandler();
    // The engine takes names as C strings: an embedded NUL would silently cut the name. Under
    // "skip" the cell gives no element, like a refused creation.
    if (text.find('\0') != std::string_view::npos) {
        if (!reportFailures_) return 0;
        refuse(kOperation, kind, " in row ", row, " of column ", quoted(mapping_.columnName),
               " contains a NUL character");
    }
    if (!isUtf8(text)) {
        if (!reportFailures_) return 0;
        refuse(kOperation, kind, " in row ", row, " of column ", quoted(mapping_.columnName), " is not UTF-8");
    }
    // Checked before it is widened, so that a refused text costs no wide copy; then widened once,
    // into storage of its size.
    tryFromUtf8(text, scratch_);
    h.lastErrorCode = 0;
    h.lastErrorText.clear();
    // Every answer for the column is kept in this resolver's cache, by the cell's text; the
    // handler's own cache serves only a set that another column names too.
    const int element = mapping_.sharesElementHandler ? h.elementFromName(scratch_, true) : h.lookUpElement(scratch_);
    if (element != 0) return element;
    // A new name the cleaning would cut is never made: it could merge with another element.
    if (h.nameTooLong) {
        if (!reportFailures_) return 0;
        refuse(kOperation, kind, " in row ", row, " of column ", quoted(mapping_.columnName), " is longer than ",
               velmo_engine_codes::kElementNameLength, " characters and no element has that name");
    }
    // Only the engine's "no such element" filters; any other failure of the look-up is its error.
    if (h.lookupFailed)
        refuse(kOperation, kind, " ", quoted(text), " could not be looked up in set ", setName(), ": ",
               engineFailure(h));
    if (reportMissing_)
        throw VelmoPyException(kBindingErrorCode, message(kind, " ", quoted(text), " ",
                                                          readOnly_ ? "cannot be added to read-only " : "not found in ",
                                                          "set ", setName()));
    if (lookupOnly_) return 0;
    // The look-up left the name cleaned: that is the element it would create, one for every text
    // that cleans to it.
    const auto [known, added] = newByCleanedName_.try_emplace(scratch_, -static_cast<int>(pending_.size()) - 1);
    if (added) pending_.push_back({text, kind});
    return known->second;
}

void ElementResolver::guardMerge(int element, std::string_view text, int64_t row) {
    // Only a text new to the column comes here: another one for a named element differs from the first.
    const auto [first, added] = namedBy_.try_emplace(element, FirstNamed{text, row});
    if (added) return;
    refuse(kOperation, "The texts ", quoted(first->second.text), " in row ", first->second.row, " and ", quoted(text),
           " in row ", row, " of column ", quoted(mapping_.columnName), " name one element of set ", setName(),
           " once their blanks and control characters are cleaned");
}

void ElementResolver::createPending() {
    ExchangeHandler& h = mapping_.elementHandler();
    created_.assign(pending_.size(), 0);
    for (std::size_t k = 0; k < pending_.size(); ++k) {
        // The writer's batch must have room for the element without handing a batch over on its
        // own: every batch goes through flushBatch, which sees the engine's answer.
        if (h.pendingTotal >= h.writeLimit - 1) flushBatch(h, reportFailures_);
        // Decoded once already while the table was read.
        if (!tryFromUtf8(pending_[k].text, scratch_))
            refuse(kOperation, pending_[k].kind, " ", quoted(pending_[k].text), " is not UTF-8");
        h.lastErrorCode = 0;
        h.lastErrorText.clear();
        created_[k] = h.elementFromName(scratch_, false);
        // Creating gives an element or fails: 0 is the engine's refusal, whatever its last error
        // says. "skip" drops only a name the engine refused with an error of its own: an error
        // that could not be read says nothing about the name.
        if (created_[k] == 0 && (reportFailures_ || !h.lastErrorRead))
            refuse(kOperation, pending_[k].kind, " ", quoted(pending_[k].text), " could not be added to set ", setName(),
                   ": ", engineFailure(h));
    }
}

int ElementResolver::dateElement(int64_t seconds, int64_t row) {
    int element = 0;
    if (!dates_.find(seconds, element)) {
        double unused = 0;
        struct tm* t = nullptr;
        if (!mapping_.readableColumn->getTM(row, &unused, &t))
            refuseUnreadable("datetime", row, "its time lies beyond the years a date can hold");
        prepare();
        ExchangeHandler& h = mapping_.elementHandler();
        EngineInterface& engine = currentEngine(kOperation);
        // Through the set itself: a date outside a calendar subset is missing from it.
        const int status = engine.VelmoSetDateToElement(h.handle, t->tm_year, t->tm_mon, t->tm_mday, t->tm_hour,
                                                        t->tm_min, t->tm_sec, &element);
        if (status == 0)
            refuseEngineFailure(engine, kOperation, [&] {
                return message("Date '", dateText(*t), "' in row ", row, " of column ", quoted(mapping_.columnName),
                               " could not be looked up in calendar ", setName());
            });
        if (element == 0 && mapping_.settings.extendType != ElementMode::Filter)
            throw VelmoPyException(kBindingErrorCode,
                                   message("Date '", dateText(*t), "' not found in calendar ", setName()));
        dates_.byKey.emplace(seconds, element);
        dates_.remember(seconds, element);
    }
    return element;
}

int ElementResolver::integerElement(int64_t value, int64_t row) {
    int element = 0;
    if (!integers_.find(value, element)) {
        char text[24];
        const int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
        const std::string_view decimal(text, static_cast<std::size_t>(n));
        const std::size_t pending = pending_.size();
        element = resolveName(decimal, row, "Integer");
        // A name to create must outlive this frame: it is kept with the resolver.
        if (pending_.size() > pending) pending_.back().text = pendingIntegers_.emplace_back(decimal);
        integers_.byKey.emplace(value, element);
        integers_.remember(value, element);
    }
    return element;
}

int ElementResolver::textElement(std::string_view text, int64_t row) {
    if (lastText_ >= 0) {
        SeenText& last = seenTexts_[static_cast<std::size_t>(lastText_)];
        if (sameCellText(text, last.text)) return last.element;
        if (last.next >= 0) {
            const SeenText& following = seenTexts_[static_cast<std::size_t>(last.next)];
            if (sameCellText(text, following.text)) {
                lastText_ = last.next;
                return following.element;
            }
        }
    }
    int position;
    if (auto seen = seenTextByText_.find(text); seen != seenTextByText_.end()) {
        position = seen->second;
    } else {
        // The column's handlers are new with the call: a text not seen in the column is known at
        // most to another column of the same set, through the handler they share.
        const int element = resolveName(text, row, "Element");
        // Two index texts naming one element only once cleaned would merge their rows.
        if (cells_ == Cell::Index && element != 0) guardMerge(element, text, row);
        position = static_cast<int>(seenTexts_.size());
        seenTexts_.push_back({text, element, -1});
        seenTextByText_.emplace(text, position);
    }
    if (lastText_ >= 0) seenTexts_[static_cast<std::size_t>(lastText_)].next = position;
    lastText_ = position;
    return seenTexts_[static_cast<std::size_t>(position)].element;
}

template <class TextArray>
int ElementResolver::knownTextElements(const TextArray& chunk, int64_t at, int count, int* out) {
    // No text is added here, so the seen texts stay where they are.
    SeenText* seen = seenTexts_.data();
    int last = lastText_;
    const bool nulls = chunk.null_count() != 0;
    int i = 0;
    for (; i < count; ++i) {
        // A null or empty cell names no element and leaves the previous cell as it was.
        if (nulls && chunk.IsNull(at + i)) {
            out[i] = 0;
            continue;
        }
        const std::string_view text = chunk.GetView(at + i);
        if (text.empty()) {
            out[i] = 0;
            continue;
        }
        if (last >= 0) {
            SeenText& previous = seen[last];
            if (sameCellText(text, previous.text)) {
                out[i] = previous.element;
                continue;
            }
            if (previous.next >= 0 && sameCellText(text, seen[previous.next].text)) {
                last = previous.next;
                out[i] = seen[last].element;
                continue;
            }
        }
        // A text no reader can count is refused by the per-row path, and is not hashed first.
        if (text.size() > static_cast<std::size_t>(INT32_MAX)) break;
        const auto known = seenTextByText_.find(text);
        if (known == seenTextByText_.end()) break;
        if (last >= 0) seen[last].next = known->second;
        last = known->second;
        out[i] = seen[last].element;
    }
    lastText_ = last;
    return i;
}

template <class IntegerArray>
int ElementResolver::knownIntegerElements(const IntegerArray& chunk, int64_t at, int count, int* out) {
    int i = 0;
    for (; i < count; ++i) {
        if (chunk.IsNull(at + i)) break;  // refused by the per-row path
        if (!integers_.find(static_cast<int64_t>(chunk.Value(at + i)), out[i])) break;
    }
    return i;
}

int ElementResolver::knownDateElements(const arrow::TimestampArray& chunk, int64_t at, int count, int64_t divisor,
                                       int* out) {
    // Outside a calendar every readable cell gives no element.
    const bool calendar = mapping_.calendar;
    int i = 0;
    for (; i < count; ++i) {
        if (chunk.IsNull(at + i)) break;  // refused by the per-row path
        if (!calendar) {
            out[i] = 0;
            continue;
        }
        // A sorted column repeats its time over long runs: the previous cell's element, without
        // the two divisions.
        const int64_t ticks = chunk.Value(at + i);
        if (i > 0 && ticks == chunk.Value(at + i - 1)) {
            out[i] = out[i - 1];
            continue;
        }
        // Whole seconds, a fraction dropped toward the earlier second, as the column reader does.
        if (!dates_.find(ticks / divisor - (ticks % divisor < 0), out[i])) break;
    }
    return i;
}

template int ElementResolver::knownTextElements(const arrow::StringArray&, int64_t, int, int*);
template int ElementResolver::knownTextElements(const arrow::LargeStringArray&, int64_t, int, int*);
template int ElementResolver::knownIntegerElements(const arrow::Int32Array&, int64_t, int, int*);
template int ElementResolver::knownIntegerElements(const arrow::Int64Array&, int64_t, int, int*);

void ElementResolver::refuseUnreadable(const char* kind, int64_t row, const char* otherwise) const {
    // The column's own text says why when it has one (a cell type it cannot read).
    const std::string& error = mapping_.readableColumn->getError();
    refuse(kOperation, "Error reading ", kind, " element from row ", row, " of column ", quoted(mapping_.columnName),
           ": ", error.empty() ? otherwise : error);
}

int ElementResolver::getElementFromRow(int64_t row) {
    arrow4cxx::ReadableColumn& column = *mapping_.readableColumn;
    const bool index = cells_ == Cell::Index;
    switch (mapping_.transferType) {
    case TransferType::String: {
        const char* text = nullptr;
        const int32_t n = column.getString(row, &text);
        if (n == 0 || !takesTextCell(mapping_, n, row, reportFailures_, kOperation, "Element")) return 0;
        return textElement(std::string_view(text, static_cast<std::size_t>(n)), row);
    }
    case TransferType::Integer: {
        int64_t value = 0;
        if (!column.getInt(row, &value)) {
            if (!index) return 0;
            refuseUnreadable("integer", row, "the cell is null");
        }
        if (!takesIntegerCell(mapping_, value, row, reportFailures_, kOperation, "Integer")) return 0;
        return integerElement(value, row);
    }
    case TransferType::DateTime: {
        int64_t seconds = 0;
        if (!column.getSeconds(row, &seconds)) {
            if (!index) return 0;
            refuseUnreadable("datetime", row, "the cell is null");
        }
        if (!mapping_.calendar) return 0;
        return dateElement(seconds, row);
    }
    default:
        refuse(kOperation, "Unexpected transfer-type ", static_cast<int>(mapping_.transferType),
               " while reading element from row ", row);
    }
}

}  // namespace velmopy
