#pragma once
// Every name handed to dlsym in this test program, in order: shows when the interface looks an
// engine function up and when it uses the address it kept.

#include <string>
#include <vector>

namespace velmo_test {

// The names looked up since the last call, and forget them.
std::vector<std::string> takeLookups();

}  // namespace velmo_test
