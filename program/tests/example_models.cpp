#include "example_models.hpp"

#include "kestrom.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kestrom::program_tests {

namespace {

bool in_box(const point &p, point low, point high) {
    for (int i = 0; i < 3; ++i)
        if (p[i] < low[i] || p[i] > high[i]) return false;
    return true;
}

bool in_unit_cube(const point &p) { return in_box(p, {0, 0, 0}, {1, 1, 1}); }
bool in_right_cube(const point &p) { return in_box(p, {1, 0, 0}, {2, 1, 1}); }

int two_cubes_region(const point &p) { return in_unit_cube(p) ? 1 : in_right_cube(p) ? 2 : 0; }
int unit_cube_region(const point &p) { return in_unit_cube(p) ? 1 : 0; }
int sphere_region(const point &p) { return p[0] * p[0] + p[1] * p[1] + p[2] * p[2] < 1 ? 1 : 0; }
int free_space(const point &) { return 0; }
int nested_region(const point &p) {
    return sphere_region(p) ? 2 : in_box(p, {-2, -2, -2}, {2, 2, 2}) ? 1 : 0;
}

bool never(const point &) { return false; }
bool always(const point &) { return true; }
bool on_plate(const point &c) { return c[2] > 0.5 - 1e-9 && c[2] < 0.5 + 1e-9; }
bool above_cubes(const point &c) { return c[2] > 1 + 1e-9; }

bool near(double a, double b) { return a > b - 1e-9 && a < b + 1e-9; }
bool on_floating_plate(const point &c) { return near(c[2], 1.5) && std::abs(c[0]) < 1 && std::abs(c[1]) < 1; }
bool on_lid(const point &c) { return near(c[2], 1) && c[0] < 1 + 1e-9; }
int either_cube(const point &p) { return in_unit_cube(p) || in_right_cube(p) ? 1 : 0; }

// Models whose metal faces do not depend on the options.
template <bool (*metal)(const point &)>
int fixed_kind(const point &centroid, const std::vector<std::string> &) {
    return metal(centroid) ? FACE_METAL : FACE_INTERFACE;
}

bool same_name(std::string a, std::string b) {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    return lower(std::move(a)) == lower(std::move(b));
}

// The left lid is in the group "Lid", metal only when named by --metal; the
// right lid is in "METAL_QUIET".
int named_lids_kind(const point &c, const std::vector<std::string> &metal_names) {
    if (!near(c[2], 1)) return FACE_INTERFACE;
    if (c[0] > 1) return FACE_METAL_QUIET;
    const bool named = std::any_of(metal_names.begin(), metal_names.end(),
                                   [](const std::string &n) { return same_name(n, "lid"); });
    return named ? FACE_METAL : FACE_INTERFACE;
}
// Inside the face x = 1 shared by the two cubes, off its border.
bool inside_shared_face(const point &m) {
    return near(m[0], 1) && m[1] > 1e-9 && m[1] < 1 - 1e-9 && m[2] > 1e-9 && m[2] < 1 - 1e-9;
}
// The lid's border where it meets the left cube's side faces.
bool lid_border_on_sides(const point &m) {
    return near(m[2], 1) && m[0] < 1 - 1e-9 && (near(m[0], 0) || near(m[1], 0) || near(m[1], 1));
}

}  // namespace

const std::vector<example_model> &example_models() {
    // Triangles of the structured meshes are at least 1/30 across; a sphere
    // meshed at size h sags by about h * h / 8 from the radius 1.
    static const std::vector<example_model> models{
        {"dielectric_sphere", true, 0.05, sphere_region, fixed_kind<never>, never, never},
        {"metal_cube", true, 1e-3, unit_cube_region, fixed_kind<always>, never, never},
        {"two_cubes", true, 1e-3, two_cubes_region, fixed_kind<never>, never, never},
        {"plate_through_cube", true, 1e-3, unit_cube_region, fixed_kind<on_plate>, never, never},
        {"metal_t_junction", true, 1e-3, free_space, fixed_kind<always>, never, never},
        {"combined", true, 1e-3, two_cubes_region, fixed_kind<above_cubes>, never, never},
        {"touching_cubes", true, 1e-3, two_cubes_region, fixed_kind<never>, never, never, ".stl"},
        {"nested_sphere", false, 0.1, nested_region, fixed_kind<on_floating_plate>, never, never},
        {"flawed_cubes", false, 1e-3, either_cube, fixed_kind<on_lid>, inside_shared_face,
         lid_border_on_sides},
        {"named_lids", false, 1e-3, two_cubes_region, named_lids_kind, never, lid_border_on_sides},
    };
    return models;
}

}  // namespace kestrom::program_tests
