#pragma once
// Engine statuses to exceptions: the one place where a failed engine call becomes the engine's own
// last error.

#include <string>
#include <string_view>

#include "CurrentInterface.h"
#include "EngineText.h"

namespace velmopy {

// Returns for status 1 without calling the engine. Otherwise reads the engine's last error and
// throws EngineFailure(code, "Error code: <code>, message: <text>"), or VelmoPyException(100,
// "[handle_error] Could not get error message") when even that read fails.
void handle_error(EngineInterface& engine, int status);

// Throws an engine error already read as handle_error does.
[[noreturn]] void throwEngineError(const EngineError& error);

// Throws an engine error already read as the failure of an operation on something it names:
// VelmoException(code, "[<operation>] <what>: <engine text> (error <code>)").
[[noreturn]] void throwEngineRefusal(const EngineError& error, std::string_view operation, const std::string& what);

// After a failed engine call: its last error read at once, before anything can overwrite it, and
// thrown by throwEngineRefusal (as handle_error does when it cannot be read). `what()` says what
// failed; it is called after the read, so it may ask the engine for names.
template <class What>
[[noreturn]] void refuseEngineFailure(EngineInterface& engine, std::string_view operation, What what) {
    const EngineError error = readLastError(engine, velmo_engine_codes::kErrorMessageCapacity);
    if (error.status != 1) throwEngineError(error);
    throwEngineRefusal(error, operation, what());
}

// Where a failed handle deletion cannot raise (destructors), it is one line on standard error:
// "Error deleting handle: <what>".
void reportHandleNotDeleted(const char* what) noexcept;
// VelmoIdentifierHandleDelete, its failure reported by that line with the engine's error as
// handle_error words it.
void deleteIdentifierHandleReporting(EngineInterface& engine, int handle) noexcept;

}  // namespace velmopy
