// The usual ways of drawing a model wrong: a sheet, patch or ground plane
// drawn on a face, a body resting on another, bodies a hairline apart. Each
// is refused, naming the surfaces and the fix; fragmented, each is taken,
// with the areas of its faces by kind and regions as figured by hand.
#include "prep_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

using namespace prep_test;

namespace {

const char *fragment = "BooleanFragments{ Volume{:}; Delete; }{ Surface{:}; Delete; }\n";

// The faces' area by (face kind, higher region, lower region).
using face_key = std::tuple<int32_t, int32_t, int32_t>;
std::map<face_key, double> areas(const prep::prepared_mesh &mesh) {
    std::map<int64_t, std::size_t> rank;
    for (std::size_t i = 0; i < mesh.node_tags.size(); ++i) rank[mesh.node_tags[i]] = i;
    std::map<face_key, double> out;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        double p[3][3];
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c)
                p[k][c] = mesh.node_coordinates[3 * rank[mesh.triangle_nodes[t][k]] + c];
        double u[3], v[3];
        for (int c = 0; c < 3; ++c) u[c] = p[1][c] - p[0][c], v[c] = p[2][c] - p[0][c];
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const mesh_triangle &r = mesh.triangles[t];
        const int32_t kind = r.face_kind == FACE_INTERFACE ? FACE_INTERFACE : FACE_METAL;
        out[{kind, std::max(r.region_a, r.region_b), std::min(r.region_a, r.region_b)}] +=
            std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
    }
    return out;
}

}  // namespace

TEST(contacts, each_usual_mistake_is_refused_and_taken_fragmented_with_its_hand_figures) {
    scratch_folder dir;
    const double pi = std::acos(-1.0);
    const int metal = FACE_METAL, face = FACE_INTERFACE;
    struct mistake {
        const char *what;
        std::string drawing;                 // the bodies and sheets, before any groups
        std::string groups;                  // after fragmenting, by place
        const char *words;                   // of the refusal
        std::map<face_key, double> figures;  // fragmented, by hand
        double tolerance;                    // relative: a curve's mesh cuts its area short
    };
    // Groups by place: a bounding box around the sheet's plane picks the
    // metal surfaces whatever tags fragmenting gives them.
    const mistake cases[] = {
        {"a metal patch on a substrate's top face (2 x 2 x 0.2, patch 1 x 1)",
         "Box(1) = {0, 0, 0, 2, 2, 0.2};\nRectangle(10) = {0.5, 0.5, 0.2, 1, 1};\n",
         "Physical Volume(\"substrate\", 1) = {1};\n"
         "Physical Surface(\"metal\", 20) = Surface In BoundingBox{0.49, 0.49, 0.19, 1.51, 1.51, 0.21};\n",
         "surfaces 6 and 10 lie on one another over part of a face without sharing their nodes (near (",
         {{{metal, 1, 0}, 1.0}, {{face, 1, 0}, 9.6 - 1.0}},
         1e-9},
        {"a metal ground plane (3 x 3) under a unit box",
         "Box(1) = {0, 0, 0, 1, 1, 1};\nRectangle(10) = {-1, -1, 0, 3, 3};\n",
         "Physical Volume(\"glass\", 1) = {1};\n"
         "Physical Surface(\"metal\", 20) = Surface In BoundingBox{-1.1, -1.1, -0.1, 2.1, 2.1, 0.1};\n",
         "surfaces 5 and 10 lie on one another over part of a face",
         {{{metal, 1, 0}, 1.0}, {{metal, 0, 0}, 8.0}, {{face, 1, 0}, 5.0}},
         1e-9},
        {"a dielectric cylinder (r 0.5, h 1) on a larger metal disk (r 1.5)",
         "Cylinder(1) = {0, 0, 0, 0, 0, 1, 0.5};\nDisk(10) = {0, 0, 0, 1.5};\n",
         "Physical Volume(\"glass\", 1) = {1};\n"
         "Physical Surface(\"metal\", 20) = Surface In BoundingBox{-1.6, -1.6, -0.1, 1.6, 1.6, 0.1};\n",
         "surfaces 3 and 10 lie on one another over part of a face",
         {{{metal, 1, 0}, pi * 0.25}, {{metal, 0, 0}, pi * (2.25 - 0.25)}, {{face, 1, 0}, pi * (1 + 0.25)}},
         0.03},
        {"a block (1.6 x 1.6 x 0.4) resting on a cylinder (r 0.5, h 1) and overhanging it",
         "Cylinder(1) = {0, 0, 0, 0, 0, 1, 0.5};\nBox(2) = {-0.8, -0.8, 1, 1.6, 1.6, 0.4};\n",
         "Physical Volume(\"post\", 1) = Volume In BoundingBox{-0.6, -0.6, -0.1, 0.6, 0.6, 1.1};\n"
         "Physical Volume(\"block\", 2) = Volume In BoundingBox{-0.9, -0.9, 0.9, 0.9, 0.9, 1.5};\n",
         "surfaces 2 and 8 lie on one another over part of a face",
         {{{face, 2, 1}, pi * 0.25},
          {{face, 1, 0}, pi * (1 + 0.25)},
          {{face, 2, 0}, 2 * 2.56 + 4 * 0.64 - pi * 0.25}},
         0.03},
        {"a metal sheet (1 x 0.6) half on a unit box's top face and half beyond it",
         "Box(1) = {0, 0, 0, 1, 1, 1};\nRectangle(10) = {0.5, 0.2, 1, 1, 0.6};\n",
         "Physical Volume(\"glass\", 1) = {1};\n"
         "Physical Surface(\"metal\", 20) = Surface In BoundingBox{0.49, 0.19, 0.99, 1.51, 0.81, 1.01};\n",
         "surfaces 6 and 10 lie on one another over part of a face",
         {{{metal, 1, 0}, 0.3}, {{metal, 0, 0}, 0.3}, {{face, 1, 0}, 6 - 0.3}},
         1e-9},
        {"unit boxes 1e-7 apart, facing over a quarter of a face",
         "Box(1) = {0, 0, 0, 1, 1, 1};\nBox(2) = {1.0000001, 0.5, 0.5, 1, 1, 1};\n",
         "Physical Volume(\"a\", 1) = Volume In BoundingBox{-0.1, -0.1, -0.1, 1.01, 1.1, 1.1};\n"
         "Physical Volume(\"b\", 2) = Volume In BoundingBox{0.99, 0.4, 0.4, 2.1, 1.6, 1.6};\n",
         "surfaces 2 and 7 lie on one another over part of a face",
         {{{face, 2, 1}, 0.25}, {{face, 1, 0}, 6 - 0.25}, {{face, 2, 0}, 6 - 0.25}},
         1e-6},
    };
    for (const mistake &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string start = "SetFactory(\"OpenCASCADE\");\nMesh.MeshSizeMax = 0.2;\n";
        dir.write("drawn.geo", start + c.drawing + c.groups);
        const std::string error = error_of([&] { prep::prepare(dir.path("drawn.geo"), {}, {}); });
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
        EXPECT_NE(error.find("BooleanFragments"), std::string::npos) << error;
        // Boxes a hairline apart are meant touching: so drawn, fragmented.
        std::string drawn = c.drawing;
        const std::size_t hairline = drawn.find("1.0000001");
        if (hairline != std::string::npos) drawn.replace(hairline, 9, "1");
        dir.write("fragmented.geo", start + drawn + fragment + c.groups);
        prep::prepared_mesh mesh;
        EXPECT_EQ(error_of([&] { mesh = prep::prepare(dir.path("fragmented.geo"), {}, {}); }), "");
        const std::map<face_key, double> got = areas(mesh);
        for (const auto &[key, area] : got)
            EXPECT_EQ(c.figures.count(key), 1u)
                << "a face of kind " << std::get<0>(key) << " between regions " << std::get<1>(key) << " and "
                << std::get<2>(key) << ", area " << area;
        for (const auto &[key, area] : c.figures) {
            const auto it = got.find(key);
            ASSERT_NE(it, got.end()) << "no face of kind " << std::get<0>(key) << " between regions "
                                     << std::get<1>(key) << " and " << std::get<2>(key);
            EXPECT_NEAR(it->second, area, c.tolerance * area);
        }
    }
}
