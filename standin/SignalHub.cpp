// The companion library beside the engine. The binding only looks its one function up and passes
// the result back unchanged; the stand-in hands out the address of a hub that does nothing.

#include <cstdint>

namespace {
struct SignalHub {
    int listeners = 0;
};
SignalHub hub;
}  // namespace

extern "C" __attribute__((visibility("default"))) std::intptr_t DLLGetSignalHub() {
    return reinterpret_cast<std::intptr_t>(&hub);
}
