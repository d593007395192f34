#include "EngineStatus.h"

#include <string>

#include "VelmoException.h"

namespace velmopy {

void handle_error(EngineInterface& engine, int status) {
    if (status == 1) return;
    throwEngineError(readLastError(engine, velmo_engine_codes::kErrorMessageCapacity));
}

void throwEngineError(const EngineError& error) {
    if (error.status != 1) throw VelmoPyException(kBindingErrorCode, "[handle_error] Could not get error message");
    throw EngineFailure(error.code, L"Error code: " + std::to_wstring(error.code) + L", message: " + error.text);
}

}  // namespace velmopy
