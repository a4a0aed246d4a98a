#include "finite_check.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace kestrom::prep {

void check_finite_nodes(const model &m) {
    const std::size_t n = m.node_tags.size();
    for (std::size_t r = 0; r < n; ++r) {
        const double *c = m.node_coordinates.data() + 3 * r;
        // Also false for NaN.
        if (std::abs(c[0]) <= largest_coordinate && std::abs(c[1]) <= largest_coordinate &&
            std::abs(c[2]) <= largest_coordinate)
            continue;
        char at[128];
        std::snprintf(at, sizeof at, "(%.6g, %.6g, %.6g)", c[0], c[1], c[2]);
        const bool finite = std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
        throw model_error("node " + std::to_string(m.node_tags[r]) + " is at " + at +
                          (finite ? ", past 1e30 in a coordinate: no model is that large, and the "
                                    "geometry's products of such coordinates overflow"
                                  : ", not a point of space: every coordinate must be a finite number"));
    }
}

}  // namespace kestrom::prep
