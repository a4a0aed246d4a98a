/*
 * Builds per-region basis lists by calling the library's exported routines twice over the same
 * edges and flattening the result into tagged rows. The counting pass leaves each region's list
 * sizes in count_1 and count_2; storage is sized from them, and the filling pass writes through
 * descriptors into that storage. Both passes share one mesh, one region set and one edge order,
 * and the shorter overload merely supplies the order 1..edge_count.
 */
#include "reference_lists.hpp"

#include <cstddef>

namespace kestrom::program_tests {

using std::size_t;

namespace {

// Rows 1..size of a list, columns 0..10, stored row by row.
bounded_array_2 list_of(std::vector<basis_row> &rows) {
    bounded_array_2 list{};
    list.base = rows.data();
    // Each dim holds lower bound, extent and stride in bytes, so stepping the first index moves
    // one whole basis_row and stepping the second moves one int32_t.
    list.dim[0] = {1, static_cast<int64_t>(rows.size()), sizeof(basis_row)};
    list.dim[1] = {0, BASIS_ROW_COLUMNS, sizeof(int32_t)};
    return list;
}

}  // namespace

reference_lists run_library(const std::vector<mesh_triangle> &triangles, const std::vector<int32_t> &edges,
                            int64_t edge_count, int64_t columns, int32_t region_count, int32_t start,
                            int32_t source_id) {
    std::vector<int32_t> order(static_cast<size_t>(edge_count));
    for (int32_t e = 1; e <= edge_count; ++e) order[size_t(e - 1)] = e;
    return run_library(triangles, edges, edge_count, columns, region_count, start, source_id, order);
}

reference_lists run_library(const std::vector<mesh_triangle> &triangles, const std::vector<int32_t> &edges,
                            int64_t edge_count, int64_t columns, int32_t region_count, int32_t start,
                            int32_t source_id, const std::vector<int32_t> &order) {
    surface_mesh mesh{};
    mesh.triangles = {const_cast<mesh_triangle *>(triangles.data()),
                      {{1, int64_t(triangles.size()), sizeof(mesh_triangle)}}};
    mesh.edges = {const_cast<int32_t *>(edges.data()),
                  {{1, edge_count, columns * int64_t(sizeof(int32_t))}, {0, columns, sizeof(int32_t)}}};
    std::vector<region_basis> regions(size_t(region_count), region_basis{});
    region_set set{};
    set.regions = {regions.data(), {{0, region_count, sizeof(region_basis)}}};

    // Edge numbers start at 1 while the table starts at cell 0: with 5 columns, edge 3 has its
    // triangle count in cell 10.
    auto tri_count = [&](int32_t e) { return edges[size_t((e - 1) * columns)]; };
    for (int32_t e : order) {
        // Edges with fewer than two triangles are skipped here and in the filling pass alike; the
        // two conditions must stay matched, or the storage sizes no longer fit the rows written.
        if (tri_count(e) == 2) KESTROM_2_0(&e, &mesh, &set);
        else if (tri_count(e) > 2) KESTROM_3_0(&e, &mesh, &set);
    }

    // Row 1 of each list is element 0 of its storage.
    std::vector<std::array<std::vector<basis_row>, 2>> storage(static_cast<size_t>(region_count));
    for (size_t r = 0; r < regions.size(); ++r) {
        region_basis &b = regions[r];
        storage[r][0].resize(size_t(b.count_1));
        storage[r][1].resize(size_t(b.count_2));
        // Taken only after the resize, since resizing could move the rows and leave the
        // descriptor's base dangling.
        b.list_1 = list_of(storage[r][0]);
        b.list_2 = list_of(storage[r][1]);
        // Zeroed once the sizes are used, because the output loop reads these counts again as the
        // number of rows filled.
        b.count_1 = b.count_2 = 0;
    }
    set.basis_total = start;
    // One zeroed entry per region, created outside the loop so that values carry over from edge to
    // edge.
    std::vector<int32_t> seen(size_t(region_count), 0), seq(size_t(region_count), 0);
    for (int32_t e : order) {
        if (tri_count(e) == 2) KESTROM_2(&e, &mesh, &set, &source_id, seen.data(), seq.data());
        else if (tri_count(e) > 2) KESTROM_3(&e, &mesh, &set, &source_id, seen.data(), seq.data());
    }

    reference_lists out;
    out.basis_total = set.basis_total;
    for (int32_t r = 0; r < region_count; ++r) {
        for (int32_t list = 1; list <= 2; ++list) {
            const int32_t count = list == 1 ? regions[size_t(r)].count_1 : regions[size_t(r)].count_2;
            for (int32_t k = 0; k < count; ++k) {
                const basis_row &row = storage[size_t(r)][size_t(list - 1)][size_t(k)];
                out.rows.push_back({r, list, row.edge, row.node_1, row.node_2, row.tri_plus, row.vertex_plus,
                                    row.tri_minus, row.vertex_minus, row.local_index, row.global_index,
                                    row.source_id, row.region_seq});
            }
        }
    }
    return out;
}

}  // namespace kestrom::program_tests
