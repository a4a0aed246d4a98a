/*
 * Pairs each example model's name with a probe distance and two functions, one giving the region
 * of a point, the other telling from a triangle's centroid whether it is metal. Callers reach them
 * through the table that example_models returns.
 */
#include "example_models.hpp"

namespace kestrom::tool_tests {

namespace {

bool in_box(const point &p, point low, point high) {
    for (int i = 0; i < 3; ++i)
        if (p[i] < low[i] || p[i] > high[i]) return false;
    return true;
}

bool in_unit_cube(const point &p) { return in_box(p, {0, 0, 0}, {1, 1, 1}); }
bool in_right_cube(const point &p) { return in_box(p, {1, 0, 0}, {2, 1, 1}); }

// Box bounds are inclusive, so a point on the shared face, such as (1, 0.5, 0.5), lies in both
// cubes and gets region 1 because the unit cube is tested first.
int two_cubes_region(const point &p) { return in_unit_cube(p) ? 1 : in_right_cube(p) ? 2 : 0; }
int unit_cube_region(const point &p) { return in_unit_cube(p) ? 1 : 0; }
int sphere_region(const point &p) { return p[0] * p[0] + p[1] * p[1] + p[2] * p[2] < 1 ? 1 : 0; }
int free_space(const point &) { return 0; }

bool never(const point &) { return false; }
bool always(const point &) { return true; }
// A computed centroid may miss z = 0.5 by rounding, hence the 1e-9 band.
bool on_plate(const point &c) { return c[2] > 0.5 - 1e-9 && c[2] < 0.5 + 1e-9; }
bool above_cubes(const point &c) { return c[2] > 1 + 1e-9; }

}  // namespace

const std::vector<example_model> &example_models() {
    // Triangles of the structured meshes are at least 1/30 across, the
    // sphere's faceting sags by under 0.01 from the radius 1.
    static const std::vector<example_model> models{
        {"dielectric_sphere", 0.05, sphere_region, never},
        {"metal_cube", 1e-3, unit_cube_region, always},
        {"two_cubes", 1e-3, two_cubes_region, never},
        {"plate_through_cube", 1e-3, unit_cube_region, on_plate},
        {"metal_t_junction", 1e-3, free_space, always},
        {"combined", 1e-3, two_cubes_region, above_cubes},
    };
    return models;
}

}  // namespace kestrom::tool_tests
