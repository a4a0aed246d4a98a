// How the conformity checks' messages go on after the first pair of
// surface entities they name.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace kestrom::prep {

// What follows the words for found[0] (each element with a surface and an
// other): ", surfaces 3 and 5 and surfaces 4 and 9 likewise", up to three
// pairs more by their surface entities, then how many more pairs there are;
// empty for a single pair.
template <class Pair>
std::string more_pairs_words(const std::vector<Pair> &found) {
    std::string s;
    constexpr std::size_t listed = 4;
    for (std::size_t i = 1; i < found.size() && i < listed; ++i)
        s += std::string(i + 1 == std::min(found.size(), listed) && found.size() <= listed ? " and" : ",") +
             " surfaces " + std::to_string(found[i].surface) + " and " + std::to_string(found[i].other);
    if (found.size() > listed) s += " and " + std::to_string(found.size() - listed) + " more pairs";
    if (found.size() > 1) s += " likewise";
    return s;
}

}  // namespace kestrom::prep
