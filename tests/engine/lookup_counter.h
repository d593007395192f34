#pragma once
// The names the engine library linked into this program hands to dlsym, in order: shows when an
// interface looks an engine function up and when it uses the address it kept.

#include <string>
#include <vector>

namespace velmo_test {

// The names looked up since the last call, and forget them.
std::vector<std::string> takeLookups();

}  // namespace velmo_test
