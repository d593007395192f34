#include "stub_state.h"

namespace velmo_stub {

// Never destroyed: a stub's unload hook may log at exit after every static object is gone, when an
// interface object released at exit closes it (the factory's kept objects are released then).
State& state() {
    static State* const instance = new State;
    return *instance;
}

void reset() { state() = State{}; }

}  // namespace velmo_stub
