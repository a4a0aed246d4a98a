#include "split.hpp"

#include "passes/passes.hpp"

#include <metis.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace kestrom::mpi::detail {

namespace {

// Cell column of edge e's row (edges from 1) of the preparation's table.
int32_t cell(const prep::prepared_mesh &mesh, int64_t e, int64_t column) {
    return mesh.edges[static_cast<std::size_t>((e - 1) * mesh.edge_columns + column)];
}

}  // namespace

std::vector<int64_t> rows_by_triangle(const prep::prepared_mesh &mesh, const surface_mesh &records,
                                      region_set &set, const std::vector<region_basis> &regions) {
    std::vector<int64_t> rows(mesh.triangles.size(), 0);
    const int64_t edge_count = mesh.edge_count();
    auto rows_of = [&](int32_t r) {
        const region_basis &b = regions[static_cast<std::size_t>(r)];
        return int64_t{b.count_1} + b.count_2;
    };
    std::vector<int32_t> touched;
    for (int64_t e = 1; e <= edge_count; ++e) {
        const int32_t n = cell(mesh, e, EDGE_TRI_COUNT);
        if (n < 2) continue;
        // The counting routines raise only the counts of the regions on
        // the sides of the edge's triangles.
        touched.clear();
        for (int32_t k = 0; k < n; ++k) {
            const mesh_triangle &t =
                mesh.triangles[static_cast<std::size_t>(cell(mesh, e, EDGE_FIRST_TRIANGLE + 2 * k) - 1)];
            touched.push_back(t.region_a);
            touched.push_back(t.region_b);
        }
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        int64_t before = 0, after = 0;
        for (int32_t r : touched) before += rows_of(r);
        const int32_t edge = static_cast<int32_t>(e);
        core::count_pass(records, set, core::edge_sequence{&edge, 1}, nullptr);
        for (int32_t r : touched) after += rows_of(r);
        rows[static_cast<std::size_t>(cell(mesh, e, EDGE_FIRST_TRIANGLE) - 1)] += after - before;
    }
    return rows;
}

std::vector<int32_t> split_triangles(const prep::prepared_mesh &mesh, const std::vector<int64_t> &weights,
                                     int parts) {
    const auto triangle_count = static_cast<int64_t>(mesh.triangles.size());
    const int64_t edge_count = mesh.edge_count();
    std::vector<int32_t> part(static_cast<std::size_t>(triangle_count), 0);
    if (parts <= 1 || triangle_count == 0) return part;
    if (triangle_count > std::numeric_limits<idx_t>::max())
        throw std::runtime_error("too many triangles for METIS's indices");

    // Neighbours across every edge, in compressed rows; a triangle pair met
    // at two edges is listed once.
    std::vector<idx_t> start(static_cast<std::size_t>(triangle_count) + 1, 0);
    for (int64_t e = 1; e <= edge_count; ++e) {
        const int32_t n = cell(mesh, e, EDGE_TRI_COUNT);
        for (int32_t k = 0; n >= 2 && k < n; ++k)
            start[static_cast<std::size_t>(cell(mesh, e, EDGE_FIRST_TRIANGLE + 2 * k))] += n - 1;
    }
    for (std::size_t t = 1; t < start.size(); ++t) start[t] += start[t - 1];
    std::vector<idx_t> fill(start.begin(), start.end() - 1);
    std::vector<idx_t> neighbours(static_cast<std::size_t>(start.back()));
    for (int64_t e = 1; e <= edge_count; ++e) {
        const int32_t n = cell(mesh, e, EDGE_TRI_COUNT);
        for (int32_t i = 0; n >= 2 && i < n; ++i)
            for (int32_t j = 0; j < n; ++j) {
                if (i == j) continue;
                const auto a = static_cast<std::size_t>(cell(mesh, e, EDGE_FIRST_TRIANGLE + 2 * i) - 1);
                neighbours[static_cast<std::size_t>(fill[a]++)] =
                    cell(mesh, e, EDGE_FIRST_TRIANGLE + 2 * j) - 1;
            }
    }
    std::vector<idx_t> xadj(start.size(), 0);
    std::vector<idx_t> adjncy;
    adjncy.reserve(neighbours.size());
    for (std::size_t t = 0; t + 1 < start.size(); ++t) {
        auto first = neighbours.begin() + start[t], last = neighbours.begin() + start[t + 1];
        std::sort(first, last);
        adjncy.insert(adjncy.end(), first, std::unique(first, last));
        xadj[t + 1] = static_cast<idx_t>(adjncy.size());
    }

    std::vector<idx_t> vwgt;
    int64_t total = 0;
    for (int64_t w : weights) total += w;
    if (total > 0) {
        if (total > std::numeric_limits<idx_t>::max())
            throw std::runtime_error("too many basis rows for METIS's weights");
        vwgt.assign(weights.begin(), weights.end());
    }

    idx_t options[METIS_NOPTIONS];
    METIS_SetDefaultOptions(options);
    options[METIS_OPTION_NUMBERING] = 0;
    options[METIS_OPTION_SEED] = 1;
    options[METIS_OPTION_UFACTOR] = 10;  // parts within 1.01 of an even share
    idx_t vertices = static_cast<idx_t>(triangle_count), constraints = 1, nparts = static_cast<idx_t>(parts),
          cut = 0;
    std::vector<idx_t> result(static_cast<std::size_t>(triangle_count), 0);
    const int status = METIS_PartGraphKway(&vertices, &constraints, xadj.data(), adjncy.data(),
                                           vwgt.empty() ? nullptr : vwgt.data(), nullptr, nullptr, &nparts,
                                           nullptr, nullptr, options, &cut, result.data());
    if (status != METIS_OK)
        throw std::runtime_error("METIS could not split the " + std::to_string(triangle_count) +
                                 " triangles into " + std::to_string(parts) + " parts (status " +
                                 std::to_string(status) + ")");
    std::copy(result.begin(), result.end(), part.begin());
    return part;
}

}  // namespace kestrom::mpi::detail
