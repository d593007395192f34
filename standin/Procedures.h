#pragma once
// Procedures: found by name and run on the arguments a caller passes, one record per declared
// argument type word.

#include <string_view>

#include "Model.h"
#include "Records.h"

namespace standin {

// The procedure of that name; another node's name fails as the wrong kind.
int procedureNamed(const Model& m, std::wstring_view name);
// Runs the procedure's action and gives its result.
int runProcedure(Model& m, const Procedure& p, const ValueRecord* arguments);

}  // namespace standin
