// The whole counting-then-filling protocol over generated meshes: every list
// is filled exactly, row for row, with nothing written around it.
#include "caller_records.hpp"

#include <algorithm>
#include <random>
#include <set>

namespace kestrom_test {
namespace {

struct generated_mesh {
    int triangles, edges, columns;
    int32_t last_region;
};

// Fills `c` with `edges` edges of 2..max_n triangles drawn from the mesh's
// triangles, with random face kinds (valid and not), regions and flags.
void generate(caller_records &c, const generated_mesh &g, int max_n, std::mt19937 &rng) {
    const layout &l = c.shape();
    auto pick = [&](std::initializer_list<int32_t> values) {
        std::uniform_int_distribution<std::size_t> d(0, values.size() - 1);
        return *(values.begin() + d(rng));
    };
    const int32_t first_region = static_cast<int32_t>(std::max<int64_t>(0, l.region_lower));
    std::uniform_int_distribution<int32_t> region(first_region, g.last_region);
    for (int t = 0; t < g.triangles; ++t)
        c.tri(l.triangle_lower + t) = {pick({1, 2, 3}), region(rng), pick({0, 1, 2, 3, 4, 5}) == 0 ? first_region : region(rng),
                                       pick({0, 1, 1, 1, 3, 2, -1}), pick({1, 1, 1, 0, 2}), pick({1, 1, 1, 0, -1})};
    std::uniform_int_distribution<int> count(2, max_n);
    std::uniform_int_distribution<int32_t> tri(0, g.triangles - 1);
    for (int e = 0; e < g.edges; ++e) {
        const int64_t edge = l.edge_lower + e;
        const int n = count(rng);
        c.edge(edge, 0) = n;
        c.edge(edge, 1) = 1000 + e;
        c.edge(edge, 2) = 2000 + e;
        std::set<int32_t> used;
        for (int k = 1; k <= n; ++k) {
            int32_t t;
            do t = static_cast<int32_t>(l.triangle_lower) + tri(rng);
            while (!used.insert(t).second);
            c.edge(edge, 2 * k + 1) = t;
            c.edge(edge, 2 * k + 2) = 5000 + t;
        }
    }
}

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
