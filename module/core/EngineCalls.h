#pragma once
// The connection's engine calls whose status goes through handle_error: one member per engine
// operation the connection uses, each a call and a status check. A failed status becomes the
// engine's last error as VelmoException.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "CurrentInterface.h"
#include "EngineText.h"
#include "TerminatedText.h"
#include "VelmoValueHolder.h"

namespace velmopy {

class EngineCalls {
public:
    explicit EngineCalls(std::shared_ptr<EngineInterface> engine) : engine_(std::move(engine)) {}

    // The connection's engine interface (the current one, until another connection publishes its own).
    EngineInterface& engine() { return *engine_; }
    // Drops this connection's reference; the engine's libraries close when it was the last owner.
    void release_engine() { engine_.reset(); }

    // Returns for status 1; otherwise throws the engine's last error as VelmoException.
    void handle_error(int status);

    // ---- Project and procedures -------------------------------------------------------------------
    int project_open(const TerminatedText& command);  // the project handle
    // The procedure handle and its argument count; the engine writes one type word per argument
    // into `types`, told no capacity.
    std::pair<int, int> procedure_handle_create(const TerminatedText& name, int* types);
    int procedure_run(int procedure, int count, int* types, VelmoValueRecord* arguments);  // the result

    // ---- Model editor ----------------------------------------------------------------------------
    void me_set_attribute(int node, int attribute, const TerminatedText& text);
    std::wstring me_get_attribute(int node, int attribute);  // read again once when longer
    std::wstring me_relative_name(int node, int relativeTo);
    int me_open_root(int position);
    int me_root_count();
    int me_first_child(int node);
    int me_next_sibling(int node);
    int me_node_type(int node);

    // ---- Identifier handles and attributes -----------------------------------------------------------
    int identifier_handle_create(const TerminatedText& name, int flags);
    void identifier_handle_delete(int handle);
    void procedure_handle_delete(int procedure);
    void identifier_empty(int handle);
    int identifier_data_version(int handle);
    std::wstring attribute_name(int handle);
    int attribute_storage(int handle);
    int attribute_type(int handle);
    int attribute_flags(int handle);
    // The full dimension and the sliced one (the positions of an element tuple for this handle).
    std::pair<int, int> dimensions(int handle);
    int full_dimension(int handle) { return dimensions(handle).first; }
    int tuple_positions(int handle) { return dimensions(handle).second; }

    // ---- Values and sets ------------------------------------------------------------------------------
    int value_card(int handle);
    void value_reset_handle(int handle);
    void value_retrieve(int handle, int* tuple, VelmoValueRecord* value);
    void value_assign(int handle, int* tuple, VelmoValueRecord* value);
    void value_assign(int handle, int* tuple, VelmoStringRecord* text);
    int set_add_element(int set, const TerminatedText& name);  // the element number
    // Whether the element is a member of the set (a set's value at an element is its membership):
    // false for a number that is none; other engine failures raise.
    bool set_contains(int set, int element);
    // Whether the set has a member of that name: false when the engine knows none (or gives element
    // 0, which is none); other engine failures raise.
    bool set_has_name(int set, const TerminatedText& name);
    // The name of the set's element at `ordinal`, read into `buffer` (kept by the caller so that a
    // whole set is read without an allocation per element; grown once for a longer name). The
    // view points into `buffer`.
    std::wstring_view set_ordinal_to_name(int set, int ordinal, std::wstring& buffer);

    // A text that may need more room than `capacity` characters, read by `read(record)` into
    // `buffer`, once more when the engine reports a longer one; statuses go through handle_error.
    // The result views `buffer`.
    template <class Read>
    std::wstring_view read_growing_text(std::wstring& buffer, int capacity, Read read) {
        const EngineText text = readEngineText(buffer, capacity, true, read);
        handle_error(text.status);
        return text.text;
    }

private:
    // A look-up's status: 1 found; a failure with the engine's `absentCode` not found; any other
    // failure raised.
    bool found(int status, int absentCode);

    // The int `operation` writes for `handle` (a node, position or identifier), its status checked.
    int int_result(int (EngineInterface::*operation)(int, int*), int handle) {
        int result = 0;
        handle_error((*engine_.*operation)(handle, &result));
        return result;
    }

    // Names are read into kNameCapacity characters, and once more when the engine reports a
    // longer one: a name recorded cut is found under neither its own name nor the cut one.
    template <class Read>
    std::wstring read_name(Read read) {
        std::wstring buffer;
        return std::wstring(read_growing_text(buffer, velmo_engine_codes::kNameCapacity, read));
    }

    std::shared_ptr<EngineInterface> engine_;
};

}  // namespace velmopy
