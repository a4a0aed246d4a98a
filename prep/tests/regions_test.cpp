// Where the regions come from, and what the preparation says when the
// model leaves them open: a volume outside every physical group, a model
// without physical volumes, a surface mesh that stores no volumes, a volume
// whose boundary has a hole, surfaces that do not share a curve's mesh.
#include "prep_fixtures.hpp"

#include <gtest/gtest.h>

using namespace prep_test;

namespace {

const char *two_boxes = R"(SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Box(2) = {2, 0, 0, 1, 1, 1};
Mesh.MeshSizeMax = 0.5;
)";

std::vector<int32_t> region_numbers(const prep::prepared_mesh &m) {
    std::vector<int32_t> r;
    for (const prep::region_info &i : m.regions) r.push_back(i.region);
    return r;
}

}  // namespace

TEST(regions, volume_in_no_physical_group_is_an_error_naming_it) {
    scratch_folder dir;
    const std::string geo = dir.write("model.geo", std::string(two_boxes) + "Physical Volume(1) = {1};\n");
    const std::string error = error_of([&] { prep::prepare(geo, {}, {}); });
    EXPECT_NE(error.find("volume 2 is in no physical volume"), std::string::npos) << error;
}

// Without physical volumes (as a STEP file comes) each volume's tag is its
// region, and the user is told so; the STEP file itself is meshed here.
TEST(regions, model_without_physical_volumes_takes_volume_tags_and_says_so) {
    scratch_folder dir;
    dir.write("model.geo", two_boxes);
    const std::string step = dir.path("model.step");
    ASSERT_EQ(
        std::system(("gmsh -0 '" + dir.path("model.geo") + "' -o '" + step + "' > /dev/null 2>&1").c_str()),
        0);
    for (const std::string &path : {dir.path("model.geo"), step}) {
        SCOPED_TRACE(path);
        heard h;
        prep::options opts;
        opts.mesh_size = 0.5;
        const prep::prepared_mesh m = prep::prepare(path, opts, h.progress());
        EXPECT_EQ(region_numbers(m), (std::vector<int32_t>{0, 1, 2}));
        EXPECT_TRUE(h.any_contains("no physical volumes")) << (h.notes.empty() ? "" : h.notes[0]);
        for (const mesh_triangle &t : m.triangles) {
            EXPECT_TRUE((t.region_a == 0) != (t.region_b == 0));
            EXPECT_GE(std::max(t.region_a, t.region_b), 1);
        }
    }
}

// An MSH 2 file has lost which surfaces bound which volume, in a surface
// mesh (no volumes at all) and in a volume mesh (tetrahedra, but no
// boundaries) alike: the regions are unknown, and the file is refused by
// name with what to do, never taken as sheets in region 0. The same model in MSH 4.1
// keeps its volume, in a surface mesh and in a volume mesh alike.
TEST(regions, msh2_mesh_is_refused_as_its_regions_are_unknown) {
    scratch_folder dir;
    dir.write("model.geo", R"(SetFactory("OpenCASCADE");
        Sphere(1) = {0, 0, 0, 1};
        Physical Volume("glass", 3) = {1};
        Physical Surface(10) = {1};
        Mesh.MeshSizeMax = 0.6;)");
    struct format_case {
        std::string format;
        int dimension;
        std::string words;  // in the error, "" for none
    };
    const format_case cases[] = {
        {"msh22", 2, "stores no volumes when it holds only surfaces"},
        {"msh22", 3, "stores the volumes' elements but not the surfaces that bound each volume"},
        {"msh41", 2, ""},
        {"msh41", 3, ""},
    };
    for (const format_case &c : cases) {
        SCOPED_TRACE(c.format + " -" + std::to_string(c.dimension));
        const std::string mesh = dir.path(c.format + "-" + std::to_string(c.dimension) + ".msh");
        ASSERT_EQ(std::system(("gmsh -" + std::to_string(c.dimension) + " '" + dir.path("model.geo") +
                               "' -format " + c.format + " -o '" + mesh + "' > /dev/null 2>&1")
                                  .c_str()),
                  0);
        prep::prepared_mesh m;
        const std::string error = error_of([&] { m = prep::prepare(mesh, {}, {}); });
        if (c.words.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(region_numbers(m), (std::vector<int32_t>{0, 3}));
            continue;
        }
        for (const std::string &w :
             {mesh + " is an MSH 2 mesh", c.words, std::string("regions on the two sides"),
              std::string("-format msh41"), std::string("Mesh.MshFileVersion = 4.1")})
            EXPECT_NE(error.find(w), std::string::npos) << w << " not in: " << error;
    }
}

// Region numbers are physical-volume tags (volume tags without physical
// volumes), and every region's lists are indexed by number from 0: a tag
// above max_region is refused, naming the volume and its tag, before it
// costs memory for every number below it.
TEST(regions, tag_above_the_largest_region_number_is_refused_naming_it) {
    struct tag_case {
        int32_t tag;
        bool physical;
        std::string words;  // in the error, "" for none
    };
    const tag_case cases[] = {
        {prep::max_region, true, ""},
        {prep::max_region + 1, true, "physical volume 16777216 (\"glass\") has a tag above 16777215"},
        {2000000000, true, "physical volume 2000000000 (\"glass\")"},
        {prep::max_region, false, ""},
        {prep::max_region + 1, false, "volume 16777216, a region by its own tag"},
    };
    for (const tag_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.tag) + (c.physical ? " physical" : " volume"));
        // A tetrahedron's closed surface, bounding one volume.
        prep::model m = hand_model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                   {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}});
        const int32_t volume = c.physical ? 1 : c.tag;
        m.volumes = {{volume, c.physical ? std::vector<int32_t>{c.tag} : std::vector<int32_t>{}, {1}}};
        if (c.physical) m.physical_groups = {{3, c.tag, "glass"}};
        prep::prepared_mesh out;
        const std::string error = error_of([&] { out = prep::prepare_model(m, {}, {}); });
        if (c.words.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(region_numbers(out), (std::vector<int32_t>{0, c.tag}));
        } else {
            EXPECT_NE(error.find(c.words), std::string::npos) << error;
            EXPECT_NE(error.find("indexed by region number"), std::string::npos) << error;
        }
    }
}

// Gmsh saves only the elements of physical groups: a face left out of
// every group is missing, and the volume's boundary has a hole.
TEST(regions, volume_boundary_with_a_missing_surface_is_an_error_naming_both) {
    scratch_folder dir;
    dir.write("model.geo", R"(SetFactory("OpenCASCADE");
        Box(1) = {0, 0, 0, 1, 1, 1};
        Physical Volume(1) = {1};
        Physical Surface(10) = {1, 2, 3, 4, 5};
        Mesh.MeshSizeMax = 0.5;)");
    const std::string error = error_of([&] { prep::prepare(dir.mesh("model.geo", "model.msh"), {}, {}); });
    EXPECT_NE(error.find("boundary of volume 1 is not closed"), std::string::npos) << error;
    EXPECT_NE(error.find("surface 6 has no triangles"), std::string::npos) << error;
}

// Meshed here, a .geo keeps a surface that is in no physical surface,
// which a .msh saved from it would drop: that is said, naming the surface,
// and the surface is kept. A model without physical groups (all saved),
// without physical surfaces (nothing saved) or with every surface grouped
// gets no such note.
TEST(regions, geo_surface_in_no_physical_surface_is_named_in_a_note) {
    scratch_folder dir;
    const std::string box = R"(SetFactory("OpenCASCADE");
        Box(1) = {0, 0, 0, 1, 1, 1};
        Mesh.MeshSizeMax = 0.5;
        )";
    struct group_case {
        const char *what;
        std::string groups;
        bool noted;
    };
    const group_case cases[] = {
        {"top face left out", "Physical Volume(1) = {1};\nPhysical Surface(10) = {1, 2, 3, 4, 5};\n", true},
        {"every face grouped", "Physical Volume(1) = {1};\nPhysical Surface(10) = {1:6};\n", false},
        {"no physical groups", "", false},
        {"no physical surface: a saved .msh has no triangles and is refused", "Physical Volume(1) = {1};\n",
         false},
        {"saved whole",
         "Physical Volume(1) = {1};\nPhysical Surface(10) = {1, 2, 3, 4, 5};\nMesh.SaveAll = 1;\n", false},
    };
    for (const group_case &c : cases) {
        SCOPED_TRACE(c.what);
        heard h;
        const prep::prepared_mesh m = prep::prepare(dir.write("model.geo", box + c.groups), {}, h.progress());
        EXPECT_EQ(h.any_contains("surface 6 is in no physical surface"), c.noted);
        EXPECT_EQ(h.any_contains("would leave it out"), c.noted);
        int32_t on_6 = 0;
        for (const mesh_triangle &t : m.triangles) on_6 += t.surface_tag == 6;
        EXPECT_GT(on_6, 0);
    }
}

// Two squares on either side of curve 1 (x = 1), meshed without shared
// nodes: the edges on the curve have one triangle each where the curve
// bounds two surfaces. Meshed with shared nodes, nothing is said.
TEST(regions, curve_whose_surfaces_do_not_share_its_mesh_is_reported) {
    for (bool shared : {false, true}) {
        // Nodes 1, 2 on the curve's end points, 3..4 inside it, 5..6 the
        // left square's far corners, 7..8 the right one's, 9..12 the right
        // square's own copies of 1..4.
        prep::model m = hand_model({{1, 0, 0},
                                    {1, 1, 0},
                                    {1, 0.4, 0},
                                    {1, 0.7, 0},
                                    {0, 0, 0},
                                    {0, 1, 0},
                                    {2, 0, 0},
                                    {2, 1, 0},
                                    {1, 0, 0},
                                    {1, 1, 0},
                                    {1, 0.4, 0},
                                    {1, 0.7, 0}},
                                   {{5, 1, 3}, {5, 3, 4}, {5, 4, 6}, {6, 4, 2}}, {}, {});
        const int64_t base = shared ? 0 : 8;
        auto own = [&](int64_t node) { return node <= 4 ? node + base : node; };
        for (const auto &t : std::vector<std::array<int64_t, 3>>{{7, 3, 1}, {7, 4, 3}, {7, 8, 4}, {8, 2, 4}})
            m.triangle_nodes.push_back({own(t[0]), own(t[1]), own(t[2])});
        m.triangle_surface = {1, 1, 1, 1, 2, 2, 2, 2};
        m.surfaces = {{1, {}}, {2, {}}};
        m.curves = {{1, {1, 2}, {3, 4}, {1, 2}}};
        heard h;
        prep::prepare_model(m, {}, h.progress());
        EXPECT_EQ(h.any_contains("curve 1 bounds surfaces 1 and 2, but 3 mesh edges"), !shared)
            << (h.notes.empty() ? "(nothing said)" : h.notes[0]);
        EXPECT_EQ(h.notes.size(), shared ? 0u : 1u);
    }
}
