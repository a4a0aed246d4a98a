// Counting routine for a junction edge.
#include "../records/whole_routine.hpp"
#include "ring_storage.hpp"

extern "C" KESTROM_API KESTROM_WHOLE_ROUTINE void KESTROM_3_0(const int32_t *edge_index,
                                                              const surface_mesh *mesh, region_set *set) {
    using namespace kestrom::detail;
    const int32_t edge = *edge_index;
    const call_site site{"KESTROM_3_0", edge};
    with_tri_count(edge_cell(site, *mesh, edge, EDGE_TRI_COUNT), [&](auto tri_count) {
        const assembled_junction<decltype(tri_count), ring_use::counting> junction(site, edge, tri_count,
                                                                                   *mesh);
        const junction_ring &ring = junction.ring;
        for_each_junction_row(site, ring, tri_count, junction.cls, *mesh,
                              [&](int32_t gap, basis_list list, int32_t) {
                                  reserve_basis_row(site, *set, ring.at(ring_region, gap), list);
                              });
    });
}
