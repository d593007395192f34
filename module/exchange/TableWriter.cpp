#include "TableWriter.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "EngineStatus.h"
#include "Refusal.h"

namespace velmopy {

namespace {

using velmoifc_2_21::Storage::Double;

constexpr const char* kOperation = "copyDataframeToVelmo";

// After a failure: hand over what the writer still holds, keeping the first failure the one reported.
void flushQuietly(ExchangeHandler& h, bool report) noexcept {
    try {
        flushBatch(h, report);
    } catch (const std::exception&) {
        // The failure already on its way is the one to report.
    }
}

// Index writers, then per value column its range writer and its writer: elements reach their sets
// before the values that use them.
void flushAllQuietly(Plan& plan) noexcept {
    for (int j : plan.layout.indexColumns) flushQuietly(*plan.mapping(j).handler, plan.reportFailures);
    for (int v : plan.valueColumns) {
        ColumnMapping& m = plan.mapping(v);
        if (m.rangeHandler) flushQuietly(*m.rangeHandler, plan.reportFailures);
        flushQuietly(*m.handler, plan.reportFailures);
    }
}

// The names that got provisional numbers are added to their sets, and the staged tuples get the
// created elements; a row whose element could not be made is dropped (only under "skip").
void createElements(Plan& plan, Staged& staged) {
    const bool report = plan.reportFailures;
    for (auto& resolver : plan.indexElements) resolver->createPending();
    for (auto& resolver : plan.valueElements)
        if (resolver) resolver->createPending();
    for (int j : plan.layout.indexColumns) flushBatch(*plan.mapping(j).handler, report);
    for (int v : plan.valueColumns)
        if (ColumnMapping& m = plan.mapping(v); m.rangeHandler) flushBatch(*m.rangeHandler, report);
    for (std::size_t j = 0; j < staged.positions; ++j) {
        const ElementResolver& resolver = *plan.indexElements[j];
        if (!resolver.hasPending()) continue;
        for (std::size_t i = j; i < staged.count * staged.positions; i += staged.positions) {
            int& element = staged.tuples[i];
            element = resolver.finalElement(element);
            staged.dropped = staged.dropped || element == 0;
        }
    }
}

void emptyIdentifier(const ColumnMapping& m) {
    EngineInterface& engine = currentEngine(kOperation);
    if (engine.VelmoIdentifierEmpty(m.handler->handle) != 1)
        refuseEngineFailure(engine, kOperation, [&] { return message("Failed to empty identifier ", quoted(m.identifierName)); });
}

// The staged cells of value column k into its identifier, in batches.
void writeColumn(Plan& plan, const Staged& staged, std::size_t k) {
    const bool report = plan.reportFailures;
    const ColumnMapping& m = plan.mapping(plan.valueColumns[k]);
    ExchangeHandler& h = *m.handler;
    const Staged::Column& column = staged.columns[k];
    VelmoValueHolder& holder = h.record;
    // Numbers in every staged row, and no row dropped: the staged rows are the engine's batches.
    if (column.values && column.at.identity && column.cells == staged.count && !staged.dropped &&
        staged.positions > 0) {
        constexpr std::size_t kBatch = TransferBuffer::kRows;
        for (std::size_t start = 0; start < column.cells; start += kBatch) {
            const auto count = static_cast<int>(std::min(kBatch, column.cells - start));
            if (!h.assignRows(staged.tuple(start), column.values.get() + start, count, !report) && report)
                refuse(kOperation, "Failed to assign values to identifier ", quoted(h.name()), ": ", engineFailure(h));
        }
        return;
    }
    for (std::size_t i = 0; i < column.cells; ++i) {
        const auto at = static_cast<std::size_t>(column.at[i]);
        const int* cells = staged.tuple(at);
        if (staged.dropped && std::find(cells, cells + staged.positions, 0) != cells + staged.positions) continue;
        const VelmoValueRecord* value = nullptr;  // none for a text, written from its UTF-8
        std::string_view text;
        if (plan.valueElements[k]) {
            const int element = plan.valueElements[k]->finalElement(column.elements[i]);
            if (element == 0) continue;
            // Element numbers travel as the identifier stores numbers.
            if (holder.storage == Double) {
                holder.value.doubleValue = element;
            } else {
                const int64_t wide = element;
                std::memcpy(&holder.value, &wide, sizeof wide);
            }
            value = &holder.value;
        } else if (!column.values) {
            // Checked by the first step; widened once, straight into the batch the engine is given.
            text = column.texts[i];
        } else {
            value = &column.values[i];
        }
        // A full batch, or one without room for this text, is handed over first.
        if (!h.hasRoomFor(text.size())) flushBatch(h, report);
        const bool written = value ? h.write(cells, value, false) : h.writeUtf8(cells, text, false);
        if (!written && report)
            refuse(kOperation, "Failed to assign value on row ", staged.tableRows[at], " to identifier ",
                   quoted(h.identifierName), ": ", engineFailure(h));
    }
    flushBatch(h, report);
}

// What a refusal while writing the identifier of `m` left in it.
std::string stateAfterRefusal(const ColumnMapping& m) {
    const bool scalar = m.handler->slicedDimension == 0;
    if (m.settings.update)
        return message("; identifier ", quoted(m.identifierName),
                       scalar ? " keeps its earlier value" : " holds its earlier values and the rows written before the refusal");
    return message("; identifier ", quoted(m.identifierName),
                   scalar ? " was emptied" : " was emptied and holds only the rows written before the refusal");
}

}  // namespace

void writeStaged(Plan& plan, Staged& staged) {
    try {
        createElements(plan, staged);
        for (std::size_t k = 0; k < plan.valueColumns.size(); ++k) {
            const ColumnMapping& m = plan.mapping(plan.valueColumns[k]);
            if (!m.settings.update) emptyIdentifier(m);
            try {
                writeColumn(plan, staged, k);
            } catch (const VelmoException& e) {
                rethrowWithContext(e, "", stateAfterRefusal(m));
            }
        }
    } catch (...) {
        flushAllQuietly(plan);
        throw;
    }
}

}  // namespace velmopy
