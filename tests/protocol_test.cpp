// The whole counting-then-filling protocol over generated meshes: every list
// is filled exactly, row for row, with nothing written around it.
#include "caller_records.hpp"

#include <algorithm>
#include <random>

namespace kestrom_test {
namespace {

void check_protocol(const layout &l, int max_n, unsigned seed) {
    SCOPED_TRACE(testing::Message() << l.name << ", up to " << max_n << " triangles, seed " << seed);
    const generated_mesh g{40, 60, 2 * 8 + 3, 6};
    caller_records c(l, g.triangles, g.edges, g.columns, g.last_region, 0);
    std::mt19937 rng(seed);
    generate(c, g, max_n, rng);
    const int32_t first_region = static_cast<int32_t>(std::max<int64_t>(0, l.region_lower));

    std::vector<int32_t> edges;
    for (int e = 0; e < g.edges; ++e) edges.push_back(static_cast<int32_t>(l.edge_lower + e));
    std::shuffle(edges.begin(), edges.end(), rng);

    for (int32_t r = first_region; r <= g.last_region; ++r) c.seq[static_cast<std::size_t>(r)] = 10 * r;
    testing::AssertionResult filled = testing::AssertionSuccess();
    captured_stdout([&] { filled = run_protocol_and_check(c, edges, 40, 9); });
    ASSERT_TRUE(filled);

    for (const auto &[key, count] : c.all_counts()) {
        const auto [r, list] = key;
        for (int32_t k = 1; k <= count; ++k) {
            const row_values v = c.row(r, list, k);
            for (int32_t x : v) ASSERT_NE(x, sentinel) << "row " << k << " not filled";
            EXPECT_EQ(v[BASIS_REGION_SEQ], 10 * r + 1);
            EXPECT_EQ(v[BASIS_NODE_1], 1000 + v[BASIS_EDGE] - l.edge_lower);
        }
    }
}

class protocol_layouts : public testing::TestWithParam<layout> {};

TEST_P(protocol_layouts, two_triangle_edges_fill_every_list_exactly) {
    for (unsigned seed : {1u, 2u, 3u}) check_protocol(GetParam(), 2, seed);
}

TEST_P(protocol_layouts, mixed_two_triangle_and_junction_edges_fill_every_list_exactly) {
    for (unsigned seed : {4u, 5u, 6u}) check_protocol(GetParam(), 8, seed);
}

INSTANTIATE_TEST_SUITE_P(all, protocol_layouts, testing::ValuesIn(all_layouts()),
                         [](const testing::TestParamInfo<layout> &info) { return info.param.name; });

}  // namespace
}  // namespace kestrom_test
