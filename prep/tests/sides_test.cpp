// Sides, face kinds and flags of models meshed by Gmsh: every triangle's
// regions are checked against the region that lies just off it, for nested,
// overlapping and touching volumes, sheets and a plate crossing a face.
#include "prep_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace prep_test;

namespace {

using point = std::array<double, 3>;

// Bounds are inclusive: a point exactly on a face counts as inside. The cases probe points just
// off a triangle, so which way a tie goes matters little.
bool in_box(const point &p, point low, point high) {
    for (int k = 0; k < 3; ++k)
        if (p[k] < low[k] || p[k] > high[k]) return false;
    return true;
}

// One model and what is known of it without meshing: region_at answers from plain geometry, so the
// prepared mesh is compared with an independent source.
struct sides_case {
    const char *name;
    const char *geo;
    std::function<int32_t(const point &)> region_at;
    std::vector<int32_t> regions;  // the regions listed, 0 first
};

}  // namespace

// Each model is meshed and prepared, then wrong_sides() compares both sides of every triangle with
// region_at, and the list of regions is compared separately, since a surplus region bounding no
// triangle would escape the first check.
TEST(sides, every_triangle_has_the_regions_that_lie_on_its_two_sides) {
    // The sphere must be tested before the cube, because its points lie in the cube too. 0.25 is
    // the radius 0.5 squared: (0.4, 0, 0) gives 0.16 and region 2, (0.6, 0, 0) gives 0.36 and
    // region 1.
    auto sphere_in_box = [](const point &p) {
        if (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] < 0.25) return 2;
        return in_box(p, {-1, -1, -1}, {1, 1, 1}) ? 1 : 0;
    };
    // The first two cases describe the same space, once with the sphere cut out of the cube and
    // once with it merely overlapping, so one region_at and one region list serve both.
    const sides_case cases[] = {
        {"a sphere inside a cube, fragmented: the sphere's surface bounds both",
         R"(SetFactory("OpenCASCADE");
            Box(1) = {-1, -1, -1, 2, 2, 2};
            Sphere(2) = {0, 0, 0, 0.5};
            BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }
            Physical Volume("glass", 2) = Volume In BoundingBox{-0.6, -0.6, -0.6, 0.6, 0.6, 0.6};
            Physical Volume("air", 1) = Volume{:};
            Physical Volume("air", 1) -= Volume In BoundingBox{-0.6, -0.6, -0.6, 0.6, 0.6, 0.6};
            Mesh.MeshSizeMax = 0.4;)",
         sphere_in_box,
         {0, 1, 2}},
        {"the same two volumes overlapping, not fragmented: the cube contains the sphere",
         R"(SetFactory("OpenCASCADE");
            Box(1) = {-1, -1, -1, 2, 2, 2};
            Sphere(2) = {0, 0, 0, 0.5};
            Physical Volume("air", 1) = {1};
            Physical Volume("glass", 2) = {2};
            Mesh.MeshSizeMax = 0.4;)",
         sphere_in_box,
         {0, 1, 2}},
        {"two cubes sharing a face",
         R"(SetFactory("OpenCASCADE");
            Box(1) = {0, 0, 0, 1, 1, 1};
            Box(2) = {1, 0, 0, 1, 1, 1};
            BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }
            Physical Volume(7) = Volume In BoundingBox{-0.1, -0.1, -0.1, 1.1, 1.1, 1.1};
            Physical Volume(3) = Volume In BoundingBox{0.9, -0.1, -0.1, 2.1, 1.1, 1.1};
            Mesh.MeshSizeMax = 0.5;)",
         [](const point &p) {
             if (!in_box(p, {0, 0, 0}, {2, 1, 1})) return 0;
             // The lower x has the higher tag, so regions numbered by position or by order of
             // volumes would fail here, while the list still comes out ascending as 0, 3, 7.
             return p[0] < 1 ? 7 : 3;
         },
         {0, 3, 7}},
        {"a sheet inside a cube and one outside it",
         R"(SetFactory("OpenCASCADE");
            Box(1) = {0, 0, 0, 1, 1, 1};
            Rectangle(10) = {0.25, 0.25, 0.5, 0.5, 0.5};
            Rectangle(11) = {2, 0, 0, 1, 1};
            BooleanFragments{ Volume{1}; Delete; }{ Surface{10}; Delete; }
            Physical Volume(4) = {1};
            Mesh.MeshSizeMax = 0.3;)",
         [](const point &p) {
             // The sheet at z = 0.5 inside the cube must have 4 on both sides; the one at x from 2
             // to 3 must have 0 on both.
             return in_box(p, {0, 0, 0}, {1, 1, 1}) ? 4 : 0;
         },
         {0, 4}},
        {"a plate crossing two faces of a cube, cutting it in halves of one region",
         R"(SetFactory("OpenCASCADE");
            Box(1) = {0, 0, 0, 1, 1, 1};
            Rectangle(100) = {-0.5, 0, 0.5, 2, 1};
            BooleanFragments{ Volume{1}; Delete; }{ Surface{100}; Delete; }
            Physical Volume(1) = Volume{:};
            Mesh.MeshSizeMax = 0.3;)",
         [](const point &p) {
             // The plate at z = 0.5 spans x from -0.5 to 1.5: between 0 and 1 it separates two
             // volumes of region 1, and beyond the cube it has 0 on both sides.
             return in_box(p, {0, 0, 0}, {1, 1, 1}) ? 1 : 0;
         },
         {0, 1}},
        {"a plate ending inside a cube: its inner part lies in the cube on both sides",
         R"(SetFactory("OpenCASCADE");
            Box(1) = {0, 0, 0, 1, 1, 1};
            Rectangle(100) = {-0.5, 0.2, 0.5, 1, 0.6};
            BooleanFragments{ Volume{1}; Delete; }{ Surface{100}; Delete; }
            Physical Volume(6) = Volume{:};
            Mesh.MeshSizeMax = 0.3;)",
         [](const point &p) {
             return in_box(p, {0, 0, 0}, {1, 1, 1}) ? 6 : 0;
         },
         {0, 6}},
        {"a cube with a spherical cavity: the cavity's wall is turned into the cavity",
         R"(SetFactory("OpenCASCADE");
            Box(1) = {-1, -1, -1, 2, 2, 2};
            Sphere(2) = {0.2, 0, 0, 0.5};
            BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }
            Physical Volume(9) = Volume{:};
            Mesh.MeshSizeMax = 0.4;)",
         [](const point &p) {
             // The cavity is tested first, as its points also lie within the cube's bounds. It
             // belongs to no volume, so it counts as outside, region 0.
             const double x = p[0] - 0.2;
             if (x * x + p[1] * p[1] + p[2] * p[2] < 0.25) return 0;
             return in_box(p, {-1, -1, -1}, {1, 1, 1}) ? 9 : 0;
         },
         {0, 9}},
    };
    for (const sides_case &c : cases) {
        SCOPED_TRACE(c.name);
        scratch_folder dir;
        // Declared inside the loop, so that notes heard in one case cannot fail the next.
        heard h;
        const prep::prepared_mesh m = prep::prepare(dir.write("model.geo", c.geo), {}, h.progress());
        // Guards the checks below: with no triangles, wrong_sides() would have nothing to find
        // wrong and would pass.
        ASSERT_GT(m.triangles.size(), 50u);
        // Sound models, each volume in a group: nothing to say.
        EXPECT_EQ(h.notes, std::vector<std::string>{});
        // Far enough off a facet of the sphere to clear the sphere's own
        // curvature, near enough to stay clear of the next surface.
        EXPECT_EQ(wrong_sides(m, c.region_at, 0.1), 0);
        std::vector<int32_t> regions;
        for (const prep::region_info &r : m.regions) regions.push_back(r.region);
        EXPECT_EQ(regions, c.regions);
    }
}

// A "pec" volume inside an "air" box, with the box's faces in groups of
// every kind of name. Face kinds, flags and unknown names follow the names,
// case-insensitively, and --metal and --inactive change them.
TEST(sides, face_kinds_and_flags_follow_names_and_options) {
    scratch_folder dir;
    // The margin e keeps surfaces lying exactly on a bounding box's limits inside it. The box's
    // faces at z = -1 and z = 1, and all faces of the inner cube, are in no physical surface.
    const std::string geo = dir.write("model.geo", R"(SetFactory("OpenCASCADE");
        Box(1) = {-1, -1, -1, 2, 2, 2};
        Box(2) = {-0.3, -0.3, -0.3, 0.6, 0.6, 0.6};
        BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }
        e = 1e-6;
        Physical Volume("PEC", 5) = Volume In BoundingBox{-0.3 - e, -0.3 - e, -0.3 - e, 0.3 + e, 0.3 + e, 0.3 + e};
        Physical Volume("air", 1) = Volume{:};
        Physical Volume("air", 1) -= Volume In BoundingBox{-0.3 - e, -0.3 - e, -0.3 - e, 0.3 + e, 0.3 + e, 0.3 + e};
        Physical Surface("METAL", 11) = Surface In BoundingBox{-1 - e, -1 - e, -1 - e, -1 + e, 1 + e, 1 + e};
        Physical Surface("Metal_Quiet", 12) = Surface In BoundingBox{1 - e, -1 - e, -1 - e, 1 + e, 1 + e, 1 + e};
        Physical Surface("plate", 13) = Surface In BoundingBox{-1 - e, -1 - e, -1 - e, 1 + e, -1 + e, 1 + e};
        Physical Surface("mystery", 14) = Surface In BoundingBox{-1 - e, 1 - e, -1 - e, 1 + e, 1 + e, 1 + e};
        Mesh.MeshSizeMax = 0.5;)");
    struct option_case {
        std::vector<std::string> metal;
        std::vector<int32_t> inactive;
        int32_t plate_kind;
        std::vector<std::string> unknown;
    };
    // "PLATE" is given in capitals while the group is "plate", so the second case also checks that
    // option names ignore case. Once named as metal, the plate is no longer unknown.
    const option_case cases[] = {
        {{}, {}, FACE_INTERFACE, {"plate", "mystery"}},
        {{"PLATE"}, {1}, FACE_METAL, {"mystery"}},
    };
    for (const option_case &c : cases) {
        prep::options opts;
        opts.metal_names = c.metal;
        opts.inactive_regions = c.inactive;
        const prep::prepared_mesh m = prep::prepare(geo, opts, {});
        EXPECT_EQ(m.unknown_names, c.unknown);
        ASSERT_EQ(m.regions.size(), 3u);
        // Regions are listed in ascending order, 0, 1, 5, so region 5 is at index 2.
        EXPECT_EQ(m.regions[2].region, 5);
        EXPECT_EQ(m.regions[2].name, "PEC");
        EXPECT_TRUE(m.regions[2].metal_filled);
        EXPECT_FALSE(m.regions[1].metal_filled);
        // The expected active flag of region 1, the only region a case makes inactive.
        const int air = c.inactive.empty() ? 1 : 0;

        // Triangles by where they lie: on the pec cube, or on a face of the box.
        int checked = 0;
        for (std::size_t t = 0; t < m.triangles.size(); ++t) {
            const mesh_triangle &r = m.triangles[t];
            double x = 0, y = 0, z = 0;
            for (int k = 0; k < 3; ++k) {
                // Triangles hold node tags, not positions, so the tag is looked up in node_tags,
                // which must be ascending. With tags 1, 2, 5, tag 5 gives i = 2 and its
                // coordinates start at index 6.
                const auto node =
                    std::lower_bound(m.node_tags.begin(), m.node_tags.end(), m.triangle_nodes[t][k]);
                const auto i = static_cast<std::size_t>(node - m.node_tags.begin());
                // A third of each corner adds up to the centroid, which on a flat face lies in
                // that face's plane.
                x += m.node_coordinates[3 * i] / 3;
                y += m.node_coordinates[3 * i + 1] / 3;
                z += m.node_coordinates[3 * i + 2] / 3;
            }
            // What stays an interface is the "mystery" face at y = 1 and the two ungrouped faces
            // at z = -1 and z = 1.
            int32_t kind = FACE_INTERFACE;
            // The inner cube reaches 0.3 along each axis, while a centroid on the outer box has
            // one coordinate near 1 in size. These faces are metal through the name of their
            // volume.
            if (std::max({std::abs(x), std::abs(y), std::abs(z)}) < 0.31) kind = FACE_METAL;  // the pec cube
            else if (x < -0.99) kind = FACE_METAL;
            else if (x > 0.99) kind = FACE_METAL_QUIET;
            else if (y < -0.99) kind = c.plate_kind;
            EXPECT_EQ(r.face_kind, kind) << "triangle " << t + 1 << " at x " << x << ", y " << y;
            // Region 5 is inactive in both cases because it is metal-filled, and region 0 stays
            // active even when the air does not.
            for (auto [region, active] :
                 {std::pair{r.region_a, r.active_a}, std::pair{r.region_b, r.active_b}})
                EXPECT_EQ(active, region == 5 ? 0 : region == 1 ? air : 1) << "region " << region;
            ++checked;
        }
        EXPECT_GT(checked, 100);
    }
}
