// Filling routine for an edge shared by two triangles.
#include "two_triangle_case.hpp"

extern "C" KESTROM_API void KESTROM_2(const int32_t *edge_index, const surface_mesh *mesh,
                                      region_set *set, const int32_t *source_id,
                                      int32_t *region_seen, int32_t *region_seq) {
    using namespace kestrom::detail;
    const int32_t edge = *edge_index;
    const call_site site{"KESTROM_2", edge};
    int32_t first, second;
    const two_triangle_plan plan =
        plan_two_triangle_edge(read_two_triangle_inputs(site, *mesh, edge, first, second));
    write_two_triangle_warning(plan.warning);
    if (plan.row_count == 0) return;

    const row_geometry forward{edge,
                               edge_cell(site, *mesh, edge, EDGE_NODE_1),
                               edge_cell(site, *mesh, edge, EDGE_NODE_2),
                               first,
                               edge_cell(site, *mesh, edge, EDGE_FIRST_TRIANGLE + 1),
                               second,
                               edge_cell(site, *mesh, edge, EDGE_FIRST_TRIANGLE + 3)};
    const row_geometry exchanged{forward.edge,         forward.node_1,   forward.node_2,
                                 forward.tri_minus,    forward.vertex_minus,
                                 forward.tri_plus,     forward.vertex_plus};
    const fill_target target{*set, *source_id, region_seen, region_seq};
    const int32_t base = set->basis_total;
    for (uint8_t i = 0; i < plan.row_count; ++i) {
        const two_triangle_row &row = plan.rows[i];
        append_basis_row(site, target, row.region, row.list, row.exchanged ? exchanged : forward,
                         base + row.number_offset);
    }
    set->basis_total = base + plan.new_numbers;
}
