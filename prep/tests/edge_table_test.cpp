// The edge table from hand-built sheets: rows in node order with their free
// vertices, junction rings in counterclockwise order from the
// lowest-numbered triangle, and the faults a table cannot hold.
#include "prep_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace prep_test;

namespace {

std::vector<int32_t> row(const prep::prepared_mesh &m, int64_t e) {
    const auto *first = m.edges.data() + (e - 1) * m.edge_columns;
    return {first, first + m.edge_columns};
}

// A fan of triangles (1, 2, v) about the edge from node 1 at the origin to
// node 2 at (0, 0, 1), v at each angle in degrees; tags[0] and tags[1] are
// the edge's tags, the free vertices 3, 4, ...
prep::model fan(const std::vector<double> &degrees, std::vector<int64_t> edge_tags = {1, 2}) {
    std::vector<std::array<double, 3>> points{{0, 0, 0}, {0, 0, 1}};
    std::vector<std::array<int64_t, 3>> triangles;
    std::vector<int64_t> tags = edge_tags;
    for (std::size_t k = 0; k < degrees.size(); ++k) {
        const double a = degrees[k] * M_PI / 180;
        points.push_back({std::cos(a), std::sin(a), 0.5});
        tags.push_back(static_cast<int64_t>(k + 3));
        triangles.push_back({edge_tags[0], edge_tags[1], static_cast<int64_t>(k + 3)});
    }
    return hand_model(points, triangles, tags);
}

}  // namespace

// Two triangles of a square: every edge once, ascending by node pair, each
// triangle with the vertex opposite the edge; the sheet lies in region 0 on
// both sides, an interface with both sides active.
TEST(edge_table, square_rows_hold_node_pairs_in_order_with_free_vertices) {
    const prep::prepared_mesh m = prep::prepare_model(
        hand_model({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 4}}), {}, {});
    ASSERT_EQ(m.edge_columns, 7);
    ASSERT_EQ(m.edge_count(), 5);
    const std::vector<std::vector<int32_t>> expected{{1, 1, 2, 1, 3, 0, 0},
                                                     {2, 1, 3, 1, 2, 2, 4},
                                                     {1, 1, 4, 2, 3, 0, 0},
                                                     {1, 2, 3, 1, 1, 0, 0},
                                                     {1, 3, 4, 2, 1, 0, 0}};
    for (int64_t e = 1; e <= 5; ++e)
        EXPECT_EQ(row(m, e), expected[static_cast<std::size_t>(e - 1)]) << "edge " << e;
    for (const mesh_triangle &t : m.triangles) {
        EXPECT_EQ(t.surface_tag, 1);
        EXPECT_EQ(t.region_a, 0);
        EXPECT_EQ(t.region_b, 0);
        EXPECT_EQ(t.face_kind, FACE_INTERFACE);
        EXPECT_EQ(t.active_a, 1);
        EXPECT_EQ(t.active_b, 1);
    }
}

// Node tags keep their values, gaps and all, and node_1 < node_2 whatever
// the order of the triangle's corners.
TEST(edge_table, node_tags_with_gaps_keep_their_values) {
    const prep::prepared_mesh m = prep::prepare_model(
        hand_model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{900, 7, 40}}, {900, 7, 40}), {}, {});
    ASSERT_EQ(m.edge_count(), 3);
    EXPECT_EQ(row(m, 1), (std::vector<int32_t>{1, 7, 40, 1, 900}));
    EXPECT_EQ(row(m, 2), (std::vector<int32_t>{1, 7, 900, 1, 40}));
    EXPECT_EQ(row(m, 3), (std::vector<int32_t>{1, 40, 900, 1, 7}));
    EXPECT_EQ(m.node_tags, (std::vector<int64_t>{7, 40, 900}));
    EXPECT_EQ(m.node_coordinates[3], 0);  // node 40 at (0, 1, 0)
    EXPECT_EQ(m.node_coordinates[4], 1);
}

// The ring starts at the lowest-numbered triangle and runs counterclockwise
// about node_1 -> node_2: swapping which end has the lower tag reverses it.
TEST(edge_table, junction_ring_runs_counterclockwise_from_lowest_triangle) {
    struct ring_case {
        std::vector<double> degrees;     // free vertex of triangle k + 1
        std::vector<int64_t> edge_tags;  // tags of the nodes at z = 0 and z = 1
        std::vector<int32_t> ring;       // triangles in the row's order
    };
    const ring_case cases[] = {
        {{200, 90, 300, 10}, {1, 2}, {1, 3, 4, 2}}, {{200, 90, 300, 10}, {2, 1}, {1, 2, 4, 3}},
        {{0, 120, 240}, {1, 2}, {1, 2, 3}},         {{0, 120, 240}, {2, 1}, {1, 3, 2}},
        {{0, 0.01, 180}, {1, 2}, {1, 2, 3}},  // close, but not the same angle
    };
    for (const ring_case &c : cases) {
        const prep::prepared_mesh m = prep::prepare_model(fan(c.degrees, c.edge_tags), {}, {});
        const std::vector<int32_t> r = row(m, 1);
        ASSERT_EQ(r[0], static_cast<int32_t>(c.degrees.size()));
        EXPECT_EQ(r[1], 1);
        EXPECT_EQ(r[2], 2);
        std::vector<int32_t> ring;
        for (std::size_t k = 0; k < c.degrees.size(); ++k) {
            ring.push_back(r[3 + 2 * k]);
            EXPECT_EQ(r[4 + 2 * k], r[3 + 2 * k] + 2) << "free vertex of triangle " << r[3 + 2 * k];
        }
        EXPECT_EQ(ring, c.ring) << "first angle " << c.degrees[0] << ", tags " << c.edge_tags[0];
    }
}

// Two triangles at the same angle about an edge overlap: an error naming
// the edge, its nodes and the triangles, whether the edge has two or more.
TEST(edge_table, triangles_at_the_same_angle_are_an_overlap_error) {
    for (const std::vector<double> &degrees : {std::vector<double>{30, 30}, std::vector<double>{0, 90, 90},
                                               std::vector<double>{10, 200, 10, 300}}) {
        prep::model m = fan(degrees);
        // The same direction at another distance from the edge.
        m.node_coordinates[3 * (m.node_tags.size() - 1)] *= 2;
        m.node_coordinates[3 * (m.node_tags.size() - 1) + 1] *= 2;
        if (degrees.size() == 4) {  // the coincident pair is triangles 1 and 3
            m.node_coordinates[3 * 4] *= 3;
            m.node_coordinates[3 * 4 + 1] *= 3;
        }
        const std::string error = error_of([&] { prep::prepare_model(m, {}, {}); });
        EXPECT_NE(error.find("overlapping"), std::string::npos) << error;
        EXPECT_NE(error.find("nodes 1 and 2"), std::string::npos) << error;
        EXPECT_NE(error.find("edge 1 "), std::string::npos) << error;
    }
}

// Numbers the library holds in 32 bits: a larger node tag is refused with
// the reason, never cut short.
TEST(edge_table, node_tag_beyond_32_bits_is_an_error) {
    const std::string error = error_of([] {
        prep::prepare_model(
            hand_model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3000000000}}, {1, 2, 3000000000}), {}, {});
    });
    EXPECT_NE(error.find("3000000000"), std::string::npos) << error;
    EXPECT_NE(error.find("32-bit"), std::string::npos) << error;
}

// A sheet large enough to be cut into slices: every row is written, and of
// two faults the first in a single pass's order is reported, wherever the
// slices fall.
TEST(edge_table, large_sheet_fills_every_row_and_reports_the_first_overlap) {
    const int n = 200;  // squares per side: 80,000 triangles, 120,400 edges
    std::vector<std::array<double, 3>> points;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) points.push_back({static_cast<double>(i), static_cast<double>(j), 0});
    std::vector<std::array<int64_t, 3>> triangles;
    auto node = [&](int i, int j) { return static_cast<int64_t>(j * (n + 1) + i + 1); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            triangles.push_back({node(i, j), node(i + 1, j), node(i + 1, j + 1)});
            triangles.push_back({node(i, j), node(i + 1, j + 1), node(i, j + 1)});
        }
    const prep::prepared_mesh sound = prep::prepare_model(hand_model(points, triangles), {}, {});
    ASSERT_EQ(sound.edge_count(), 3 * n * n + 2 * n);
    for (int64_t e = 1; e <= sound.edge_count(); ++e) {
        const std::vector<int32_t> r = row(sound, e);
        ASSERT_TRUE(r[0] == 1 || r[0] == 2) << "edge " << e;
        ASSERT_LT(r[1], r[2]) << "edge " << e;
    }

    const auto count = static_cast<int64_t>(triangles.size());
    std::vector<std::array<int64_t, 3>> overlapping = triangles;
    overlapping.push_back(triangles.back());   // overlaps near the last edges
    overlapping.push_back(triangles.front());  // and at the first ones
    const std::string error = error_of([&] { prep::prepare_model(hand_model(points, overlapping), {}, {}); });
    EXPECT_NE(error.find("triangle 1 (surface 1) and triangle " + std::to_string(count + 2) + " "),
              std::string::npos)
        << error;

    // Of two triangles naming nodes the model lacks, the first is named.
    std::vector<std::array<int64_t, 3>> lost = triangles;
    lost[70000][2] = 999999;
    lost[10][1] = 888888;
    const std::string missing = error_of([&] { prep::prepare_model(hand_model(points, lost), {}, {}); });
    EXPECT_NE(missing.find("triangle 11 of surface 1 names node 888888"), std::string::npos) << missing;
}
