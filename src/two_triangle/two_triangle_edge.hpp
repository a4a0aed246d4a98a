// The bodies of both two-triangle routines, with the destination of their
// warnings as a parameter. The exported routines send warnings to standard
// output; the passes that the tool and the Python module run send them to a
// record of their own, so neither has to capture a process-wide stream.
#pragma once

#include "two_triangle_case.hpp"

namespace kestrom::detail {

template <class Warn>
inline void count_two_triangle_edge(const char *routine, int32_t edge, const surface_mesh &mesh,
                                    region_set &set, Warn &&warn) {
    const call_site site{routine, edge};
    int32_t first, second;
    for_each_two_triangle_row(
        read_two_triangle_inputs(site, mesh, edge, first, second), warn,
        [&](int32_t region, basis_list list, bool, uint8_t, bool exists) {
            reserve_basis_rows(site, set, region, list, exists);
        });
}

template <class Warn>
inline void fill_two_triangle_edge(const char *routine, int32_t edge, const surface_mesh &mesh,
                                   region_set &set, int32_t source_id, int32_t *region_seen,
                                   int32_t *region_seq, Warn &&warn) {
    const call_site site{routine, edge};
    int32_t first, second;
    const two_triangle_plan plan =
        plan_two_triangle_edge(read_two_triangle_inputs(site, mesh, edge, first, second));
    if (plan.warning != two_triangle_warning::none) warn(plan.warning);
    if (plan.row_count == 0) return;

    const row_geometry forward{edge,
                               edge_cell(site, mesh, edge, EDGE_NODE_1),
                               edge_cell(site, mesh, edge, EDGE_NODE_2),
                               first,
                               edge_cell(site, mesh, edge, EDGE_FIRST_TRIANGLE + 1),
                               second,
                               edge_cell(site, mesh, edge, EDGE_FIRST_TRIANGLE + 3)};
    const row_geometry exchanged{forward.edge,         forward.node_1,   forward.node_2,
                                 forward.tri_minus,    forward.vertex_minus,
                                 forward.tri_plus,     forward.vertex_plus};
    const fill_target target{set, source_id, region_seen, region_seq};
    const int32_t base = set.basis_total;
    for (uint8_t i = 0; i < plan.row_count; ++i) {
        const two_triangle_row &row = plan.rows[i];
        append_basis_row(site, target, row.region, row.list, row.exchanged ? exchanged : forward,
                         base + row.number_offset);
    }
    set.basis_total = base + plan.new_numbers;
}

}  // namespace kestrom::detail
