// The writer for compact rows against the writer for any layout, over
// random meshes in every test layout: the lists must come out the same word
// for word, guards included.
#include "row_writers.hpp"

#include <random>

namespace kestrom_test {
namespace {

// A random mesh of up to 12 triangles and 10 edges of 0 to 8 triangles, with
// every face kind and flag the routines tell apart, regions 0..5.
writer_case random_case(const layout &l, uint32_t seed) {
    std::mt19937 rng(seed);
    auto in = [&rng](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    auto pick = [&](std::initializer_list<int32_t> values) {
        return *(values.begin() + in(0, static_cast<int32_t>(values.size()) - 1));
    };
    const int triangles = in(1, 12), edges = in(1, 10);
    const int32_t low = static_cast<int32_t>(std::max<int64_t>(0, l.region_lower));
    const int32_t last = low + in(0, 5);
    writer_case w{std::make_unique<caller_records>(l, triangles, edges, 3 + 2 * 8, last, 0), {}, in(0, 1000)};
    caller_records &c = *w.records;
    for (int t = 0; t < triangles; ++t)
        c.tri(l.triangle_lower + t) = {in(0, 3),
                                       in(low, last),
                                       in(low, last),
                                       pick({0, 1, 3, 2, -1, 1, 1}),
                                       pick({1, 0, 2, -1, 1}),
                                       pick({1, 0, -1, 2, 1})};
    for (int e = 0; e < edges; ++e) {
        const int64_t edge = l.edge_lower + e;
        const int32_t n = pick({2, 2, 2, 3, 4, 5, 6, 0, 1, 7, 8});
        c.edge(edge, 0) = n;
        c.edge(edge, 1) = in(1, 1000);
        c.edge(edge, 2) = in(1, 1000);
        for (int32_t k = 1; k <= n; ++k) {
            c.edge(edge, 2 * k + 1) = static_cast<int32_t>(l.triangle_lower) + in(0, triangles - 1);
            c.edge(edge, 2 * k + 2) = in(1, 1000);
        }
        w.edges.push_back(static_cast<int32_t>(edge));
    }
    return w;
}

TEST(row_writers, compact_rows_match_the_writer_for_any_layout) {
    bool compact_seen = false, other_seen = false;
    for (const layout &l : all_layouts()) {
        const bool compact = kestrom::detail::has_compact_rows(
            random_case(l, 1).records->region(std::max<int64_t>(0, l.region_lower)).list_1);
        (compact ? compact_seen : other_seen) = true;
        for (uint32_t trial = 0; trial < 300; ++trial) {
            EXPECT_TRUE(row_writers_agree([&] { return random_case(l, trial); }, 7))
                << l.name << ", trial " << trial;
            if (::testing::Test::HasFailure()) return;
        }
    }
    // Otherwise the comparison would hold one writer to itself.
    EXPECT_TRUE(compact_seen && other_seen);
}

// The common edge's own path in both routines against the whole decision,
// on the same random meshes in every layout: the same counts, lists and
// numbers, word for word.
TEST(row_writers, common_edge_path_matches_the_whole_decision) {
    for (const layout &l : all_layouts())
        for (uint32_t trial = 0; trial < 300; ++trial) {
            EXPECT_TRUE(common_edge_path_agrees([&] { return random_case(l, trial); }, 7))
                << l.name << ", trial " << trial;
            if (::testing::Test::HasFailure()) return;
        }
}

}  // namespace
}  // namespace kestrom_test
