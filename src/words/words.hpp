// How the programs built on the library (the preparation, the model check,
// the kestrom program) write counts and lists in their messages, so that
// every message words them alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kestrom::words {

// n with its digits in groups of three: 1234567 as "1,234,567".
std::string thousands(int64_t n);

// The items as a sentence lists them: "a", "a and b", "a, b and c". Past the
// first `listed` items the rest are counted: "a, b and 3 more".
std::string joined(const std::vector<std::string> &items,
                   std::size_t listed = std::numeric_limits<std::size_t>::max());
std::string joined(const std::vector<int32_t> &numbers,
                   std::size_t listed = std::numeric_limits<std::size_t>::max());

}  // namespace kestrom::words
