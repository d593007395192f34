#pragma once
// The model-editor tree: nodes found by name or root position, their types and attributes.
// Nodes are Model::nodes indices; handles are the engine's business.

#include <string>
#include <string_view>

#include "Model.h"

namespace standin {

// The node of that name (names are unique model-wide).
int nodeNamed(const Model& m, std::wstring_view name);
// The root node at `position`; -1 for the model walk's access codes, which open no node.
int rootNode(const Model& m, int position);
// The node's type; a node read with a type error fails with that code.
int nodeType(const Model& m, int node);
// An attribute never set reads as the empty text.
std::wstring_view nodeAttribute(const Model& m, int node, int attribute);
// Attribute kSetAttribute of an index binds it to a set (or, empty, to none) while no identifier
// uses the index.
void setNodeAttribute(Model& m, int node, int attribute, std::wstring value);

const wchar_t* nodeTypeName(int type);  // fails for a number that is no node type
std::wstring attributeName(int attribute);

}  // namespace standin
