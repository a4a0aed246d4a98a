#include "kestrom/check.hpp"

#include "kestrom.hpp"
#include "passes/region_span.hpp"

#include <algorithm>
#include <string>

namespace kestrom::check {

int64_t count_unknowns(const mesh_arrays &mesh, core::warning_log *log) {
    const surface_mesh records{
        kestrom::describe(mesh.triangles, 1, mesh.triangle_count),
        kestrom::describe(mesh.edges, 1, mesh.edge_count, 0, mesh.edge_columns, order::row_major)};
    std::vector<int32_t> named;
    for (const region_entry &r : mesh.regions) named.push_back(r.region);
    const core::region_extent extent = core::region_extent_of(named, mesh.triangles, mesh.triangle_count);
    if (extent.triangle_below_zero >= 0)
        throw input_error("triangle " + std::to_string(extent.triangle_below_zero + 1) +
                          " names a region below 0");

    // Every list of every region is the same scratch block, and the counts
    // of an edge's regions go back to 0 before it: no edge writes more rows
    // into one list than twice its triangles, which the block holds. The
    // global numbers an edge hands out do not depend on the counts, so they
    // add up as in one filling pass.
    const int64_t most_triangles = (mesh.edge_columns - EDGE_FIRST_TRIANGLE) / 2;
    const int64_t capacity = 2 * most_triangles + 2;
    std::vector<int32_t> scratch(static_cast<std::size_t>(capacity) * BASIS_ROW_COLUMNS);
    core::region_span span(extent.last);
    for (region_basis &b : span.records)
        b.list_1 = b.list_2 =
            kestrom::describe(scratch.data(), 1, capacity, 0, BASIS_ROW_COLUMNS, order::row_major);
    region_set &set = span.set;
    for (int64_t e = 0; e < mesh.edge_count; ++e) {
        const int32_t *row = mesh.edges + e * mesh.edge_columns;
        for (int32_t k = 0; k < row[EDGE_TRI_COUNT]; ++k) {
            const mesh_triangle &t = mesh.triangles[row[EDGE_FIRST_TRIANGLE + 2 * k] - 1];
            for (int32_t r : {t.region_a, t.region_b}) {
                region_basis &b = span[r];
                b.count_1 = b.count_2 = 0;
            }
        }
        const auto edge = static_cast<int32_t>(e + 1);
        core::fill_pass(records, set, core::edge_sequence{&edge, 1}, 1, span.seen.data(), span.seq.data(),
                        log);
    }
    if (log) log->unique();
    return set.basis_total;
}

}  // namespace kestrom::check
