#include "stub_state.h"

namespace velmo_stub {

State& state() {
    static State instance;
    return instance;
}

void reset() { state() = State{}; }

}  // namespace velmo_stub
