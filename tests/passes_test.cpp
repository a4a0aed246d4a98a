// The whole passes that the program and the Python module run: the same lists,
// counts and numbers as the exported routines edge by edge, with the
// warnings recorded per edge instead of printed.
#include "passes/passes.hpp"
#include "caller_records.hpp"

#include <algorithm>

namespace kestrom_test {
namespace {

// Counts the warning lines of one kind in what the exported routines printed.
std::size_t lines_of(const std::string &out, const std::string &line) {
    std::size_t n = 0;
    for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++n;
    return n;
}

// The packed rows of the edges of order that carry a basis function: the
// edge number, then its row through its last triangle's free vertex.
std::vector<int32_t> packed_rows(caller_records &c, const std::vector<int32_t> &order) {
    std::vector<int32_t> rows;
    for (int32_t e : order) {
        const int32_t n = c.edge(e, 0);
        if (n < 2) continue;
        rows.push_back(e);
        for (int32_t column = 0; column < EDGE_FIRST_TRIANGLE + 2 * n; ++column)
            rows.push_back(c.edge(e, column));
    }
    return rows;
}

TEST(passes, agree_with_the_exported_routines_and_record_their_warnings) {
    const generated_mesh g{40, 60, 2 * 6 + 3, 5};
    for (const layout &l : all_layouts()) {
        for (unsigned seed : {11u, 12u, 13u}) {
            SCOPED_TRACE(testing::Message() << l.name << ", seed " << seed);
            const int32_t first_region = static_cast<int32_t>(std::max<int64_t>(0, l.region_lower));
            caller_records routines(l, g.triangles, g.edges, g.columns, g.last_region, 0);
            caller_records passes(l, g.triangles, g.edges, g.columns, g.last_region, 0);
            std::mt19937 rng_1(seed), rng_2(seed);
            generate(routines, g, 6, rng_1);
            generate(passes, g, 6, rng_2);
            // Every third edge is a single triangle, which carries nothing.
            for (int e = 0; e < g.edges; e += 3) {
                routines.edge(l.edge_lower + e, 0) = 1;
                passes.edge(l.edge_lower + e, 0) = 1;
            }
            std::vector<int32_t> order;
            for (int e = 0; e < g.edges; ++e) order.push_back(static_cast<int32_t>(l.edge_lower + e));
            std::shuffle(order.begin(), order.end(), rng_1);

            const std::string printed = captured_stdout([&] {
                for (int32_t e : order)
                    if (routines.edge(e, 0) >= 2) count_edge(routines, e);
                routines.size_lists_to_counts();
                for (int32_t r = first_region; r <= g.last_region; ++r) {
                    routines.region(r).count_1 = routines.region(r).count_2 = 0;
                    routines.seen[static_cast<std::size_t>(r)] = 0;
                }
                routines.set().basis_total = 7;
                for (int32_t e : order)
                    if (routines.edge(e, 0) >= 2) fill_edge(routines, e, 5);
            });

            kestrom::core::warning_log log;
            const kestrom::core::edge_sequence edges{order.data(), static_cast<int64_t>(order.size())};
            const std::string printed_by_passes = captured_stdout([&] {
                kestrom::core::count_pass(passes.mesh, passes.set(), edges, &log);
                passes.size_lists_to_counts();
                for (int32_t r = first_region; r <= g.last_region; ++r) {
                    passes.region(r).count_1 = passes.region(r).count_2 = 0;
                    passes.seen[static_cast<std::size_t>(r)] = 0;
                }
                passes.set().basis_total = 7;
                kestrom::core::fill_pass(passes.mesh, passes.set(), edges, 5, passes.seen.data(),
                                         passes.seq.data(), &log);
            });

            EXPECT_EQ(printed_by_passes, "");
            EXPECT_EQ(log.superfluous_metal.size(), lines_of(printed, superfluous_metal_line));
            EXPECT_EQ(log.redundant_interface.size(), lines_of(printed, redundant_interface_line));
            ASSERT_EQ(passes.all_counts(), routines.all_counts());
            EXPECT_EQ(passes.set().basis_total, routines.set().basis_total);
            for (const auto &[key, count] : routines.all_counts())
                for (int32_t k = 1; k <= count; ++k)
                    ASSERT_EQ(passes.row(key.first, key.second, k), routines.row(key.first, key.second, k))
                        << "region " << key.first << " list " << key.second << " row " << k;
            EXPECT_EQ(passes.seq, routines.seq);

            // Over packed rows of the same edges (those that carry a basis
            // function), the same lists, numbers and warnings.
            caller_records packed(l, g.triangles, g.edges, g.columns, g.last_region, 0);
            std::mt19937 rng_3(seed);
            generate(packed, g, 6, rng_3);
            const std::vector<int32_t> rows = packed_rows(passes, order);
            const kestrom::core::packed_edges packed_edges{
                packed.mesh.triangles, rows.data(),
                std::count_if(order.begin(), order.end(), [&](int32_t e) { return passes.edge(e, 0) >= 2; })};
            kestrom::core::warning_log packed_log;
            kestrom::core::count_pass(packed_edges, packed.set(), &packed_log);
            packed.size_lists_to_counts();
            for (int32_t r = first_region; r <= g.last_region; ++r) {
                packed.region(r).count_1 = packed.region(r).count_2 = 0;
                packed.seen[static_cast<std::size_t>(r)] = 0;
            }
            packed.set().basis_total = 7;
            kestrom::core::fill_pass(packed_edges, packed.set(), 5, packed.seen.data(), packed.seq.data(),
                                     &packed_log);
            ASSERT_EQ(packed.all_counts(), passes.all_counts());
            EXPECT_EQ(packed.set().basis_total, passes.set().basis_total);
            for (const auto &[key, count] : passes.all_counts())
                for (int32_t k = 1; k <= count; ++k)
                    ASSERT_EQ(packed.row(key.first, key.second, k), passes.row(key.first, key.second, k))
                        << "packed: region " << key.first << " list " << key.second << " row " << k;
            EXPECT_EQ(packed.seq, passes.seq);
            EXPECT_EQ(packed_log.superfluous_metal, log.superfluous_metal);
            EXPECT_EQ(packed_log.redundant_interface, log.redundant_interface);
            const kestrom::core::junction_census by_table =
                kestrom::core::count_junction_classes(passes.mesh, edges);
            const kestrom::core::junction_census by_rows =
                kestrom::core::count_junction_classes(packed_edges);
            EXPECT_EQ(by_rows.single_region, by_table.single_region);
            EXPECT_EQ(by_rows.all_interface, by_table.all_interface);
            EXPECT_EQ(by_rows.mixed, by_table.mixed);

            // Each warned edge is a two-triangle edge of the order, once per pass.
            log.unique();
            for (const std::vector<int32_t> *kind : {&log.superfluous_metal, &log.redundant_interface})
                for (int32_t e : *kind) EXPECT_EQ(passes.edge(e, 0), 2) << "edge " << e;
        }
    }
}

TEST(passes, census_counts_each_junction_class_once) {
    // Ring (1,2)/(2,3)/metal (3,1): mixed. Three interfaces of region pairs
    // (1,2),(2,1),(1,2) all active: all-interface. Three metal faces in
    // region 1: single-region. One two-triangle edge, not a junction.
    caller_records c(layout{}, 9, 4, 9, 3, 0);
    c.tri(1) = {1, 1, 2, FACE_INTERFACE, 1, 1};
    c.tri(2) = {2, 2, 3, FACE_INTERFACE, 1, 1};
    c.tri(3) = {3, 3, 1, FACE_METAL, 1, 1};
    c.tri(4) = {4, 1, 2, FACE_INTERFACE, 1, 1};
    c.tri(5) = {4, 2, 1, FACE_INTERFACE, 1, 1};
    c.tri(6) = {4, 1, 2, FACE_INTERFACE, 1, 1};
    c.tri(7) = {5, 1, 1, FACE_METAL, 1, 1};
    c.tri(8) = {5, 1, 1, FACE_METAL, 1, 1};
    c.tri(9) = {5, 1, 1, FACE_METAL, 1, 1};
    c.set_edge(1, {3, 10, 11, 1, 101, 2, 102, 3, 103});
    c.set_edge(2, {3, 10, 12, 4, 104, 5, 105, 6, 106});
    c.set_edge(3, {3, 10, 13, 7, 107, 8, 108, 9, 109});
    c.set_edge(4, {2, 10, 14, 1, 101, 4, 104});
    const kestrom::core::junction_census census = kestrom::core::count_junction_classes(c.mesh, {nullptr, 4});
    EXPECT_EQ(census.mixed, 1);
    EXPECT_EQ(census.all_interface, 1);
    EXPECT_EQ(census.single_region, 1);
}

}  // namespace
}  // namespace kestrom_test
