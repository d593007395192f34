/*
 * Keeps the one process-wide engine interface as a shared pointer that callers read, replace or
 * drop. requireCurrentEngine guards operations that reach the engine through this shared slot on
 * behalf of a particular connection. It accepts the caller's interface when it is the current
 * object itself, or when both resolve the same engine function address. Otherwise it refuses the
 * operation.
 */
#include "CurrentInterface.h"

#include <string>
#include <utility>

#include "Refusal.h"

namespace velmopy {

namespace {
// Function-local so that it exists before any user and is destroyed after every static that was
// constructed before its first use.
std::shared_ptr<EngineInterface>& current() {
    static std::shared_ptr<EngineInterface> engine;
    return engine;
}

const void* engineFunctionAddress(EngineInterface& engine) {
    // Interfaces that are not iFactoryManage give no address, so they can match only by identity.
    auto* managed = dynamic_cast<velmoifc_2_21::iFactoryManage*>(&engine);
    return managed ? managed->engineFunctionAddress() : nullptr;
}
}  // namespace

EngineInterface* get_velmo_interface() { return current().get(); }

std::shared_ptr<EngineInterface> shared_velmo_interface() { return current(); }

void set_current_velmo_interface(std::shared_ptr<EngineInterface> engine) { current() = std::move(engine); }

void release_current_velmo_interface() { current().reset(); }

void requireCurrentEngine(EngineInterface& connection, const char* operation) {
    EngineInterface* engine = get_velmo_interface();
    // This is the common case: the caller's interface is still the current one.
    if (engine == &connection) return;
    const void* reached = engine ? engineFunctionAddress(*engine) : nullptr;
    // The check requires a non-null address, so two interfaces that both lack one never count as
    // the same engine.
    if (reached && reached == engineFunctionAddress(connection)) return;
    refuse(operation,
           "This connection's engine library is not the one the current engine interface reaches: a later VelmoAPI "
           "loaded another engine library, so this operation cannot run on this connection");
}

}  // namespace velmopy
