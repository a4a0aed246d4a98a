// example_models.hpp - the example models' geometry, written down once more
// from their .geo sources: which region a point lies in, which surfaces are
// metal, and where the model's flaws lie. The tests probe both sides of every
// triangle and the place of every warned edge with it.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kestrom::program_tests {

using point = std::array<double, 3>;

struct example_model {
    std::string name;  // <name><input> and <name>.expected.json
    bool bundled;      // in examples/models, else among the tests' own models
    // How far off a triangle's centroid its two sides are probed: well
    // clear of the faceted surface, short of any other surface.
    double probe_distance;
    int (*region_at)(const point &p);  // the region a point off every surface lies in
    // The face kind of a triangle there, with these names given by --metal.
    int (*face_kind_at)(const point &centroid, const std::vector<std::string> &metal_names);
    // Whether an edge with this midpoint may be warned about as a redundant
    // interface, or as beside a superfluous metal face.
    bool (*redundant_at)(const point &midpoint);
    bool (*superfluous_at)(const point &midpoint);
    // The file the program reads: a Gmsh mesh with its .geo source beside
    // it, or a surface mesh (".stl") with none.
    std::string input = ".msh";
};

const std::vector<example_model> &example_models();

}  // namespace kestrom::program_tests
