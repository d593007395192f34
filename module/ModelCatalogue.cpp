// The identifier catalogue and the model walk, node attributes, and the members that call one
// engine operation each.

#include <algorithm>
#include <iostream>

#include "ModelAccessCodes.h"
#include "TextConversions.h"
#include "VelmoAPI.h"

namespace velmopy {

namespace {

// Names are read once into kNameCapacity characters; a longer name is cut, not read again.
template <class Read>
std::wstring readName(VelmoAPI& api, Read read) {
    // The buffer starts as kNameCapacity nul characters, so any part the engine leaves unwritten
    // reads as a terminator in recordText.
    std::wstring buffer(kNameCapacity, L'\0');
    VelmoStringRecord record{kNameCapacity, buffer.data()};
    api.handle_error(read(&record));
    // The trimmed view is copied into an owned string because it points into the local buffer.
    return std::wstring(recordText(buffer, record.length));
}

}  // namespace

std::wstring_view recordText(const std::wstring& buffer, int reportedLength) {
    std::size_t n = buffer.size();
    // A positive length is taken as counting one terminating character, so a reported 6 over a
    // 256-character buffer keeps 5. A zero or negative length keeps the whole buffer, and the
    // buffer size always caps the range, so an overstated length never reads past it.
    if (reportedLength > 0) n = std::min(n, static_cast<std::size_t>(reportedLength - 1));
    const std::wstring_view text(buffer.data(), n);
    // The text is cut again at the first nul in that range; with none, find gives npos and substr
    // keeps everything.
    return text.substr(0, text.find(L'\0'));
}

// ---- Bound members ---------------------------------------------------------------------------

void VelmoAPI::add_attribute(int node, const std::wstring& text, int attribute) {
    // The text reaches the engine through c_str(), where an embedded nul would silently cut it, so
    // it is refused instead; the description is passed as a callable built from the attribute
    // number.
    refuseEmbeddedNul(text, "add_attribute", [&] { return "The text for attribute " + std::to_string(attribute); });
    handle_error(engine->VelmoMeSetAttribute(node, attribute, text.c_str()));
}

std::wstring VelmoAPI::get_attribute(int node, int attribute) {
    std::wstring buffer;
    // read_growing_text fills the local buffer starting from kAttributeCapacity; the result is
    // copied out because that buffer is destroyed on return.
    return std::wstring(read_growing_text(buffer, kAttributeCapacity, [&](VelmoStringRecord* record) {
        return engine->VelmoMeGetAttribute(node, attribute, record);
    }));
}

int VelmoAPI::create_identifier(const std::wstring& name) {
    refuseEmbeddedNul(name, "create_identifier",
                      [&] { return "The identifier name '" + shownWithNul(name) + "'"; });
    int handle = 0;
    // The flag set is chosen by extra_handle_flag as it stands at this call; changing it later
    // does not touch handles already made.
    handle_error(engine->VelmoIdentifierHandleCreate(name.c_str(), nullptr, nullptr,
                                                     extra_handle_flag ? kExtraHandleFlags : kHandleFlags, &handle));
    // The count is raised only after handle_error has returned for the creation.
    ++open_data_handles;
    return handle;
}

int VelmoAPI::data_version(const std::wstring& name) {
    // Throws for a name the walk never catalogued and creates the entry's handles on first use;
    // the version is read through the data handle.
    const identifier_info& entry = get_identifier_info(name, true);
    int version = 0;
    handle_error(engine->VelmoIdentifierDataVersion(entry.data_handle, &version));
    return version;
}

void VelmoAPI::identifier_empty(int handle) { handle_error(engine->VelmoIdentifierEmpty(handle)); }

int VelmoAPI::get_identifier_cardinality(int handle) {
    int full = 0, sliced = 0;
    // The engine reports two dimensions; this returns the first, while tuple_positions makes the
    // same call and returns the second.
    handle_error(engine->VelmoAttributeDimension(handle, &full, &sliced));
    return full;
}

std::vector<std::wstring> VelmoAPI::get_exposed_identifiers(const std::wstring& set_name) {
    refuseEmbeddedNul(set_name, "get_exposed_identifiers",
                      [&] { return "The set name '" + shownWithNul(set_name) + "'"; });
    TemporaryIdentifierHandle set(*this, create_identifier(set_name));
    const int count = value_card(set.get());
    std::vector<std::wstring> names;
    // A negative count reserves nothing instead of wrapping to a huge size_t.
    names.reserve(static_cast<std::size_t>(std::max(count, 0)));
    std::wstring buffer;
    // Ordinals run from 1 to count. One buffer serves every call so its grown size carries over,
    // and each view is copied into the vector before the next call overwrites it.
    for (int ordinal = 1; ordinal <= count; ++ordinal) names.emplace_back(set_ordinal_to_name(set.get(), ordinal, buffer));
    set.release();
    return names;
}

void VelmoAPI::walk_model(int root) {
    // The walk is bracketed by the begin and end codes passed to VelmoMeOpenRoot; the nodes those
    // two calls return are discarded.
    me_open_root_with_first_code();
    // Zero means the caller gave no root, so the root at position 0 is walked first.
    if (root == 0) root = me_open_root(0);
    walk_model_recursive(root, identifier_cache);
    const int count = me_root_count();
    // Positions 1 to count-1 follow whichever root was walked first: with count 3, positions 1 and
    // 2 come after it, even when the caller gave a nonzero root.
    for (int position = 1; position < count; ++position) walk_model_recursive(me_open_root(position), identifier_cache);
    me_open_root_with_second_code();
}

identifier_info& VelmoAPI::get_identifier_info(const std::wstring& name, bool create_handles) {
    const auto found = identifier_cache.find(name);
    if (found == identifier_cache.end())
        throw VelmoPyException(kBindingErrorCode, "[get_identifier_info] Identifier not found: " + toUtf8(name));
    identifier_info& entry = found->second;
    // Either handle already set means the work was done, and with create_handles false the entry
    // is returned as the walk left it. An entry whose handles both stay -1 enters the switch again
    // on every call.
    if (entry.data_handle != -1 || entry.procedure_handle != -1 || !create_handles) return entry;

    switch (entry.me_type) {
    case 1:
    case 10:
    case 11:
    case 12:
    case 20:
        // Each field is stored as soon as it is read: a later failure leaves the handle recorded.
        entry.data_handle = create_identifier(name);
        // The attribute details are read through the new handle, one engine call each.
        entry.dimension = value_card(entry.data_handle);
        entry.flags = attribute_flags(entry.data_handle);
        entry.velmo_type = attribute_type(entry.data_handle);
        entry.storage_type = attribute_storage(entry.data_handle);
        break;
    case kAttributeGatedNodeType:
        // A data handle is made only when the node's kDataHandleAttribute text is non-empty;
        // otherwise it stays -1 and the check repeats on the next call.
        if (!get_attribute(entry.me_handle, kDataHandleAttribute).empty()) entry.data_handle = create_identifier(name);
        break;
    case kProcedureNodeType: {
        // create_procedure returns the handle together with the argument types, which are moved
        // into the entry.
        auto [handle, types] = create_procedure(name);
        entry.procedure_handle = handle;
        entry.procedure_args_types = std::move(types);
        break;
    }
    default:
        // Other node types get no handle, so both stay -1.
        break;
    }
    return entry;
}

// ---- The walk ----------------------------------------------------------------------------------

void VelmoAPI::walk_model_recursive(int node, all_model_identifiers_map& catalogue) {
    // Zero ends the recursion, whether the caller passed it or it marks the end of a sibling
    // chain.
    if (node == 0) return;
    // Entries are map nodes: the reference survives the insertions of the recursion below.
    identifier_info& entry = catalogue[me_relative_name(node, 0)];
    // A name reached twice, in this walk or an earlier one, keeps one entry whose node is the last
    // one seen.
    entry.me_handle = node;
    try {
        entry.me_type = me_node_type(node);
        if (entry.me_type == kProcedureNodeType) return;  // a procedure's children are not identifiers
    } catch (const VelmoException& e) {
        // A node without a type is still catalogued and its children walked, with me_type left as
        // it was; any other engine error ends the walk.
        if (e.code() != kNodeWithoutTypeCode) throw;
    } catch (const std::exception& e) {
        // Any other std::exception is only reported, and the walk goes on to the children.
        std::cerr << "Error in walk_model_recursive: " << e.what() << '\n';
    }
    // Children are reached through the first child and then sibling links until the engine answers
    // 0.
    for (int child = me_first_child(node); child != 0; child = me_next_sibling(child))
        walk_model_recursive(child, catalogue);
}

std::wstring VelmoAPI::me_relative_name(int node, int relativeTo) {
    // The name is taken relative to node 0 and read once, so a longer one is cut at kNameCapacity.
    return readName(*this, [&](VelmoStringRecord* r) { return engine->VelmoMeRelativeName(node, relativeTo, r); });
}

// ---- One engine call each ------------------------------------------------------------------

int VelmoAPI::me_open_root_with_first_code() { return me_open_root(velmo_engine_codes::kModelWalkBegin); }

// Closes the walk opened with kModelWalkBegin; both codes go through VelmoMeOpenRoot.
int VelmoAPI::me_open_root_with_second_code() { return me_open_root(velmo_engine_codes::kModelWalkEnd); }

int VelmoAPI::me_open_root(int position) {
    int node = 0;
    handle_error(engine->VelmoMeOpenRoot(position, &node));
    return node;
}

int VelmoAPI::me_root_count() {
    int count = 0;
    handle_error(engine->VelmoMeRootCount(&count));
    return count;
}

int VelmoAPI::me_first_child(int node) {
    int child = 0;
    handle_error(engine->VelmoMeFirst(node, &child));
    return child;
}

int VelmoAPI::me_next_sibling(int node) {
    int next = 0;
    handle_error(engine->VelmoMeNext(node, &next));
    return next;
}

std::wstring VelmoAPI::me_name(int node) {
    return readName(*this, [&](VelmoStringRecord* r) { return engine->VelmoMeName(node, r); });
}

std::wstring VelmoAPI::me_attribute_name(int attribute) {
    return readName(*this, [&](VelmoStringRecord* r) { return engine->VelmoMeAttributeName(attribute, r); });
}

std::wstring VelmoAPI::me_type_name(int type) {
    return readName(*this, [&](VelmoStringRecord* r) { return engine->VelmoMeTypeName(type, r); });
}

int VelmoAPI::me_open_node(int value, const std::wstring& name) {
    int node = 0;
    // The engine takes the name before the value, the reverse of this member's parameter order.
    handle_error(engine->VelmoMeOpenNode(name.c_str(), value, &node));
    return node;
}

int VelmoAPI::me_node_type(int node) {
    int type = 0;
    handle_error(engine->VelmoMeType(node, &type));
    return type;
}

std::vector<int> VelmoAPI::me_attributes(int node) {
    // At most 256 attribute numbers are requested in one call.
    constexpr int kCapacity = 256;
    std::vector<int> attributes(kCapacity, 0);
    int count = 0;
    handle_error(engine->VelmoMeAttributes(node, attributes.data(), kCapacity, &count));
    // The vector is sized to the count the engine reports, and a negative count leaves it empty.
    attributes.resize(static_cast<std::size_t>(std::max(count, 0)));
    return attributes;
}

std::wstring VelmoAPI::attribute_name(int handle) {
    return readName(*this, [&](VelmoStringRecord* r) { return engine->VelmoAttributeName(handle, r); });
}

int VelmoAPI::value_card(int handle) {
    int card = 0;
    handle_error(engine->VelmoValueCard(handle, &card));
    return card;
}

void VelmoAPI::value_reset_handle(int handle) { handle_error(engine->VelmoValueResetHandle(handle)); }

int VelmoAPI::attribute_storage(int handle) {
    int storage = 0;
    handle_error(engine->VelmoAttributeStorage(handle, &storage));
    return storage;
}

int VelmoAPI::attribute_type(int handle) {
    int type = 0;
    handle_error(engine->VelmoAttributeType(handle, &type));
    return type;
}

int VelmoAPI::attribute_flags(int handle) {
    int flags = 0;
    handle_error(engine->VelmoAttributeFlagsGet(handle, &flags));
    return flags;
}

int VelmoAPI::set_element_number(int set, const std::wstring& name) {
    int element = 0, second = 0;
    // The third argument is passed as 0, and the engine's second output is dropped.
    handle_error(engine->VelmoSetElementNumber(set, name.c_str(), 0, &element, &second));
    return element;
}

VelmoAPI::NextValue VelmoAPI::value_next(int handle) {
    // Value-initialised, so the tuple and the value start at zero before the engine writes them.
    NextValue next{};
    handle_error(engine->VelmoValueNext(handle, next.tuple.data(), &next.value));
    return next;
}

int VelmoAPI::tuple_positions(int handle) {
    int full = 0, sliced = 0;
    handle_error(engine->VelmoAttributeDimension(handle, &full, &sliced));
    return sliced;
}

std::wstring_view VelmoAPI::set_ordinal_to_name(int set, int ordinal, std::wstring& buffer) {
    // The returned view points into the caller's buffer and stays valid only until that buffer is
    // next written or resized.
    return read_growing_text(buffer, kElementNameCapacity, [&](VelmoStringRecord* record) {
        return engine->VelmoSetOrdinalToName(set, ordinal, record);
    });
}

}  // namespace velmopy
