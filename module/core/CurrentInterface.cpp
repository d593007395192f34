#include "CurrentInterface.h"

#include <utility>

namespace velmopy {

namespace {
// Function-local so that it exists before any user and is destroyed after every static that was
// constructed before its first use.
std::shared_ptr<EngineInterface>& current() {
    static std::shared_ptr<EngineInterface> engine;
    return engine;
}
}  // namespace

EngineInterface* get_velmo_interface() { return current().get(); }

void set_current_velmo_interface(std::shared_ptr<EngineInterface> engine) { current() = std::move(engine); }

void release_current_velmo_interface() { current().reset(); }

}  // namespace velmopy
