#pragma once
// Table to engine, the second step: what the first step staged goes to the engine. The new elements
// reach their sets first; then each identifier in turn is emptied (unless "update") and written
// before the next one is touched. The engine has no transaction, so a refusal here cannot be
// undone; but after it every identifier is either as before or as the table says, except the one
// the refusal names, whose message says in which state it was left.

#include "StagedRows.h"

namespace velmopy {

void writeStaged(Plan& plan, Staged& staged);

}  // namespace velmopy
