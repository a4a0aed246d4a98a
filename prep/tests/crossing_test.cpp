// Surfaces that cross one another away from shared nodes (overlapping
// bodies, a body or a sheet through another, never fragmented) are refused,
// naming the surfaces; triangles that only touch, share nodes or lie in one
// plane are not crossings, and the same models fragmented are taken.
#include "prep_fixtures.hpp"

#include <gtest/gtest.h>

using namespace prep_test;

namespace {

const char *overlapping_boxes = R"(SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Box(2) = {0.5, 0.3, 0.2, 1, 1, 1};
)";
const char *boxes_groups = R"(Physical Volume("a", 1) = {1};
Physical Volume("b", 2) = {2};
Physical Surface(10) = Surface{:};
)";
const char *sphere_through_plate = R"(SetFactory("OpenCASCADE");
Sphere(1) = {0, 0, 0, 0.5};
Rectangle(10) = {-1, -1, 0.1, 2, 2};
)";
const char *sheet_through_box = R"(SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Rectangle(10) = {0.2, 0.2, 0.5, 0.6, 1.2};
)";
// A metal plate in the plane x = 1.75 through the top face (z = 2) of a box
// around another, never fragmented with it; three nodes to every curve put
// a node line of the plate's mesh in the face's plane, so that no triangle
// of the plate has corners strictly on both sides of it.
const char *plate_through_face = R"(SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 2, 2, 2};
Box(2) = {0.5, 0.5, 0.5, 1, 1, 1};
BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }
Point(101) = {1.75, 0.75, 1.75};
Point(102) = {1.75, 1.25, 1.75};
Point(103) = {1.75, 1.25, 2.25};
Point(104) = {1.75, 0.75, 2.25};
Line(101) = {101, 102};
Line(102) = {102, 103};
Line(103) = {103, 104};
Line(104) = {104, 101};
Curve Loop(100) = {101, 102, 103, 104};
Plane Surface(100) = {100};
)";
const char *plate_groups = R"(inner() = Volume In BoundingBox{0.4, 0.4, 0.4, 1.6, 1.6, 1.6};
outer() = Volume{:};
outer() -= inner();
Physical Volume("outer", 1) = {outer()};
Physical Volume("inner", 2) = {inner()};
Physical Surface("metal", 20) = Surface In BoundingBox{1.74, 0.74, 1.74, 1.76, 1.26, 2.26};
Physical Surface(21) = Surface{:};
)";
// A metal plate in the plane x = 1, spanning y from `from` to `to` and z
// from 1.5 to 2.5, through the top face (z = 2) of a box 2 on a side,
// never fragmented with it. Meshed transfinite (five nodes to each of the
// box's curves, three to the plate's), the face has a node line at x = 1
// and the plate one at z = 2: both meshes have edges along the line where
// the plate passes through the face, and neither has a triangle reaching
// across the other's plane. With y from 0.5 to 1.5 every node of the
// plate's line is at a node of the face's; from 0.6 to 1.4 only the middle
// one; from 0.75 to 1.25 the plate's edges lie within the face's. From z =
// low = 2 instead, the plate stands on the face by its border there.
std::string plate_along_face_line(const std::string &from, const std::string &to,
                                  const std::string &low = "1.5") {
    std::string geo = "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 2, 2, 2};\n";
    const std::string corners[4][2] = {{from, low}, {to, low}, {to, "2.5"}, {from, "2.5"}};
    for (int i = 0; i < 4; ++i)
        geo +=
            "Point(" + std::to_string(101 + i) + ") = {1, " + corners[i][0] + ", " + corners[i][1] + "};\n";
    return geo + R"(Line(101) = {101, 102};
Line(102) = {102, 103};
Line(103) = {103, 104};
Line(104) = {104, 101};
Curve Loop(100) = {101, 102, 103, 104};
Plane Surface(100) = {100};
)";
}
const char *plate_along_groups = R"(Physical Volume("glass", 1) = {1};
Physical Surface("metal", 20) = Surface In BoundingBox{0.99, 0.4, 1.4, 1.01, 1.6, 2.6};
Physical Surface(21) = Surface{:};
)";
const char *plate_along_mesh =
    "Transfinite Curve{1:12} = 5;\nTransfinite Curve{101:104} = 3;\nTransfinite Surface{:};\n";
const char *plate_spans[][2] = {{"0.5", "1.5"}, {"0.6", "1.4"}, {"0.75", "1.25"}};
// Eight unit cubes in a stack, sharing their faces: each face meets more
// than eight others, which the check treats apart.
const char *stack_of_cubes = R"(SetFactory("OpenCASCADE");
v = 0;
For i In {0:1}
  For j In {0:1}
    For l In {0:1}
      v += 1;
      Box(v) = {i, j, l, 1, 1, 1};
    EndFor
  EndFor
EndFor
Coherence;
Physical Volume("glass", 1) = Volume{:};
Physical Surface(20) = Surface{:};
Mesh.MeshSizeMax = 0.25;
)";
const char *body_and_sheet_groups = R"(Physical Volume("glass", 1) = {1};
Physical Surface("metal", 20) = {10};
Physical Surface(21) = Surface{:};
)";

}  // namespace

// Surface numbers by hand: the first box's faces at x = 1, y = 1, z = 1 are
// 2, 4, 6, the second's at x = 0.5, y = 0.3, z = 0.2 are 7, 9, 11; each of
// the first three crosses the two of the others not parallel to it, so six
// pairs. The plate (10) cuts the sphere (1) at z = 0.1; the sheet (10) at
// z = 0.5 leaves the box through its face at y = 1 (4).
TEST(crossing_surfaces, unfragmented_crossings_are_refused_naming_the_surfaces) {
    scratch_folder dir;
    struct crossing_case {
        std::string what;
        std::string geo;
        const char *words;
    };
    const crossing_case cases[] = {
        {"overlapping boxes", std::string(overlapping_boxes) + boxes_groups,
         "surfaces 2 and 9 cross one another away from shared nodes (near (1, 0.3, "},
        {"a sphere through a plate", std::string(sphere_through_plate) + body_and_sheet_groups,
         "surfaces 1 and 10 cross one another away from shared nodes (near ("},
        {"a sheet through a body", std::string(sheet_through_box) + body_and_sheet_groups,
         "surfaces 4 and 10 cross one another away from shared nodes (near ("},
        {"a plate through a face along a node line of its mesh",
         std::string(plate_through_face) + plate_groups +
             "Transfinite Curve{:} = 3;\nTransfinite Surface{:};\n",
         "surfaces 15 and 100 cross one another away from shared nodes (near (1.75, "},
    };
    std::vector<crossing_case> all(std::begin(cases), std::end(cases));
    for (const auto &span : plate_spans)
        all.push_back({std::string("a plate through a face along a node line of both meshes, y from ") +
                           span[0] + " to " + span[1],
                       plate_along_face_line(span[0], span[1]) + plate_along_groups + plate_along_mesh,
                       "surfaces 6 and 100 cross one another away from shared nodes (near (1, "});
    for (const crossing_case &c : all) {
        SCOPED_TRACE(c.what);
        dir.write("model.geo", c.geo + "Mesh.MeshSizeMax = 0.2;\n");
        for (const std::string &path : {dir.path("model.geo"), dir.mesh("model.geo", "model.msh")}) {
            const std::string error = error_of([&] { prep::prepare(path, {}, {}); });
            EXPECT_NE(error.find(c.words), std::string::npos) << path << ": " << error;
            EXPECT_NE(error.find("BooleanFragments"), std::string::npos) << error;
        }
    }
    // A sheet through the stack, drawn after it and never fragmented.
    dir.write("model.geo",
              std::string(stack_of_cubes) +
                  "Rectangle(1000) = {-0.5, -0.5, 0.7, 3, 3};\nPhysical Surface(\"metal\", 21) = {1000};\n");
    const std::string through_stack = error_of([&] { prep::prepare(dir.path("model.geo"), {}, {}); });
    EXPECT_NE(through_stack.find(" and 1000 cross one another away from shared nodes"), std::string::npos)
        << through_stack;
    dir.write("model.geo", std::string(overlapping_boxes) + boxes_groups + "Mesh.MeshSizeMax = 0.2;\n");
    const std::string error = error_of([&] { prep::prepare(dir.path("model.geo"), {}, {}); });
    EXPECT_NE(error.find("surfaces 2 and 9 cross one another away from shared nodes (near (1, 0.3, "),
              std::string::npos)
        << error;
    EXPECT_NE(
        error.find(", surfaces 2 and 11, surfaces 4 and 7, surfaces 4 and 11 and 2 more pairs likewise"),
        std::string::npos)
        << error;
}

// Fragmented, the same models share their curves of crossing: coplanar
// neighbours, junctions and triangles meeting at shared nodes everywhere,
// none of it a crossing.
TEST(crossing_surfaces, the_same_models_fragmented_are_taken) {
    scratch_folder dir;
    std::vector<std::string> fragments = {
        stack_of_cubes,
        std::string(overlapping_boxes) + "BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n" +
            "Physical Volume(\"a\", 1) = {1, 2, 3};\nPhysical Surface(10) = Surface{:};\n",
        std::string(sphere_through_plate) +
            "BooleanFragments{ Volume{1}; Delete; }{ Surface{10}; Delete; }\n" +
            "Physical Volume(\"glass\", 1) = Volume{:};\nPhysical Surface(21) = Surface{:};\n",
        std::string(sheet_through_box) + "BooleanFragments{ Volume{1}; Delete; }{ Surface{10}; Delete; }\n" +
            "Physical Volume(\"glass\", 1) = Volume{:};\nPhysical Surface(21) = Surface{:};\n",
        std::string(plate_through_face) +
            "BooleanFragments{ Volume{:}; Delete; }{ Surface{100}; Delete; }\n" + plate_groups,
    };
    for (const auto &span : plate_spans)
        fragments.push_back(plate_along_face_line(span[0], span[1]) +
                            "BooleanFragments{ Volume{1}; Delete; }{ Surface{100}; Delete; }\n" +
                            plate_along_groups);
    for (const std::string &geo : fragments) {
        SCOPED_TRACE(geo);
        dir.write("model.geo", geo + "Mesh.MeshSizeMax = 0.2;\n");
        EXPECT_EQ(error_of([&] { prep::prepare(dir.path("model.geo"), {}, {}); }), "");
    }
}

// Two triangles of surfaces 1 and 2, sharing no node, by hand: only those
// whose insides cross are refused as crossing, and those lying on one
// another in one plane as lying on. The first triangle lies in z = 0 over
// (0, 0), (2, 0), (0, 2).
TEST(crossing_surfaces, only_triangles_whose_insides_cross_are_refused) {
    struct pair_case {
        const char *what;
        std::array<std::array<double, 3>, 3> other;
        const char *words;  // of the refusal, "" when taken
    };
    const char *cross = "surfaces 1 and 2 cross one another", *lie = "surfaces 1 and 2 lie on one another";
    const pair_case cases[] = {
        {"standing through it", {{{0.5, 0.5, -1}, {0.5, 0.5, 1}, {0.5, -1, 0}}}, cross},
        {"through it at a slant, off the axes",
         {{{0.3, 0.2, -0.7}, {0.6, 0.9, 0.8}, {-0.4, 0.5, 0.3}}},
         cross},
        {"standing on it by an edge", {{{0.3, 0.3, 0}, {0.9, 0.3, 0}, {0.5, 0.5, 1}}}, ""},
        {"touching it with a corner", {{{0.5, 0.5, 0}, {0.5, 0.5, 1}, {1, 1, 1}}}, ""},
        {"meeting it along its border (a curve meshed apart)", {{{0, 0.3, 0}, {0, 1.5, 0}, {0, 1, 1}}}, ""},
        {"through its plane beside it", {{{1.5, 1.5, -1}, {1.5, 1.5, 1}, {2, 2, 0}}}, ""},
        {"through its plane a rounding off its border",
         {{{1, 1.0000000001, -1}, {1, 1.0000000001, 1}, {3, 3, 0}}},
         ""},
        // In its plane: a sheet resting on a face, wholly or in part.
        {"in its plane, lying on it", {{{0.2, 0.2, 0}, {1, 0.2, 0}, {0.2, 1, 0}}}, lie},
        {"in its plane, half over its border", {{{1, 0.2, 0}, {3, 0.2, 0}, {1, 2, 0}}}, lie},
        {"in its plane, beside it along its border", {{{2, 0, 0}, {2, 2, 0}, {0, 2, 0}}}, ""},
        {"a millionth of the model's size above it, tilted",
         {{{0.2, 0.2, 1e-6}, {1, 0.2, 2e-6}, {0.2, 1, 0}}},
         lie},
        {"a thousandth of the model's size above it",
         {{{0.2, 0.2, 1e-3}, {1, 0.2, 1e-3}, {0.2, 1, 1e-3}}},
         ""},
    };
    for (const pair_case &c : cases) {
        SCOPED_TRACE(c.what);
        const prep::model m =
            hand_model({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, c.other[0], c.other[1], c.other[2]},
                       {{1, 2, 3}, {4, 5, 6}}, {}, {1, 2});
        const std::string error = error_of([&] { prep::prepare_model(m, {}, {}); });
        if (*c.words) EXPECT_NE(error.find(c.words), std::string::npos) << error;
        else EXPECT_EQ(error.find("one another"), std::string::npos) << error;
    }
    // Sharing corner (0, 0, 0): triangles that cross along a segment from
    // it are refused; those that only meet there, or fold away, are not.
    const pair_case at_corner[] = {
        {"through it from the shared corner", {{{0, 0, 0}, {1, 0.5, -1}, {0.5, 1, 1}}}, cross},
        {"standing on the shared corner", {{{0, 0, 0}, {-1, 0.5, 1}, {-0.5, -1, 1}}}, ""},
        {"through its plane outside its angle", {{{0, 0, 0}, {-1, -0.5, -1}, {-0.5, -1, 1}}}, ""},
        {"along its edge, standing up", {{{0, 0, 0}, {1, 0, 0}, {0.5, 0, 1}}}, ""},
    };
    for (const pair_case &c : at_corner) {
        SCOPED_TRACE(c.what);
        const prep::model m = hand_model({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, c.other[1], c.other[2]},
                                         {{1, 2, 3}, {1, 4, 5}}, {}, {1, 2});
        const std::string error = error_of([&] { prep::prepare_model(m, {}, {}); });
        if (*c.words) EXPECT_NE(error.find(c.words), std::string::npos) << error;
        else EXPECT_EQ(error.find("one another"), std::string::npos) << error;
    }
    // Crossing triangles of one surface are that surface's own mesh, not two
    // bodies drawn through one another; and triangles with a shared node
    // meet there.
    const prep::model one_surface =
        hand_model({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0.5, 0.5, -1}, {0.5, 0.5, 1}, {0.5, -1, 0}},
                   {{1, 2, 3}, {4, 5, 6}});
    EXPECT_EQ(error_of([&] { prep::prepare_model(one_surface, {}, {}); }).find("cross"), std::string::npos);
}

// A surface through the triangle (0, 0), (2, 0), (0, 2) of z = 0 (surface
// 1) along a node line of its mesh: two triangles of surface 2 at an edge
// laid in z = 0, their third corners given. It crosses only when the edge
// runs over the triangle's inside and the two go on to opposite sides;
// folded to one side it stands on the triangle and is taken. An edge from
// (0, 0, 0) starts at the triangle's corner, a node of both surfaces. The
// two triangles may be of two surfaces that share the edge (a sheet cut
// there, never fragmented with the triangle's surface). Each pair is
// compared with either triangle first.
TEST(crossing_surfaces, a_surface_through_another_along_a_node_line_of_its_mesh_is_refused) {
    struct node_line_case {
        const char *what;
        std::array<std::array<double, 3>, 4> line;  // the edge's ends, then the two third corners
        bool crosses;
        int32_t lower = 2;  // the surface of the second triangle at the edge
    };
    const node_line_case cases[] = {
        {"through it, off the axes", {{{0.5, 0.3, 0}, {0.3, 0.9, 0}, {0.6, 0.6, 1}, {0.2, 0.4, -0.7}}}, true},
        {"through it, upright", {{{0.5, 0.5, 0}, {1, 0.5, 0}, {0.7, 0.5, 1}, {0.7, 0.5, -1}}}, true},
        {"through it, as two surfaces sharing the edge",
         {{{0.5, 0.5, 0}, {1, 0.5, 0}, {0.7, 0.5, 1}, {0.7, 0.5, -1}}},
         true,
         3},
        {"standing on it, folded, as two surfaces sharing the edge",
         {{{0.5, 0.5, 0}, {1, 0.5, 0}, {0.7, 0.5, 1}, {0.7, 0.7, 1}}},
         false,
         3},
        {"through it along an edge half over its border",
         {{{1.5, 0.2, 0}, {3, 0.2, 0}, {2, 0.2, 1}, {2, 0.4, -1}}},
         true},
        {"standing on it, folded", {{{0.5, 0.3, 0}, {0.3, 0.9, 0}, {0.6, 0.6, 1}, {0.2, 0.4, 0.7}}}, false},
        {"through its plane beside it", {{{2, 1, 0}, {3, 1, 0}, {2.5, 1, 1}, {2.5, 1, -1}}}, false},
        {"through its plane at its corner", {{{2, 0, 0}, {3, 0, 0}, {2.5, 0, 1}, {2.5, 0, -1}}}, false},
        {"through it from the shared corner",
         {{{0, 0, 0}, {0.5, 0.5, 0}, {0.2, 0.6, 1}, {0.6, 0.2, -1}}},
         true},
        {"standing on it from the shared corner, folded",
         {{{0, 0, 0}, {0.5, 0.5, 0}, {0.2, 0.6, 1}, {0.6, 0.2, 1}}},
         false},
        {"through its plane from the shared corner, outside its angle",
         {{{0, 0, 0}, {-0.5, -0.5, 0}, {-0.2, -0.6, 1}, {-0.6, -0.2, -1}}},
         false},
    };
    for (const node_line_case &c : cases)
        for (bool line_first : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (line_first ? ", the node line's triangles first" : ""));
            const int64_t start = c.line[0] == std::array<double, 3>{0, 0, 0} ? 1 : 4;
            const std::array<int64_t, 3> face{1, 2, 3}, up{start, 5, 6}, down{5, start, 7};
            const prep::model m =
                hand_model({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, c.line[0], c.line[1], c.line[2], c.line[3]},
                           line_first ? std::vector{up, down, face} : std::vector{face, up, down}, {},
                           line_first ? std::vector{2, c.lower, 1} : std::vector{1, 2, c.lower});
            const std::string error = error_of([&] { prep::prepare_model(m, {}, {}); });
            if (c.crosses)
                EXPECT_NE(error.find("surfaces 1 and 2 cross one another away from shared nodes (near ("),
                          std::string::npos)
                    << error;
            else EXPECT_EQ(error.find("one another"), std::string::npos) << error;
        }
}

// Two surfaces with mesh edges on one line, the x axis, sharing no node:
// surface 1's edge from (0, 0, 0) to (2, 0, 0), surface 2's from x = from
// to x = to, and the triangles at each edge leaving it towards the given
// directions (y, z). They cross where their triangles alternate around
// the line; a border, a fold to one side, bodies meeting edge to edge, and
// edges only meeting end to end are taken. Each is run with either
// surface's triangles first.
TEST(crossing_surfaces, surfaces_through_one_another_along_edges_of_both_meshes_are_refused) {
    using leaving = std::vector<std::array<double, 2>>;
    struct along_case {
        const char *what;
        leaving face;  // surface 1's triangles; a third is a junction there
        double from, to;
        leaving plate;      // surface 2's
        const char *words;  // of the refusal, "" when taken
    };
    const char *cross = "surfaces 1 and 2 cross one another away from shared nodes (near (";
    const along_case cases[] = {
        {"through it, the edge within its edge", {{1, 0}, {-1, 0}}, 0.5, 1.5, {{0, 1}, {0, -1}}, cross},
        {"through it at a slant, the edges at one place",
         {{1, 0}, {-1, 0}},
         0,
         2,
         {{0.3, 1}, {-0.5, -0.8}},
         cross},
        {"through it, the edge half past its end", {{1, 0}, {-1, 0}}, 1.5, 3, {{0, 1}, {0, -1}}, cross},
        {"through a bend of it (a box's edge)", {{1, 0}, {0, 1}}, 0.5, 1.5, {{1, 1}, {-1, -1}}, cross},
        {"through a junction of three of its triangles",
         {{1, 0}, {-1, 0}, {0, -1}},
         0.5,
         1.5,
         {{1, 1}, {-1, -1}},
         cross},
        {"standing on a junction of three of its triangles",
         {{1, 0}, {-1, 0}, {0, -1}},
         0.5,
         1.5,
         {{1, 1}, {-1, 1}},
         ""},
        {"standing on it by a border", {{1, 0}, {-1, 0}}, 0.5, 1.5, {{0, 1}}, ""},
        {"standing on it, folded to one side", {{1, 0}, {-1, 0}}, 0.5, 1.5, {{0.5, 1}, {-0.5, 1}}, ""},
        {"meeting it along a border of both", {{1, 0}}, 0.5, 1.5, {{0, 1}}, ""},
        {"meeting a bend of it edge to edge, outside", {{1, 0}, {0, 1}}, 0, 2, {{-1, 0}, {0, -1}}, ""},
        {"through its line beside it, end to end", {{1, 0}, {-1, 0}}, 2, 3, {{0, 1}, {0, -1}}, ""},
        {"with a triangle laid on one of its own",
         {{1, 0}, {-1, 0}},
         0.5,
         1.5,
         {{1, 0}, {0, 1}},
         "surfaces 1 and 2 lie on one another"},
    };
    for (const along_case &c : cases)
        for (bool plate_first : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (plate_first ? ", surface 2's triangles first" : ""));
            std::vector<std::array<double, 3>> points{{0, 0, 0}, {2, 0, 0}, {c.from, 0, 0}, {c.to, 0, 0}};
            std::vector<std::array<int64_t, 3>> face, plate;
            auto fan = [&](const leaving &to, double x, int64_t low, int64_t high,
                           std::vector<std::array<int64_t, 3>> &out) {
                for (std::size_t i = 0; i < to.size(); ++i) {
                    points.push_back({x, to[i][0], to[i][1]});
                    const auto corner = static_cast<int64_t>(points.size());
                    out.push_back(i % 2 == 0 ? std::array{low, high, corner} : std::array{high, low, corner});
                }
            };
            fan(c.face, 1, 1, 2, face);
            fan(c.plate, 0.5 * (c.from + c.to), 3, 4, plate);
            std::vector<std::array<int64_t, 3>> triangles = plate_first ? plate : face;
            const auto &second = plate_first ? face : plate;
            triangles.insert(triangles.end(), second.begin(), second.end());
            std::vector<int32_t> surfaces(plate_first ? plate.size() : face.size(), plate_first ? 2 : 1);
            surfaces.resize(triangles.size(), plate_first ? 1 : 2);
            const prep::model m = hand_model(points, triangles, {}, surfaces);
            const std::string error = error_of([&] { prep::prepare_model(m, {}, {}); });
            if (*c.words) {
                EXPECT_NE(error.find(c.words), std::string::npos) << error;
                EXPECT_NE(error.find("BooleanFragments"), std::string::npos) << error;
            } else {
                EXPECT_EQ(error, "");
            }
        }
    // A plate standing on a box's face by its border, along a node line of
    // the face's mesh with every node of the border at one of the face's,
    // only touches it: taken as drawn.
    scratch_folder dir;
    dir.write("model.geo", plate_along_face_line("0.5", "1.5", "2") + plate_along_groups + plate_along_mesh);
    EXPECT_EQ(error_of([&] { prep::prepare(dir.path("model.geo"), {}, {}); }), "");
}
