#pragma once
// Allocations made through the global operator new of this test program so far: a data path that
// must not allocate per cell shows it as no change across its loop.

namespace exchange_test {

long allocationsSoFar();

}  // namespace exchange_test
