// Regions found from the closed shells of a surface mesh: nesting by the
// even-odd rule, hollow bodies, touching bodies that share faces, metal
// sheets and metal-filled bodies, unnamed groups split into their shells,
// the notes for what is mended, and the refusals.
#include "prep_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace prep_test;

namespace {

using point = std::array<double, 3>;

// Groups built facet by facet, each facet with three nodes of its own, as
// an STL file holds them.
struct surface_builder {
    prep::surface_groups g;

    int32_t group(const std::string &name) {
        g.group_names.push_back(name);
        return static_cast<int32_t>(g.group_names.size()) - 1;
    }
    void facet(int32_t group, point a, point b, point c) {
        const auto n = static_cast<int64_t>(g.node_coordinates.size() / 3);
        for (const point &p : {a, b, c})
            g.node_coordinates.insert(g.node_coordinates.end(), p.begin(), p.end());
        g.triangles.push_back({n, n + 1, n + 2});
        g.triangle_group.push_back(group);
    }
    // The six faces of the box low..high, two triangles each, facing out
    // (or in), the face at x = high[0] left out when open.
    void box(int32_t group, point low, point high, bool inward = false, bool open = false) {
        auto at = [&](int i, int j, int k) {
            return point{i ? high[0] : low[0], j ? high[1] : low[1], k ? high[2] : low[2]};
        };
        // Each face's corners counterclockwise seen from outside.
        const int faces[6][4][3] = {
            {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
            {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
            {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};
        for (int f = 0; f < 6; ++f) {
            if (open && f == 1) continue;
            point q[4];
            for (int v = 0; v < 4; ++v) q[v] = at(faces[f][v][0], faces[f][v][1], faces[f][v][2]);
            if (inward) std::swap(q[1], q[3]);
            facet(group, q[0], q[1], q[2]);
            facet(group, q[0], q[2], q[3]);
        }
    }
    // A square sheet at x = x0 spanning y and z over low..high.
    void sheet(int32_t group, double x0, double low, double high) {
        facet(group, {x0, low, low}, {x0, high, low}, {x0, high, high});
        facet(group, {x0, low, low}, {x0, high, high}, {x0, low, high});
    }
};

bool within(const point &p, point low, point high) {
    for (int k = 0; k < 3; ++k)
        if (p[static_cast<std::size_t>(k)] <= low[static_cast<std::size_t>(k)] ||
            p[static_cast<std::size_t>(k)] >= high[static_cast<std::size_t>(k)])
            return false;
    return true;
}

prep::prepared_mesh prepared(surface_builder &b, const prep::options &opts = {}, heard *notes = nullptr) {
    const prep::progress report = notes ? notes->progress() : prep::progress{};
    return prep::prepare_model(prep::model_from_surfaces(b.g, opts, report), opts, report);
}

std::vector<std::string> region_names(const prep::prepared_mesh &m) {
    std::vector<std::string> names;
    for (const prep::region_info &r : m.regions) names.push_back(std::to_string(r.region) + ":" + r.name);
    return names;
}

}  // namespace

// Each layout with the regions its cells must get: wrong_sides() probes
// both sides of every triangle.
struct layout_case {
    const char *name;
    std::function<void(surface_builder &)> build;
    std::vector<std::string> regions;
    std::function<int32_t(const point &)> region_at;
};

class shells_layout : public ::testing::TestWithParam<layout_case> {};

TEST_P(shells_layout, gives_every_cell_the_region_of_the_innermost_group) {
    const layout_case &c = GetParam();
    surface_builder b;
    c.build(b);
    const prep::prepared_mesh mesh = prepared(b);
    EXPECT_EQ(region_names(mesh), c.regions);
    EXPECT_EQ(wrong_sides(mesh, c.region_at, 1e-3), 0);
}

INSTANTIATE_TEST_SUITE_P(
    shells, shells_layout,
    ::testing::Values(
        // A binary STL's one body: region 1 inside, 0 outside.
        layout_case{"one_unnamed_body",
                    [](surface_builder &b) {
                        b.box(b.group(""), {0, 0, 0}, {1, 1, 1});
                    },
                    {"0:", "1:1"},
                    [](const point &p) {
                        return within(p, {0, 0, 0}, {1, 1, 1}) ? 1 : 0;
                    }},
        // An unnamed group of two nested shells: two nested bodies.
        layout_case{"unnamed_nested_shells",
                    [](surface_builder &b) {
                        const int32_t g = b.group("");
                        b.box(g, {0, 0, 0}, {3, 3, 3});
                        b.box(g, {1, 1, 1}, {2, 2, 2});
                    },
                    {"0:", "1:1", "2:2"},
                    [](const point &p) {
                        return within(p, {1, 1, 1}, {2, 2, 2}) ? 2 : within(p, {0, 0, 0}, {3, 3, 3}) ? 1 : 0;
                    }},
        // One named group with both shells of a hollow body: the cavity
        // is outside it.
        layout_case{"hollow_body",
                    [](surface_builder &b) {
                        const int32_t g = b.group("shell");
                        b.box(g, {0, 0, 0}, {3, 3, 3});
                        b.box(g, {1, 1, 1}, {2, 2, 2}, true);
                    },
                    {"0:", "1:shell"},
                    [](const point &p) {
                        return within(p, {1, 1, 1}, {2, 2, 2}) ? 0 : within(p, {0, 0, 0}, {3, 3, 3}) ? 1 : 0;
                    }},
        // A body listing only its outer shell, with another inside it:
        // the inner cells belong to the group enclosing less.
        layout_case{"body_inside_a_body",
                    [](surface_builder &b) {
                        b.box(b.group("core"), {1, 1, 1}, {2, 2, 2});
                        b.box(b.group("mantle"), {0, 0, 0}, {3, 3, 3});
                    },
                    {"0:", "1:core", "2:mantle"},
                    [](const point &p) {
                        return within(p, {1, 1, 1}, {2, 2, 2}) ? 1 : within(p, {0, 0, 0}, {3, 3, 3}) ? 2 : 0;
                    }},
        // Two separate bodies in one named group: one region, not a body
        // and a cavity.
        layout_case{"two_pieces_of_one_group",
                    [](surface_builder &b) {
                        const int32_t g = b.group("parts");
                        b.box(g, {0, 0, 0}, {1, 1, 1});
                        b.box(g, {2, 0, 0}, {2.5, 1, 1});
                    },
                    {"0:", "1:parts"},
                    [](const point &p) {
                        return within(p, {0, 0, 0}, {1, 1, 1}) || within(p, {2, 0, 0}, {2.5, 1, 1}) ? 1 : 0;
                    }},
        // Bodies that touch, each listing the face between them, facing
        // its own way: one face, the interface of the two.
        layout_case{"touching_bodies",
                    [](surface_builder &b) {
                        b.box(b.group("left"), {0, 0, 0}, {1, 1, 1});
                        b.box(b.group("right"), {1, 0, 0}, {2, 1, 1});
                    },
                    {"0:", "1:left", "2:right"},
                    [](const point &p) {
                        return within(p, {0, 0, 0}, {1, 1, 1}) ? 1 : within(p, {1, 0, 0}, {2, 1, 1}) ? 2 : 0;
                    }}),
    [](const ::testing::TestParamInfo<layout_case> &i) { return std::string(i.param.name); });

TEST(shells, touching_bodies_share_one_copy_of_the_face_between_them) {
    surface_builder b;
    b.box(b.group("left"), {0, 0, 0}, {1, 1, 1});
    b.box(b.group("right"), {1, 0, 0}, {2, 1, 1});
    const prep::prepared_mesh mesh = prepared(b);
    EXPECT_EQ(mesh.triangles.size(), 22u);
    EXPECT_EQ(mesh.node_tags.size(), 12u);
    ASSERT_EQ(mesh.bodies.size(), 2u);
    EXPECT_EQ(mesh.bodies[0].triangles, 12);
    EXPECT_EQ(mesh.bodies[0].around, 0);
    EXPECT_TRUE(mesh.bodies[1].closed);
}

// A sheet inside a body takes the body's region on both sides; a metal
// group that also lists a body's face makes that face metal; a closed
// group named pec is a metal-filled body.
TEST(shells, metal_groups_give_metal_faces_and_metal_filled_bodies) {
    surface_builder b;
    const int32_t body = b.group("glass"), metal = b.group("Metal");
    b.box(body, {0, 0, 0}, {2, 1, 1});
    b.sheet(metal, 1, 0.25, 0.75);
    b.sheet(metal, 0, 0, 1);  // the body's face at x = 0, listed again
    b.box(b.group("pec"), {3, 0, 0}, {4, 1, 1});
    const prep::prepared_mesh mesh = prepared(b);
    ASSERT_EQ(mesh.regions.size(), 3u);
    EXPECT_TRUE(mesh.regions[2].metal_filled);
    int metal_faces = 0;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        const mesh_triangle &r = mesh.triangles[t];
        double x = 0;
        for (int k = 0; k < 3; ++k) {
            const auto rank =
                static_cast<std::size_t>(mesh.triangle_nodes[t][static_cast<std::size_t>(k)] - 1);
            x += mesh.node_coordinates[3 * rank] / 3;
        }
        const bool expect_metal = std::abs(x - 1) < 1e-12 || std::abs(x) < 1e-12 || x > 2.5;
        EXPECT_EQ(r.face_kind == FACE_METAL, expect_metal) << "triangle " << t + 1;
        metal_faces += r.face_kind == FACE_METAL;
        if (std::abs(x - 1) < 1e-12) {
            EXPECT_TRUE(r.region_a == 1 && r.region_b == 1);
        }
    }
    EXPECT_EQ(metal_faces, 2 + 2 + 12);
    ASSERT_EQ(mesh.bodies.size(), 3u);
    EXPECT_EQ(mesh.bodies[1].name, "Metal");
    EXPECT_FALSE(mesh.bodies[1].closed);
    EXPECT_EQ(mesh.bodies[1].region, 0);
    EXPECT_EQ(mesh.bodies[1].around, 1);  // its first piece lies in the glass
}

TEST(shells, nodes_within_the_tolerance_merge_and_beyond_it_stay_apart) {
    // The right body's copy of the shared face a hair off the left's.
    auto model_of = [](double shift, double tolerance) {
        surface_builder b;
        b.box(b.group("left"), {0, 0, 0}, {1, 1, 1});
        b.box(b.group("right"), {1 + shift, 0, 0}, {2, 1, 1});
        prep::options opts;
        opts.merge_tolerance = tolerance;
        return prep::model_from_surfaces(b.g, opts, {});
    };
    EXPECT_EQ(model_of(1e-12, 1e-8).triangle_nodes.size(), 22u);
    EXPECT_EQ(model_of(1e-6, 1e-8).triangle_nodes.size(), 24u);
    EXPECT_EQ(model_of(1e-6, 1e-5).triangle_nodes.size(), 22u);
}

// What is clearly meant is mended, and said: copies of a triangle within a
// group, a group whose triangles all face inward.
TEST(shells, duplicate_copies_and_inward_normals_are_mended_with_a_note) {
    surface_builder b;
    const int32_t g = b.group("box");
    b.box(g, {0, 0, 0}, {1, 1, 1}, true);
    b.facet(g, {0, 0, 0}, {0, 1, 0}, {1, 1, 0});
    heard notes;
    const prep::prepared_mesh mesh = prepared(b, {}, &notes);
    EXPECT_EQ(mesh.triangles.size(), 12u);
    EXPECT_TRUE(notes.any_contains("\"box\" lists 1 triangle twice"))
        << ::testing::PrintToString(notes.notes);
    EXPECT_TRUE(notes.any_contains("\"box\" has its triangles facing inward"));
    EXPECT_EQ(wrong_sides(
                  mesh,
                  [](const point &p) {
                      return within(p, {0, 0, 0}, {1, 1, 1}) ? 1 : 0;
                  },
                  1e-3),
              0);
}

TEST(shells, refusals_name_the_group_and_the_place) {
    struct refusal {
        const char *name;
        std::function<void(surface_builder &)> build;
        std::vector<std::string> words;
    };
    const std::vector<refusal> cases{
        {"open body",
         [](surface_builder &b) {
             b.box(b.group("lid"), {0, 0, 0}, {1, 1, 1}, false, true);
         },
         {"\"lid\" is not closed", "(1, 0, 0)", "met by 1 of its triangles", "name it metal"}},
        {"open shell of an unnamed group",
         [](surface_builder &b) {
             const int32_t g = b.group("");
             b.box(g, {0, 0, 0}, {1, 1, 1});
             b.box(g, {2, 0, 0}, {3, 1, 1}, false, true);
         },
         {"shell 2 of", "not closed"}},
        {"corners merged into one",
         [](surface_builder &b) {
             b.box(b.group("box"), {0, 0, 0}, {1, 1, 1});
             b.facet(0, {0, 0, 0}, {1e-12, 0, 0}, {0, 1, 0});
         },
         {"triangle 13", "\"box\"", "closer than the merge tolerance"}},
    };
    for (const refusal &c : cases) {
        surface_builder b;
        c.build(b);
        const std::string error = error_of([&] { prepared(b); });
        for (const std::string &w : c.words)
            EXPECT_NE(error.find(w), std::string::npos) << c.name << ": " << error;
    }
    surface_builder b;
    b.box(b.group("box"), {0, 0, 0}, {1, 1, 1});
    b.g.node_coordinates[4] = NAN;
    EXPECT_NE(error_of([&] { prepared(b); }).find("node 1 has a coordinate that is not a finite number"),
              std::string::npos);
}

// The file's faults are refused by the reader at their place.
TEST(stl_file, faults_are_refused_naming_the_place) {
    scratch_folder dir;
    auto binary = [&](const std::string &name, uint32_t count, std::size_t facets, float value,
                      std::size_t cut) {
        std::string bytes(80, ' ');
        bytes.append(reinterpret_cast<const char *>(&count), 4);
        for (std::size_t f = 0; f < facets; ++f) {
            float v[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, static_cast<float>(f)};
            if (f == 1) v[6] = value;  // the second corner's x
            bytes.append(reinterpret_cast<const char *>(v), sizeof v);
            bytes.append(2, '\0');
        }
        bytes.resize(bytes.size() - cut);
        return dir.write(name, bytes);
    };
    const std::string facet =
        "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n";
    struct fault {
        std::string path;
        std::vector<std::string> words;
    };
    const std::vector<fault> cases{
        {binary("cut.stl", 2, 2, 0, 20),
         {"cut.stl", "counts 2 facets", "room for 1 facets and part of one", "truncated"}},
        {binary("count.stl", 5, 2, 0, 0), {"count.stl", "counts 5 facets", "room for 2 facets"}},
        {binary("header.stl", 0, 0, 0, 10), {"header.stl", "cut short"}},
        {binary("nan.stl", 2, 2, NAN, 0), {"nan.stl, facet 2", "not a finite number"}},
        {binary("flat.stl", 2, 2, 0, 0), {"flat.stl, facet 2", "two equal corners"}},
        {dir.write("inf.stl", "solid a\n" + facet +
                                  "facet normal 0 0 1\nouter loop\nvertex inf 0 0\nvertex 1 0 0\n"
                                  "vertex 0 1 0\nendloop\nendfacet\nendsolid a\n"),
         {"inf.stl, facet at line 9", "not a finite number"}},
        {dir.write("same.stl",
                   "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 0 0 0\n"
                   "vertex 0 1 0\nendloop\nendfacet\nendsolid a\n"),
         {"same.stl, facet at line 2", "two equal corners"}},
        {dir.write("ends.stl", "solid a\n" + facet.substr(0, facet.find("vertex 1"))),
         {"ends.stl ends inside a facet", "truncated"}},
        {dir.write("word.stl", "solid a\n" + facet + "vertex 1 2 3\nendsolid a\n"),
         {"word.stl, line 9", "\"facet\" or \"endsolid\""}},
    };
    for (const fault &c : cases) {
        const std::string error = error_of([&] { prep::read_stl(c.path); });
        for (const std::string &w : c.words)
            EXPECT_NE(error.find(w), std::string::npos) << c.path << ": " << error;
    }
}

TEST(stl_file, solids_of_one_name_are_one_group_and_unnamed_ones_apart) {
    scratch_folder dir;
    const std::string facet =
        "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n";
    const prep::surface_groups g = prep::read_stl(dir.write(
        "solids.stl", "solid a b\n" + facet + "endsolid a b\nsolid\n" + facet + "endsolid\nsolid a b\n" +
                          facet + "endsolid\n  solid \r\n" + facet + "endsolid\n"));
    EXPECT_EQ(g.group_names, (std::vector<std::string>{"a b", "", ""}));
    EXPECT_EQ(g.triangle_group, (std::vector<int32_t>{0, 1, 0, 2}));
    EXPECT_EQ(g.source_line, (std::vector<int64_t>{2, 11, 20, 29}));
}

// A NASTRAN deck through Gmsh's reader: each property id one group, named
// by it; free-field and fixed-field cards alike.
TEST(nastran, property_ids_are_the_groups) {
    scratch_folder dir;
    const std::string grids =
        "BEGIN BULK\nGRID,1,,0.,0.,0.\nGRID,2,,1.,0.,0.\nGRID,3,,0.,1.,0.\nGRID,4,,0.,0.,1.\n"
        "GRID           5              0.      0.     -1.\nPSHELL,7,1,.1\nPSHELL,9,1,.1\n";
    // A tetrahedron (id 7) on a second one below it (id 9), the face z = 0
    // listed by both.
    const std::string closed =
        grids +
        "CTRIA3,1,7,1,3,2\nCTRIA3,2,7,1,2,4\nCTRIA3,3,7,1,4,3\nCTRIA3,4,7,2,3,4\n"
        "CTRIA3,5,9,1,2,3\nCTRIA3,6,9,1,5,2\nCTRIA3,7,9,1,3,5\nCTRIA3,8,9,2,5,3\nENDDATA\n";
    const prep::prepared_mesh mesh = prep::prepare(dir.write("two.bdf", closed), {}, {});
    EXPECT_EQ(region_names(mesh), (std::vector<std::string>{"0:", "1:PID 7", "2:PID 9"}));
    EXPECT_EQ(mesh.triangles.size(), 7u);
    const std::string open = grids + "CTRIA3,1,7,1,3,2\nCTRIA3,2,7,1,2,4\nENDDATA\n";
    const std::string error = error_of([&] { prep::prepare(dir.write("open.nas", open), {}, {}); });
    EXPECT_NE(error.find("\"PID 7\" is not closed"), std::string::npos) << error;
}
