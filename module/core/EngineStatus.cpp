/*
 * Turns engine statuses into C++ exceptions and error reports. A status of 1 passes; any other
 * makes the engine's last error the exception. If reading that last error fails too, a binding
 * error is raised instead. The handle-deleting helper and the report function never throw, so
 * destructors and cleanup paths can use them.
 */
#include "EngineStatus.h"

#include <iostream>
#include <string>

#include "Refusal.h"
#include "VelmoException.h"

namespace velmopy {

void handle_error(EngineInterface& engine, int status) {
    if (status == 1) return;
    throwEngineError(readLastError(engine, velmo_engine_codes::kErrorMessageCapacity));
}

void throwEngineError(const EngineError& error) {
    // A status other than 1 here means the error message itself could not be read.
    if (error.status != 1) throw VelmoPyException(kBindingErrorCode, "[handle_error] Could not get error message");
    throw EngineFailure(error.code, L"Error code: " + std::to_wstring(error.code) + L", message: " + error.text);
}

void reportHandleNotDeleted(const char* what) noexcept {
    try {
        // The report is written inside a try because a noexcept function must not let a stream
        // failure escape.
        std::cerr << "Error deleting handle: " << what << '\n';
    } catch (...) {
        // Standard error itself failed: nothing is left to write to.
    }
}

void deleteIdentifierHandleReporting(EngineInterface& engine, int handle) noexcept {
    try {
        // Any failure to delete, whether an engine error or something else, becomes one line on
        // standard error.
        handle_error(engine, engine.VelmoIdentifierHandleDelete(handle));
    } catch (const std::exception& e) {
        reportHandleNotDeleted(e.what());
    } catch (...) {
        reportHandleNotDeleted("unknown failure");
    }
}

void throwEngineRefusal(const EngineError& error, std::string_view operation, const std::string& what) {
    // For operation "read", text "bad index" and code 5, with what "Reading x", the message is
    // "[read] Reading x: bad index (error 5)".
    throw VelmoException(error.code, message("[", operation, "] ", what, ": ", error.text, " (error ", error.code, ")"));
}

}  // namespace velmopy
