// Counting routine for an edge shared by two triangles.
#include "two_triangle_case.hpp"

extern "C" KESTROM_API void KESTROM_2_0(const int32_t *edge_index, const surface_mesh *mesh,
                                        region_set *set) {
    using namespace kestrom::detail;
    const int32_t edge = *edge_index;
    const call_site site{"KESTROM_2_0", edge};
    int32_t first, second;
    for_each_two_triangle_row(
        read_two_triangle_inputs(site, *mesh, edge, first, second), write_warning_line,
        [&](int32_t region, basis_list list, bool, uint8_t, bool exists) {
            reserve_basis_rows(site, *set, region, list, exists);
        });
}
