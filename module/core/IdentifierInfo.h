#pragma once
// The catalogue record of one model identifier and the catalogue type that maps identifier names
// to it. The model walk fills the node fields; handles and attributes come on first use.

#include <string>
#include <unordered_map>
#include <vector>

namespace velmopy {

struct identifier_info {
    int me_handle = 0;          // model-editor node
    int data_handle = -1;       // engine identifier handle; -1: none yet
    int me_type = 0;            // model-editor node type
    int velmo_type = 0;         // engine identifier type
    int dimension = 0;          // value count the engine reports
    int flags = 0;              // engine identifier flags
    int storage_type = 0;       // 1 double, 2 integer, 3 element, 4 string
    int procedure_handle = -1;  // engine procedure handle; -1: none yet
    std::vector<int> procedure_args_types;  // one type word per procedure argument
};

// Identifier name -> record; Python sees this type as all_model_identifiers_map.
using all_model_identifiers_map = std::unordered_map<std::wstring, identifier_info>;

}  // namespace velmopy
