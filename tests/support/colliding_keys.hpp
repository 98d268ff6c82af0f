// Keys chosen to defeat a hashed table: strings that all share one value of the 64-bit standard
// library's string hash, for tests that a table of names or keys from outside bytes stays fast
// whatever the names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vondrel::test {

// count distinct keys: the prefix (a whole number of 8-byte words), "k" and seven lower-case letters
// or digits (a count in base 36), then eight solved bytes, none of them forbidden. Where std::hash is
// libstdc++'s 64-bit one all keys of one length share one hash, whatever their prefixes; elsewhere
// they are merely distinct. The fewer bytes are allowed, the longer the search: a key of printable
// ASCII takes some 7,000 tries.
std::vector<std::string> CollidingKeys(size_t count, std::string_view forbidden, std::string_view prefix = {});

// Fails the test unless every key shares the first one's hash, where CollidingKeys promises that.
void ExpectOneHash(const std::vector<std::string>& keys);

}  // namespace vondrel::test
