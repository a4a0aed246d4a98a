// Touching bodies that each keep their own copy of the face between them:
// in a mesh or a .geo they are refused, naming the surfaces, since both
// copies would open onto region 0; a CAD file is fragmented on reading, so
// that its touching solids share their faces and the regions come out.
#include "prep_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

using namespace prep_test;

namespace {

// Two unit cubes touching at x = 1, drawn apart and never fragmented.
const char *touching_cubes = R"(SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Box(2) = {1, 0, 0, 1, 1, 1};
Physical Volume("left", 1) = {1};
Physical Volume("right", 2) = {2};
Physical Surface(10) = Surface{:};
)";

}  // namespace

TEST(coincident_surfaces, copies_of_one_face_are_refused_naming_the_surfaces) {
    scratch_folder dir;
    struct copy_case {
        const char *what;
        std::string geo;
    };
    const copy_case cases[] = {
        {"identical meshes on both copies",
         std::string(touching_cubes) + "Transfinite Curve{:} = 5;\nTransfinite Surface{:};\n"},
        {"copies meshed apart, meeting only along their border",
         std::string(touching_cubes) + "Mesh.MeshSizeMax = 0.3;\n"},
        {"a sphere drawn anew in the hole it cut: curved copies meshed apart",
         R"(SetFactory("OpenCASCADE");
            Box(1) = {-1, -1, -1, 2, 2, 2};
            Sphere(2) = {0, 0, 0, 0.5};
            BooleanDifference(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };
            Sphere(4) = {0, 0, 0, 0.5};
            Physical Volume("air", 1) = {3};
            Physical Volume("glass", 2) = {4};
            Physical Surface(10) = Surface{:};
            Mesh.MeshSizeMax = 0.3;)"},
    };
    for (const copy_case &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("model.geo", c.geo);
        for (const std::string &path : {dir.path("model.geo"), dir.mesh("model.geo", "model.msh")}) {
            const std::string error = error_of([&] { prep::prepare(path, {}, {}); });
            EXPECT_NE(error.find("lie on one another without sharing their nodes"), std::string::npos)
                << path << ": " << error;
            EXPECT_NE(error.find("BooleanFragments"), std::string::npos) << error;
        }
    }
    // Naming: the two cubes' faces at x = 1 are surfaces 2 and 7.
    dir.write("model.geo", std::string(touching_cubes) + "Mesh.MeshSizeMax = 0.5;\n");
    const std::string error = error_of([&] { prep::prepare(dir.path("model.geo"), {}, {}); });
    EXPECT_NE(error.find("surfaces 2 and 7 lie on one another"), std::string::npos) << error;
}

// The same two cubes, fragmented, with a sphere inside the first, exported
// as STEP: the file holds each solid whole, so the face at x = 1 and the
// sphere come twice. Read, they are one surface each: no side inside the
// model is region 0, and the edges round the shared face are junctions.
// Upper-case extensions are read as what they name.
TEST(coincident_surfaces, cad_file_is_fragmented_so_touching_solids_share_faces) {
    scratch_folder dir;
    dir.write("model.geo", R"(SetFactory("OpenCASCADE");
        Box(1) = {0, 0, 0, 1, 1, 1};
        Box(2) = {1, 0, 0, 1, 1, 1};
        Sphere(3) = {0.5, 0.5, 0.5, 0.3};
        BooleanFragments{ Volume{1, 2}; Delete; }{ Volume{3}; Delete; })");
    const std::string step = dir.path("model.step");
    ASSERT_EQ(
        std::system(("gmsh -0 '" + dir.path("model.geo") + "' -o '" + step + "' > /dev/null 2>&1").c_str()),
        0);
    std::filesystem::copy_file(step, dir.path("MODEL.STEP"));
    for (const std::string &path : {step, dir.path("MODEL.STEP")}) {
        SCOPED_TRACE(path);
        prep::options opts;
        opts.mesh_size = 0.25;
        const prep::prepared_mesh m = prep::prepare(path, opts, {});
        ASSERT_FALSE(m.triangles.empty());
        EXPECT_EQ(m.regions.size(), 4u);
        auto on_outer_boundary = [&](std::size_t t) {
            for (int k = 0; k < 3; ++k) {
                double c = 0;
                for (int64_t node : m.triangle_nodes[t]) {
                    const auto r = static_cast<std::size_t>(
                        std::lower_bound(m.node_tags.begin(), m.node_tags.end(), node) - m.node_tags.begin());
                    c += m.node_coordinates[3 * r + static_cast<std::size_t>(k)] / 3;
                }
                const double high = k == 0 ? 2 : 1;
                if (std::abs(c) < 1e-9 || std::abs(c - high) < 1e-9) return true;
            }
            return false;
        };
        int wrong = 0;
        for (std::size_t t = 0; t < m.triangles.size(); ++t) {
            const int zero_sides = (m.triangles[t].region_a == 0) + (m.triangles[t].region_b == 0);
            wrong += zero_sides != (on_outer_boundary(t) ? 1 : 0);
        }
        EXPECT_EQ(wrong, 0) << "triangles with region 0 where it is not";
        int64_t junctions = 0;
        for (int64_t e = 0; e < m.edge_count(); ++e)
            junctions += m.edges[static_cast<std::size_t>(e * m.edge_columns)] > 2;
        EXPECT_GT(junctions, 0);
    }
}
