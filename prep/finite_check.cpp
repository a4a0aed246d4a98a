#include "finite_check.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace kestrom::prep {

void check_finite_nodes(const model &m) {
    const std::size_t n = m.node_tags.size();
    for (std::size_t r = 0; r < n; ++r) {
        const double *c = m.node_coordinates.data() + 3 * r;
        if (std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2])) continue;
        char at[128];
        std::snprintf(at, sizeof at, "(%.6g, %.6g, %.6g)", c[0], c[1], c[2]);
        throw model_error("node " + std::to_string(m.node_tags[r]) + " is at " + at +
                          ", not a point of space: every coordinate must be a finite number");
    }
}

}  // namespace kestrom::prep
