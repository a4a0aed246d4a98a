// The library against the plain reference of its decisions: many small
// random meshes, every layout, both passes; the lists must agree row by
// row and the warnings line by line.
#include "reference_check.hpp"

#include <random>

namespace kestrom_test {
namespace {

// A random small mesh in `c`: edges of -1 to 7 triangles (2 most often),
// triangles repeated within an edge now and then, face kinds, flags and
// regions from small sets so that sides are often shared and every rule's
// branch is reached.
void fill_random_mesh(caller_records &c, int triangles, int edges, std::mt19937 &rng) {
    const layout &l = c.shape();
    auto pick = [&rng](std::initializer_list<int32_t> values) {
        return *(values.begin() + std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng));
    };
    const int32_t low = static_cast<int32_t>(std::max<int64_t>(0, l.region_lower));
    std::uniform_int_distribution<int32_t> region(low, c.last_region());
    for (int t = 0; t < triangles; ++t)
        c.tri(l.triangle_lower + t) = {
            pick({1, 2, 3}),        region(rng),           region(rng), pick({0, 1, 1, 3, 2, -1}),
            pick({1, 1, 0, 2, -1}), pick({1, 1, 0, 2, -1})};
    std::uniform_int_distribution<int32_t> tri(0, triangles - 1);
    for (int e = 0; e < edges; ++e) {
        const int64_t edge = l.edge_lower + e;
        const int32_t n = pick({2, 2, 2, 3, 3, 4, 5, 6, 7, 1, 0, -1});
        c.edge(edge, 0) = n;
        c.edge(edge, 1) = 100 + e;
        c.edge(edge, 2) = 200 + e;
        for (int32_t k = 1; k <= n; ++k) {
            c.edge(edge, 2 * k + 1) = static_cast<int32_t>(l.triangle_lower) + tri(rng);
            c.edge(edge, 2 * k + 2) = 1000 + 10 * e + k;
        }
    }
}

TEST(reference, library_lists_and_warnings_match_on_random_small_meshes) {
    std::mt19937 rng(20261224);
    const std::vector<layout> layouts = all_layouts();
    for (int trial = 0; trial < 10000; ++trial) {
        const layout &l = layouts[static_cast<std::size_t>(trial) % layouts.size()];
        const int triangles = std::uniform_int_distribution<int>(1, 8)(rng);
        const int edges = std::uniform_int_distribution<int>(1, 6)(rng);
        const int32_t low = static_cast<int32_t>(std::max<int64_t>(0, l.region_lower));
        const int32_t last = low + std::uniform_int_distribution<int32_t>(0, 3)(rng);
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << l.name);
        caller_records c(l, triangles, edges, 3 + 2 * 7, last, 0);
        fill_random_mesh(c, triangles, edges, rng);
        for (int32_t r = low; r <= last; ++r)
            c.seq[static_cast<std::size_t>(r)] = std::uniform_int_distribution<int32_t>(0, 9)(rng);
        std::vector<int32_t> order;
        for (int e = 0; e < edges; ++e) order.push_back(static_cast<int32_t>(l.edge_lower + e));
        std::shuffle(order.begin(), order.end(), rng);
        const int32_t first_number = std::uniform_int_distribution<int32_t>(0, 50)(rng);

        const kestrom_reference::records expected = reference_protocol(c, order, first_number, 4);
        testing::AssertionResult filled = testing::AssertionSuccess();
        const std::string printed =
            captured_stdout([&] { filled = run_protocol_and_check(c, order, first_number, 4); });
        ASSERT_TRUE(filled);
        ASSERT_TRUE(matches_reference(c, expected)) << mesh_text(c, order);
        ASSERT_EQ(printed, printed_warnings(expected));
    }
}

}  // namespace
}  // namespace kestrom_test
