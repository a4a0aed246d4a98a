// example_models.hpp - the example models' geometry, written down once more
// from their .geo sources: which region a point lies in and which surfaces
// are metal. The tests probe both sides of every triangle with it.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kestrom::tool_tests {

using point = std::array<double, 3>;

struct example_model {
    std::string name;  // examples/models/<name>.msh and <name>.expected.json
    // How far off a triangle's centroid its two sides are probed: well
    // clear of the faceted surface, short of any other surface.
    double probe_distance;
    int (*region_at)(const point &p);     // the region a point off every surface lies in
    bool (*metal_at)(const point &centroid);  // whether a triangle there is a metal face
};

const std::vector<example_model> &example_models();

}  // namespace kestrom::tool_tests
