// Counting routine for an edge shared by two triangles.
#include "two_triangle_case.hpp"

extern "C" KESTROM_API void KESTROM_2_0(const int32_t *edge_index, const surface_mesh *mesh,
                                        region_set *set) {
    using namespace kestrom::detail;
    const int32_t edge = *edge_index;
    const call_site site{"KESTROM_2_0", edge};
    int32_t first, second;
    const two_triangle_plan plan =
        plan_two_triangle_edge(read_two_triangle_inputs(site, *mesh, edge, first, second));
    write_two_triangle_warning(plan.warning);
    for (uint8_t i = 0; i < plan.row_count; ++i)
        reserve_basis_row(site, *set, plan.rows[i].region, plan.rows[i].list);
}
