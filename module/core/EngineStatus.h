#pragma once
// Engine statuses to exceptions: the one place where a failed engine call becomes the engine's own
// last error.

#include "CurrentInterface.h"
#include "EngineText.h"

namespace velmopy {

// Returns for status 1 without calling the engine. Otherwise reads the engine's last error and
// throws EngineFailure(code, "Error code: <code>, message: <text>"), or VelmoPyException(100,
// "[handle_error] Could not get error message") when even that read fails.
void handle_error(EngineInterface& engine, int status);

// Throws an engine error already read as handle_error does.
[[noreturn]] void throwEngineError(const EngineError& error);

// Where a failed handle deletion cannot raise (destructors), it is one line on standard error:
// "Error deleting handle: <what>".
void reportHandleNotDeleted(const char* what) noexcept;
// VelmoIdentifierHandleDelete, its failure reported by that line with the engine's error as
// handle_error words it.
void deleteIdentifierHandleReporting(EngineInterface& engine, int handle) noexcept;

}  // namespace velmopy
