/*
 * Answers the model-editor tree's questions on a loaded Model: it finds a node by name or root
 * position, reads its type and attribute texts, and writes attributes. Writing attribute
 * kSetAttribute of a node backed by an index identifier also rebinds that identifier's set. That
 * write is refused while any identifier lists the index among its indices. Every refusal is thrown
 * through fail with a code from Records.h.
 */
#include "ModelTree.h"

#include <algorithm>

#include "../engine/EngineNumbers.h"  // for the model-walk access codes only

namespace standin {

namespace {

// Attribute numbers start at 1; zero or a negative number fails as an invalid argument.
void requireAttributeNumber(int attribute) {
    if (attribute <= 0) fail(Code::InvalidArgument, L"attribute number " + std::to_wstring(attribute));
}

}  // namespace

int nodeNamed(const Model& m, std::wstring_view name) {
    const auto it = m.nodeByName.find(name);
    if (it == m.nodeByName.end()) fail(Code::UnknownIdentifier, L"no node is called " + inQuotes(name));
    return it->second;
}

int rootNode(const Model& m, int position) {
    // The walk's access codes are tested before the range check, so they give -1 instead of
    // failing.
    if (position == velmo_engine_codes::kModelWalkBegin || position == velmo_engine_codes::kModelWalkEnd) return -1;
    // The size is widened to long long for the message, so an empty root list reads "0..-1" rather
    // than a wrapped unsigned bound.
    if (position < 0 || static_cast<std::size_t>(position) >= m.roots.size())
        fail(Code::InvalidArgument, L"root position " + std::to_wstring(position) + L" is outside 0.." +
                                        std::to_wstring(static_cast<long long>(m.roots.size()) - 1));
    return m.roots[static_cast<std::size_t>(position)];
}

int nodeType(const Model& m, int node) {
    const Node& n = m.nodes[static_cast<std::size_t>(node)];
    // A nonzero typeError is itself the code the read fails with.
    if (n.typeError) fail(n.typeError, L"node " + inQuotes(n.name) + L" has no type");
    return n.type;
}

std::wstring_view nodeAttribute(const Model& m, int node, int attribute) {
    const Node& n = m.nodes[static_cast<std::size_t>(node)];
    const auto it = n.attributes.find(attribute);
    return it == n.attributes.end() ? std::wstring_view() : std::wstring_view(it->second);
}

void setNodeAttribute(Model& m, int node, int attribute, std::wstring value) {
    Node& n = m.nodes[static_cast<std::size_t>(node)];
    requireAttributeNumber(attribute);
    // A negative n.identifier means the node has no identifier, so only nodes backed by an Index
    // identifier take the binding path.
    const bool isIndex = n.identifier >= 0 && m.identifiers[static_cast<std::size_t>(n.identifier)].kind == IdentifierKind::Index;
    if (isIndex && attribute == kSetAttribute) {
        for (const Identifier& id : m.identifiers)
            if (std::find(id.indices.begin(), id.indices.end(), n.identifier) != id.indices.end())
                fail(Code::ReadOnly, L"index " + inQuotes(n.name) + L" is used by " + inQuotes(id.name) +
                                         L": its set cannot change");
        // An empty value unbinds the index (set -1); any other value must name a Set identifier,
        // whose set number is copied.
        int set = -1;
        if (!value.empty()) {
            const auto it = m.identifierByName.find(value);
            if (it == m.identifierByName.end() || m.identifiers[static_cast<std::size_t>(it->second)].kind != IdentifierKind::Set)
                fail(Code::UnknownIdentifier, L"no set is called " + inQuotes(value));
            set = m.identifiers[static_cast<std::size_t>(it->second)].set;
        }
        m.identifiers[static_cast<std::size_t>(n.identifier)].set = set;
    }
    // The text is stored last, so a refused binding leaves both the attribute and the identifier's
    // set as they were.
    n.attributes[attribute] = std::move(value);
}

const wchar_t* nodeTypeName(int type) {
    switch (type) {
        case NodeType::Set: return L"set";
        case NodeType::Index: return L"index";
        case NodeType::Parameter: return L"parameter";
        case NodeType::ElementParameter: return L"element parameter";
        case NodeType::StringParameter: return L"string parameter";
        case NodeType::Variable: return L"variable";
        case NodeType::Procedure: return L"procedure";
        case NodeType::Section: return L"section";
        default: fail(Code::InvalidArgument, L"unknown node type " + std::to_wstring(type));
    }
}

std::wstring attributeName(int attribute) {
    requireAttributeNumber(attribute);
    // For example 60 reads "set" and 7 becomes "attribute 7".
    return attribute == kSetAttribute ? std::wstring(L"set") : L"attribute " + std::to_wstring(attribute);
}

}  // namespace standin
