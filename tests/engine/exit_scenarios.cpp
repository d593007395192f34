// What goes on at process exit when nothing but the interfaces ever touched the stubs' log: the
// factory is made before the first stub loads, and so before the log, which the stubs' load hooks
// make. The factory is then released after the log would be, and the unload hook of the library it
// lets go of still writes to the log. Its own process, as CMakeLists.txt runs it.

#include <gtest/gtest.h>

#include "InterfaceFactory.h"
#include "stub_fixture.h"

namespace {

using namespace velmoifc_2_21;
using velmo_test::stubFolder;

// LD_LIBRARY_PATH: none. Passes when the process then exits cleanly.
TEST(Exit, FamilyObjectReleasedAtExitOverA313NarrowEngine) {
    ASSERT_NE(createCcpInterface(false, stubFolder("engine313asc").c_str()), nullptr);
}

}  // namespace
