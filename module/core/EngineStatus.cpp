#include "EngineStatus.h"

#include <string>

#include "Refusal.h"
#include "VelmoException.h"

namespace velmopy {

void handle_error(EngineInterface& engine, int status) {
    if (status == 1) return;
    throwEngineError(readLastError(engine, velmo_engine_codes::kErrorMessageCapacity));
}

void throwEngineError(const EngineError& error) {
    if (error.status != 1) throw VelmoPyException(kBindingErrorCode, "[handle_error] Could not get error message");
    throw VelmoException(error.code, L"Error code: " + std::to_wstring(error.code) + L", message: " + error.text);
}

void throwEngineRefusal(const EngineError& error, std::string_view operation, const std::string& what) {
    throw VelmoException(error.code, message("[", operation, "] ", what, ": ", error.text, " (error ", error.code, ")"));
}

}  // namespace velmopy
