/*
 * Keeps the identifier catalogue of one connection. walk fills one entry per node name from the
 * model-editor tree. get_identifier_info gives an entry its engine handle on first use. The
 * create, adopt and delete methods move the open counts, so report_open_handles shows what was
 * left open. TemporaryIdentifierHandle and TemporarySetHandles give their handles back on every
 * path, letting the first failure propagate.
 */
#include "ModelCatalogue.h"

#include <algorithm>
#include <exception>
#include <iostream>

#include "EngineStatus.h"
#include "Refusal.h"
#include "VelmoException.h"

namespace velmopy {

using namespace velmo_engine_codes;

void ModelCatalogue::walk(int root) {
    // The begin code comes first and the end code last, around all roots. With root 0 the first
    // root is opened by position 0. A given root replaces only that first one, and positions 1 to
    // count-1 are still walked.
    calls_.me_open_root(kModelWalkBegin);
    if (root == 0) root = calls_.me_open_root(0);
    walk_recursive(root);
    const int count = calls_.me_root_count();
    for (int position = 1; position < count; ++position) walk_recursive(calls_.me_open_root(position));
    calls_.me_open_root(kModelWalkEnd);
}

void ModelCatalogue::walk_recursive(int node) {
    // 0 means no node: the end of a sibling chain, or a root that was not opened.
    if (node == 0) return;
    // Entries are map nodes: the reference survives the insertions of the recursion below.
    identifier_info& entry = entries_[calls_.me_relative_name(node, 0)];
    // A name met twice shares one entry, and the last node visited under it sets me_handle and
    // me_type.
    entry.me_handle = node;
    try {
        entry.me_type = calls_.me_node_type(node);
        if (entry.me_type == kProcedureNodeType) return;  // a procedure's children are not identifiers
    } catch (const VelmoException& e) {
        if (e.code() != kNodeWithoutTypeCode) throw;
    } catch (const std::exception& e) {
        std::cerr << "Error in walk_model_recursive: " << e.what() << '\n';
    }
    for (int child = calls_.me_first_child(node); child != 0; child = calls_.me_next_sibling(child))
        walk_recursive(child);
}

identifier_info& ModelCatalogue::get_identifier_info(const TerminatedText& name, bool create_handles) {
    const auto found = entries_.find(name.text());
    if (found == entries_.end())
        refuse("get_identifier_info", "Identifier not found: ", shownBriefly(name.text()));
    identifier_info& entry = found->second;
    // Entries of other node types, and gated nodes whose attribute is empty, get no handle and are
    // examined again on each call.
    if (entry.data_handle != -1 || entry.procedure_handle != -1 || !create_handles) return entry;

    if (std::find(kDataNodeTypes.begin(), kDataNodeTypes.end(), entry.me_type) != kDataNodeTypes.end()) {
        // Recorded only once every attribute is read: a handle recorded with attributes missing
        // would pass for a complete entry for the rest of the connection. After a failure the
        // new handle is deleted and the next call tries again.
        TemporaryIdentifierHandle made(*this, create_identifier(name));
        const int dimension = calls_.value_card(made.get());
        const int flags = calls_.attribute_flags(made.get());
        const int type = calls_.attribute_type(made.get());
        const int storage = calls_.attribute_storage(made.get());
        // From here the entry owns the handle, and delete_handles gives it back.
        entry.data_handle = made.keep();
        entry.dimension = dimension;
        entry.flags = flags;
        entry.velmo_type = type;
        entry.storage_type = storage;
    } else if (entry.me_type == kAttributeGatedNodeType) {
        // Only a handle is made here; dimension, flags, type and storage keep their earlier
        // values.
        if (!calls_.me_get_attribute(entry.me_handle, kDataHandleAttribute).empty())
            entry.data_handle = create_identifier(name);
    } else if (entry.me_type == kProcedureNodeType) {
        auto [handle, types] = create_procedure(name);
        entry.procedure_handle = handle;
        entry.procedure_args_types = std::move(types);
    }
    return entry;
}

int ModelCatalogue::create_identifier(const TerminatedText& name) {
    const int handle =
        calls_.identifier_handle_create(name, extra_handle_flag_ ? kHandleFlags | kExtraHandleFlag : kHandleFlags);
    // The handle is counted only after the engine call returns; a create that throws leaves the
    // count unchanged.
    ++open_data_handles_;
    return handle;
}

std::pair<int, std::vector<int>> ModelCatalogue::create_procedure(const TerminatedText& name) {
    std::vector<int> types(kProcedureTypeBufferWords, 0);
    const auto [handle, count] = calls_.procedure_handle_create(name, types.data());
    // A count of -1, or of kMaxProcedureArguments + 1, takes this branch. A count of 0 yields an
    // empty type list.
    if (count < 0 || count > kMaxProcedureArguments) {
        // Not counted yet; its deletion status must not hide the refusal.
        calls_.engine().VelmoProcedureHandleDelete(handle);
        refuse("create_procedure", "Procedure ", name.text(), " has ", count, " arguments; at most ",
               kMaxProcedureArguments, " are supported");
    }
    types.resize(static_cast<std::size_t>(count));
    ++open_procedure_handles_;
    return {handle, std::move(types)};
}

void ModelCatalogue::delete_identifier_handle(int handle) {
    calls_.identifier_handle_delete(handle);
    // The count drops only when the deletion succeeds, here and for procedures, so a refused
    // deletion still shows in report_open_handles.
    --open_data_handles_;
}

void ModelCatalogue::delete_procedure_handle(int procedure) {
    calls_.procedure_handle_delete(procedure);
    --open_procedure_handles_;
}

void ModelCatalogue::delete_handles() {
    // A failed deletion is reported and the loop goes on with the rest. Entries keep their handle
    // values, and exceptions other than VelmoException are not caught.
    for (auto& [name, entry] : entries_) {
        if (entry.data_handle != -1) {
            try {
                delete_identifier_handle(entry.data_handle);
            } catch (const VelmoException& e) {
                reportHandleNotDeleted(e.what());
            }
        }
        if (entry.procedure_handle != -1) {
            try {
                delete_procedure_handle(entry.procedure_handle);
            } catch (const VelmoException& e) {
                std::cerr << "Error deleting procedure handle: " << e.what() << '\n';
            }
        }
    }
}

void ModelCatalogue::report_open_handles() const {
    if (open_data_handles_ != 0) std::cerr << "Warning: " << open_data_handles_ << " data handles were not deleted\n";
    if (open_procedure_handles_ != 0)
        std::cerr << "Warning: " << open_procedure_handles_ << " procedure handles were not deleted\n";
}

TemporaryIdentifierHandle::~TemporaryIdentifierHandle() {
    if (!owned_) return;
    try {
        catalogue_.delete_identifier_handle(handle_);
    } catch (...) {
        // An exception is on its way already; it is the one to report.
    }
}

void TemporaryIdentifierHandle::release() {
    // owned_ is cleared before deleting, so that if the deletion throws, the destructor does not
    // try the same handle again.
    owned_ = false;
    catalogue_.delete_identifier_handle(handle_);
}

void TemporarySetHandles::adopt(const int* sets, int count) {
    // For example, sets {5, 0, 7} with count 3 takes 5 and 7, leaving count_ at 2. Once handles_
    // is full, no further handles are taken.
    for (int i = 0; i < count; ++i)
        if (sets[i] != 0 && count_ < static_cast<int>(handles_.size()))
            handles_[static_cast<std::size_t>(count_++)] = catalogue_.adopt_identifier_handle(sets[i]);
}

TemporarySetHandles::~TemporarySetHandles() {
    try {
        release();
    } catch (...) {
        // An exception is on its way already; it is the one to report.
    }
}

void TemporarySetHandles::release() {
    // Every handle is tried, even after a failure. count_ is reset before the first failure is
    // rethrown, so the destructor's release finds nothing left.
    std::exception_ptr first;
    for (int i = 0; i < count_; ++i) {
        try {
            catalogue_.delete_identifier_handle(handles_[static_cast<std::size_t>(i)]);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    count_ = 0;
    if (first) std::rethrow_exception(first);
}

}  // namespace velmopy
