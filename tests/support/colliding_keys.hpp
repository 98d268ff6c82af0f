// Keys chosen to defeat a hashed table: 16-byte strings that all share one value of the 64-bit
// standard library's string hash, for tests that a table of names or keys from outside bytes stays
// fast whatever the names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vondrel::test {

// count distinct 16-byte keys holding none of the forbidden bytes, "k" and seven lower-case letters
// or digits (a count in base 36) then eight solved bytes. Where std::hash is libstdc++'s 64-bit one
// they all share one hash; elsewhere they are merely distinct. The fewer bytes are allowed, the
// longer the search: a key of printable ASCII takes some 7,000 tries.
std::vector<std::string> CollidingKeys(size_t count, std::string_view forbidden);

}  // namespace vondrel::test
