// The model check on structured boxes whose figures follow by hand, and the
// material syntax.
#include "kestrom/check.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>

namespace {

using kestrom::check::input_error;
using kestrom::check::material;
using kestrom::check::mesh_arrays;
using kestrom::check::settings;

// The surface of a box of size x by y by z, cut into nx by ny by nz cells,
// each face cell split into two triangles along one diagonal. Region 1
// inside, region 0 outside, an interface with both sides active; surface
// tags 1..6 by face (x = 0, x = X, y = 0, y = Y, z = 0, z = Z).
struct box_mesh {
    std::vector<int64_t> node_tags;
    std::vector<double> coordinates;
    std::vector<mesh_triangle> triangles;
    std::vector<int64_t> triangle_nodes;
    std::vector<int32_t> edges;
    int32_t columns = 7;

    box_mesh(std::array<double, 3> size, std::array<int, 3> cells) {
        std::map<std::array<int, 3>, int64_t> tag_of;
        auto node = [&](std::array<int, 3> ijk) {
            auto [it, added] = tag_of.emplace(ijk, static_cast<int64_t>(tag_of.size()) + 1);
            if (added) {
                node_tags.push_back(it->second);
                for (int a = 0; a < 3; ++a) coordinates.push_back(size[a] * ijk[a] / cells[a]);
            }
            return it->second;
        };
        int32_t surface = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            for (int side : {0, cells[axis]}) {
                ++surface;
                for (int i = 0; i < cells[u]; ++i)
                    for (int j = 0; j < cells[v]; ++j) {
                        auto corner = [&](int di, int dj) {
                            std::array<int, 3> ijk{};
                            ijk[axis] = side;
                            ijk[u] = i + di;
                            ijk[v] = j + dj;
                            return node(ijk);
                        };
                        const int64_t a = corner(0, 0), b = corner(1, 0), c = corner(1, 1), d = corner(0, 1);
                        for (std::array<int64_t, 3> t : {std::array<int64_t, 3>{a, b, c}, {a, c, d}}) {
                            triangles.push_back({surface, 1, 0, FACE_INTERFACE, 1, 1});
                            triangle_nodes.insert(triangle_nodes.end(), t.begin(), t.end());
                        }
                    }
            }
        }
        // Edges by node pair, each with its triangles and their free vertices.
        std::map<std::pair<int64_t, int64_t>, std::vector<std::pair<int32_t, int64_t>>> by_pair;
        for (std::size_t t = 0; t < triangles.size(); ++t)
            for (int k = 0; k < 3; ++k) {
                const int64_t p = triangle_nodes[3 * t + k], q = triangle_nodes[3 * t + (k + 1) % 3],
                              free = triangle_nodes[3 * t + (k + 2) % 3];
                by_pair[{std::min(p, q), std::max(p, q)}].push_back({static_cast<int32_t>(t + 1), free});
            }
        for (const auto &[pair, sides] : by_pair) {
            std::vector<int32_t> row(static_cast<std::size_t>(columns), 0);
            row[0] = static_cast<int32_t>(sides.size());
            row[1] = static_cast<int32_t>(pair.first);
            row[2] = static_cast<int32_t>(pair.second);
            for (std::size_t k = 0; k < sides.size(); ++k) {
                row[3 + 2 * k] = sides[k].first;
                row[4 + 2 * k] = static_cast<int32_t>(sides[k].second);
            }
            edges.insert(edges.end(), row.begin(), row.end());
        }
    }

    mesh_arrays arrays() const {
        mesh_arrays m;
        m.triangles = triangles.data();
        m.triangle_count = static_cast<int64_t>(triangles.size());
        m.triangle_nodes = triangle_nodes.data();
        m.edges = edges.data();
        m.edge_columns = columns;
        m.edge_count = static_cast<int64_t>(edges.size()) / columns;
        m.node_tags = node_tags.data();
        m.node_coordinates = coordinates.data();
        m.node_count = static_cast<int64_t>(node_tags.size());
        m.regions = {{0, "", false}, {1, "body", false}};
        m.surfaces = {{1, "left"}, {2, "right"}};
        return m;
    }
};

settings at(double hz, std::map<int32_t, material> materials = {}) {
    settings s;
    s.frequency_hz = hz;
    s.materials = std::move(materials);
    return s;
}

// 2 x 1 x 1 m in 0.25 m squares: 162 nodes, 320 triangles, 480 edges (320
// of 0.25 m, 160 diagonals of 0.354 m), two unknowns on every edge of the
// interface. At 80 MHz λ = 3.747 m in vacuum, 1.874 m in ε = 4.
TEST(BoxCheck, FitInVacuumAt80MHz) {
    const box_mesh box({2, 1, 1}, {8, 4, 4});
    const auto m = kestrom::check::measure(box.arrays(), at(80e6));
    EXPECT_TRUE(m.fit);
    EXPECT_TRUE(m.reasons.empty());
    EXPECT_EQ(m.partial["edges"], 480);
    EXPECT_EQ(m.partial["edges_over_tenth"], 0);
    EXPECT_NEAR(m.partial["longest_edge_m"].get<double>(), 0.25 * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(m.partial["shortest_edge_m"].get<double>(), 0.25, 1e-12);
    EXPECT_NEAR(m.partial["regions"][1]["wavelength_m"].get<double>(), 299792458.0 / 80e6, 1e-9);
    EXPECT_EQ(m.partial["sliver_count"], 0);
    EXPECT_EQ(m.notes, std::vector<std::string>{"regions 0 and 1 have no material: vacuum (ε = 1, μ = 1)"});
    const int64_t unknowns = kestrom::check::count_unknowns(box.arrays());
    EXPECT_EQ(unknowns, 960);
    const auto j = kestrom::check::report(m, unknowns);
    EXPECT_EQ(j["unknowns"], 960);
    EXPECT_EQ(j["dense_matrix_bytes"], 16ull * 960 * 960);
    // Every side triangle: longest side 0.354 m over λ/10 = 0.3747 m.
    EXPECT_NEAR(m.triangle_ratio[0], 0.25 * std::sqrt(2.0) / (299792458.0 / 80e6 / 10), 1e-6);
}

// The longest edge as a share of λ on the table and the verdict line: just
// over a limit it never reads as the limit, however few digits it takes.
TEST(BoxCheck, LongestEdgeOverALimitNeverReadsAsTheLimit) {
    const box_mesh box({2, 1, 1}, {8, 4, 4});
    const double longest = 0.25 * std::sqrt(2.0);
    struct share_case {
        double wavelengths;  // the longest edge over λ
        const char *shown;
    };
    for (const share_case &c :
         {share_case{0.1003, "0.1003"}, share_case{0.0999, "0.1"}, share_case{0.1, "0.1"},
          share_case{0.20008, "0.2001"}, share_case{0.1234, "0.12"}, share_case{0.35, "0.35"}}) {
        SCOPED_TRACE(c.shown);
        const double hz = 299792458.0 * c.wavelengths / longest;
        const auto m = kestrom::check::measure(box.arrays(), at(hz));
        const std::string words = std::string("= ") + c.shown + " λ";
        EXPECT_NE(m.table.at(1).find(words), std::string::npos) << m.table.at(1);
        const std::string line = kestrom::check::verdict_line(m, 960, hz);
        EXPECT_NE(line.find(std::string("longest edge ") + c.shown + " λ"), std::string::npos) << line;
    }
}

TEST(BoxCheck, UnfitWithPermittivityFourInside) {
    const box_mesh box({2, 1, 1}, {8, 4, 4});
    const auto m = kestrom::check::measure(box.arrays(), at(80e6, {{1, {4.0, 1.0}}}));
    EXPECT_FALSE(m.fit);
    // λ/10 = 0.187 m: every edge is over it; λ/5 = 0.375 m: none is over that.
    EXPECT_EQ(m.partial["edges_over_tenth"], 480);
    EXPECT_EQ(m.partial["edges_over_fifth"], 0);
    EXPECT_EQ(m.partial["regions"][0]["edges_over_tenth"], 0);
    EXPECT_EQ(m.partial["regions"][1]["edges_over_tenth"], 480);
    EXPECT_NEAR(m.partial["longest_edge_wavelengths"].get<double>(),
                0.25 * std::sqrt(2.0) / (299792458.0 / 80e6 / 2), 1e-12);
    // Surface 1 (x = 0) is 4 by 4 squares: 16 diagonals, 40 sides.
    EXPECT_EQ(m.partial["surfaces"][0]["edges"], 56);
    EXPECT_EQ(m.partial["surfaces"][0]["edges_over_tenth"], 56);
    ASSERT_EQ(m.reasons.size(), 7u);
    EXPECT_EQ(
        m.reasons[0],
        "480 of 480 edges (100%) are longer than λ/10 in the regions on their sides; at most 5% may be");
    // The big faces first, by their count of edges over the limit.
    EXPECT_EQ(m.reasons[1].substr(0, m.reasons[1].find(':')), "surface 3 (region 1 | region 0)");
    EXPECT_EQ(m.reasons[5],
              "surface 1 (`left`, region 1 | region 0): 56 of 56 edges longer than λ/10 = 187 mm in "
              "region 1 (ε = 4); longest 354 mm: refine to mesh_size = 0.14");
}

// 1 x 1 x 0.01 m, 4 by 4 cells across and one through: the 32 triangles of
// the four thin faces are 0.25 m by 0.01 m, with an angle of 2.3° and
// quality 0.078.
TEST(BoxCheck, ThinFacesAreSlivers) {
    const box_mesh box({1, 1, 0.01}, {4, 4, 1});
    const auto m = kestrom::check::measure(box.arrays(), at(80e6));
    EXPECT_FALSE(m.fit);
    EXPECT_EQ(m.partial["sliver_count"], 32);
    // Surfaces 1 to 4 are thin (x and y faces), 8 triangles each, first.
    std::vector<int32_t> expected(32);
    for (int32_t t = 0; t < 32; ++t) expected[static_cast<std::size_t>(t)] = t + 1;
    EXPECT_EQ(m.slivers, expected);
    for (int s = 0; s < 6; ++s) EXPECT_EQ(m.partial["surfaces"][s]["slivers"], s < 4 ? 8 : 0) << s;
    ASSERT_EQ(m.reasons.size(), 4u);
    EXPECT_EQ(m.reasons[0],
              "surface 1 (`left`, region 1 | region 0): 8 sliver triangles (1, 2, 3, 4, 5, ...) with "
              "quality 2·r_in/r_circ below 0.1 or an angle below 5°: remesh it with elements no longer "
              "than its narrowest part is wide");
}

// A 2 mm cube in one cell per side: 18 edges of 2 and 2.83 mm, all below
// λ/1000 = 3.75 mm at 80 MHz; not a reason to refuse the mesh.
TEST(BoxCheck, TinyFeatureHasEdgesUnderAThousandth) {
    const box_mesh box({0.002, 0.002, 0.002}, {1, 1, 1});
    const auto m = kestrom::check::measure(box.arrays(), at(80e6));
    EXPECT_TRUE(m.fit);
    EXPECT_EQ(m.partial["edges_under_thousandth"], 18);
    EXPECT_NEAR(m.partial["shortest_edge_m"].get<double>(), 0.002, 1e-15);
    ASSERT_EQ(m.notes.size(), 2u);
    EXPECT_EQ(m.notes[1],
              "18 edges are shorter than λ/1000 (the shortest, edge 1, 2 mm = 0.000534 λ): "
              "electric-field equations lose accuracy there at this frequency");
}

// Inactive and metal-filled regions take no basis functions: their
// wavelength never counts.
TEST(BoxCheck, InactiveSidesTakeNoWavelength) {
    box_mesh box({2, 1, 1}, {8, 4, 4});
    for (mesh_triangle &t : box.triangles) t.active_a = 0;
    const auto m = kestrom::check::measure(box.arrays(), at(80e6, {{1, {4.0, 1.0}}}));
    EXPECT_TRUE(m.fit);
    EXPECT_EQ(m.partial["regions"][1]["edges"], 0);
    EXPECT_EQ(m.partial["regions"][0]["edges"], 480);
    mesh_arrays metal = box.arrays();
    metal.regions[1].metal_filled = true;
    const auto n = kestrom::check::measure(metal, at(80e6));
    EXPECT_TRUE(n.partial["regions"][1]["eps"].is_null());
    EXPECT_TRUE(n.partial["regions"][1]["wavelength_m"].is_null());
    EXPECT_EQ(n.notes[0], "region 0 has no material: vacuum (ε = 1, μ = 1)");
}

TEST(CheckInput, Refused) {
    const box_mesh box({1, 1, 1}, {1, 1, 1});
    for (double hz : {0.0, -1.0, std::nan("")})
        EXPECT_THROW(kestrom::check::measure(box.arrays(), at(hz)), input_error);
    try {
        kestrom::check::validate(box.arrays(), at(1e9, {{7, {}}}));
        FAIL();
    } catch (const input_error &e) {
        EXPECT_STREQ(e.what(),
                     "a material is given for region 7, which is not in the model (its regions: 0, 1)");
    }
    mesh_arrays metal = box.arrays();
    metal.regions[1].metal_filled = true;
    EXPECT_THROW(kestrom::check::validate(metal, at(1e9, {{1, {}}})), input_error);
    // A real negative ε μ (a lossless plasma) has no propagating wave, but
    // its field varies on 1/|k|: measured against 2π/|k| like any other, as
    // are ε and μ both negative, which carry a wave.
    for (material m : {material{-2.0, 1.0}, material{4.0, -0.25}, material{-2.0, -1.0}})
        EXPECT_NO_THROW(kestrom::check::validate(box.arrays(), at(1e9, {{1, m}})));
    // A frequency or a material that leaves no finite wavelength.
    EXPECT_THROW(kestrom::check::validate(box.arrays(), at(1e-300)), input_error);
    EXPECT_THROW(kestrom::check::validate(box.arrays(), at(1e300, {{1, {1e300, 1e300}}})), input_error);
    for (std::complex<double> bad :
         {std::complex<double>(std::nan(""), 0), std::complex<double>(4, -INFINITY)})
        EXPECT_THROW(kestrom::check::make_material(bad, 1.0), input_error);
}

TEST(MaterialSyntax, Parsed) {
    using c = std::complex<double>;
    const std::vector<std::tuple<std::string, int32_t, c, c>> cases = {
        {"1=4", 1, {4, 0}, {1, 0}},
        {"2=2.2,1", 2, {2.2, 0}, {1, 0}},
        {"3=4-0.1j", 3, {4, -0.1}, {1, 0}},
        {"0=(4-0.1j),(1-2e-3j)", 0, {4, -0.1}, {1, -2e-3}},
        {"5 = 1e1-1e-1j , 2", 5, {10, -0.1}, {2, 0}},
        {"4=-2-j,-1", 4, {-2, -1}, {-1, 0}},
        {"7=-2", 7, {-2, 0}, {1, 0}},  // a plasma: the parser takes it, the check has no wavelength
        {"6=-3j", 6, {0, -3}, {1, 0}},
    };
    for (const auto &[text, region, eps, mu] : cases) {
        const auto [r, m] = kestrom::check::parse_material(text);
        EXPECT_EQ(r, region) << text;
        EXPECT_EQ(m.eps, eps) << text;
        EXPECT_EQ(m.mu, mu) << text;
    }
}

TEST(MaterialSyntax, Refused) {
    for (const char *text :
         {"4", "=4", "a=4", "-1=4", "1=", "1=four", "1=4,", "1=inf", "1=nan", "1=0x10", "1=4-0.1", "1=4j-1",
          "1=4++1j", "1=0", "1=4,0", "1=1,2,3", "1=4+0.1j", "1=4,1+1e-9j", "1=j"})
        EXPECT_THROW(kestrom::check::parse_material(text), input_error) << text;
    try {
        kestrom::check::parse_material("1=four");
        FAIL();
    } catch (const input_error &e) {
        EXPECT_STREQ(e.what(), "material \"1=four\": \"four\" is not a number (write 4, 2.2e0 or 4-0.1j)");
    }
}

}  // namespace
