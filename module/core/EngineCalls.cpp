/*
 * Wraps each engine operation the connection uses. Every call passes its status through
 * handle_error, where 1 is success and anything else throws the engine's last error. Texts are
 * read through read_growing_text, which retries once with a larger buffer. Look-ups use found to
 * tell a missing name or value, which gives false, from a real failure, which throws. Integer
 * outputs start at 0 and are returned only after the status check passes.
 */
#include "EngineCalls.h"

#include <algorithm>
#include <array>

#include "EngineStatus.h"

namespace velmopy {

using namespace velmo_engine_codes;

void EngineCalls::handle_error(int status) { velmopy::handle_error(*engine_, status); }

// ---- Project and procedures ---------------------------------------------------------------------

int EngineCalls::project_open(const TerminatedText& command) {
    int project = 0;
    // The handle is written into a local and returned only once the status check passes.
    handle_error(engine_->VelmoProjectOpen(command.c_str(), &project));
    return project;
}

std::pair<int, int> EngineCalls::procedure_handle_create(const TerminatedText& name, int* types) {
    int handle = 0, count = 0;
    // The engine writes the handle, the argument count and one type word per argument into the
    // caller's array.
    handle_error(engine_->VelmoProcedureHandleCreate(name.c_str(), &handle, &count, types));
    return {handle, count};
}

int EngineCalls::procedure_run(int procedure, int count, int* types, VelmoValueRecord* arguments) {
    int result = 0;
    handle_error(engine_->VelmoProcedureRun(procedure, count, types, arguments, &result));
    return result;
}

// ---- Model editor --------------------------------------------------------------------------------

void EngineCalls::me_set_attribute(int node, int attribute, const TerminatedText& text) {
    handle_error(engine_->VelmoMeSetAttribute(node, attribute, text.c_str()));
}

std::wstring EngineCalls::me_get_attribute(int node, int attribute) {
    std::wstring buffer;
    // The view points into the local buffer, so it is copied into a new wstring before the buffer
    // goes out of scope. Attribute texts start at kAttributeCapacity, not the name capacity.
    return std::wstring(read_growing_text(buffer, kAttributeCapacity, [&](VelmoStringRecord* record) {
        return engine_->VelmoMeGetAttribute(node, attribute, record);
    }));
}

std::wstring EngineCalls::me_relative_name(int node, int relativeTo) {
    return read_name([&](VelmoStringRecord* r) { return engine_->VelmoMeRelativeName(node, relativeTo, r); });
}

// Single-int getters share int_result, which calls the member pointer on the engine and checks its
// status.
int EngineCalls::me_open_root(int position) { return int_result(&EngineInterface::VelmoMeOpenRoot, position); }

int EngineCalls::me_root_count() {
    int count = 0;
    handle_error(engine_->VelmoMeRootCount(&count));
    return count;
}

int EngineCalls::me_first_child(int node) { return int_result(&EngineInterface::VelmoMeFirst, node); }

int EngineCalls::me_next_sibling(int node) { return int_result(&EngineInterface::VelmoMeNext, node); }

int EngineCalls::me_node_type(int node) { return int_result(&EngineInterface::VelmoMeType, node); }

// ---- Identifier handles and attributes -------------------------------------------------------------

int EngineCalls::identifier_handle_create(const TerminatedText& name, int flags) {
    int handle = 0;
    // Only the name and the flags are passed; the two null arguments and the out-handle follow the
    // engine's signature.
    handle_error(engine_->VelmoIdentifierHandleCreate(name.c_str(), nullptr, nullptr, flags, &handle));
    return handle;
}

void EngineCalls::identifier_handle_delete(int handle) { handle_error(engine_->VelmoIdentifierHandleDelete(handle)); }

void EngineCalls::procedure_handle_delete(int procedure) {
    handle_error(engine_->VelmoProcedureHandleDelete(procedure));
}

void EngineCalls::identifier_empty(int handle) { handle_error(engine_->VelmoIdentifierEmpty(handle)); }

int EngineCalls::identifier_data_version(int handle) {
    return int_result(&EngineInterface::VelmoIdentifierDataVersion, handle);
}

std::wstring EngineCalls::attribute_name(int handle) {
    return read_name([&](VelmoStringRecord* r) { return engine_->VelmoAttributeName(handle, r); });
}

int EngineCalls::attribute_storage(int handle) { return int_result(&EngineInterface::VelmoAttributeStorage, handle); }

int EngineCalls::attribute_type(int handle) { return int_result(&EngineInterface::VelmoAttributeType, handle); }

int EngineCalls::attribute_flags(int handle) { return int_result(&EngineInterface::VelmoAttributeFlagsGet, handle); }

std::pair<int, int> EngineCalls::dimensions(int handle) {
    int full = 0, sliced = 0;
    handle_error(engine_->VelmoAttributeDimension(handle, &full, &sliced));
    return {full, sliced};
}

// ---- Values and sets ---------------------------------------------------------------------------------

int EngineCalls::value_card(int handle) { return int_result(&EngineInterface::VelmoValueCard, handle); }

void EngineCalls::value_reset_handle(int handle) { handle_error(engine_->VelmoValueResetHandle(handle)); }

void EngineCalls::value_retrieve(int handle, int* tuple, VelmoValueRecord* value) {
    handle_error(engine_->VelmoValueRetrieve(handle, tuple, value));
}

void EngineCalls::value_assign(int handle, int* tuple, VelmoValueRecord* value) {
    handle_error(engine_->VelmoValueAssign(handle, tuple, value));
}

void EngineCalls::value_assign(int handle, int* tuple, VelmoStringRecord* text) {
    handle_error(engine_->VelmoValueAssign(handle, tuple, text));
}

int EngineCalls::set_add_element(int set, const TerminatedText& name) {
    int element = 0;
    handle_error(engine_->VelmoSetAddElement(set, name.c_str(), &element));
    return element;
}

bool EngineCalls::set_contains(int set, int element) {
    // Only the first position is set. For element 7 the tuple is {7, 0, 0, ...}, up to
    // kMaxDimension.
    std::array<int, kMaxDimension> tuple{element};  // zeros past the one position a set has
    VelmoValueRecord value{};
    // The value is the membership, as the reader reads it: only 1 is a member.
    return found(engine_->VelmoValueRetrieve(set, tuple.data(), &value), kNoValueCode) && value.intValue == 1;
}

bool EngineCalls::set_has_name(int set, const TerminatedText& name) {
    int element = 0;
    // The element is the answer, as for any look-up of a name: element 0 is none.
    return found(engine_->VelmoSetNameToElement(set, name.c_str(), &element), kUnknownElementCode) && element != 0;
}

bool EngineCalls::found(int status, int absentCode) {
    // On failure the last error is read once. If it carries absentCode, the result is false; any
    // other error is rethrown as an engine error.
    if (status == 1) return true;
    const EngineError error = readLastError(*engine_, kErrorMessageCapacity);
    if (saysAbsent(error, absentCode)) return false;
    throwEngineError(error);
}

std::wstring_view EngineCalls::set_ordinal_to_name(int set, int ordinal, std::wstring& buffer) {
    // Reusing the caller's buffer means reading every element of a set allocates only when a name
    // is longer than any earlier one.
    return read_growing_text(buffer, kElementNameCapacity, [&](VelmoStringRecord* record) {
        return engine_->VelmoSetOrdinalToName(set, ordinal, record);
    });
}

}  // namespace velmopy
