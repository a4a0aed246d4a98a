// Counting routine for a junction edge.
#include "classify_junction.hpp"
#include "ring_storage.hpp"

extern "C" KESTROM_API void KESTROM_3_0(const int32_t *edge_index, const surface_mesh *mesh,
                                        region_set *set) {
    using namespace kestrom::detail;
    const int32_t edge = *edge_index;
    const call_site site{"KESTROM_3_0", edge};
    const int32_t n = edge_cell(site, *mesh, edge, EDGE_TRI_COUNT);
    ring_storage storage(n);
    if (storage.cells() == nullptr) return;
    junction_ring ring{storage.cells(), n};
    build_junction_ring(site, edge, n, *mesh, ring);
    const junction_class cls = classify_junction(site, ring, *mesh);
    for_each_junction_row(site, ring, cls, *mesh, [&](int32_t gap, basis_list list, int32_t) {
        reserve_basis_row(site, *set, ring.at(ring_region, gap), list);
    });
}
