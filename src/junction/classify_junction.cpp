#include "classify_junction.hpp"

namespace kestrom::detail {

// Both tests run over the whole ring without stopping early: with the
// common ring sizes unrolled, the class then costs no branch per triangle.
template <class Count>
junction_class classify_junction(const call_site &site, const junction_ring &ring, Count tri_count,
                                 const surface_mesh &mesh) {
    const int32_t n = tri_count;
    if (n <= 0) return junction_class::none;

    bool every_triangle_passes = true;
    bool one_region = n >= 2;
    const int32_t region_1 = ring.at(ring_region, 1);
    for (int32_t j = 1; j <= n; ++j) {
        every_triangle_passes &=
            !is_junction_metal(triangle(site, mesh, ring.at(ring_tri, j)).face_kind) &
            (ring.at(ring_active, j) != 0);
        one_region &= ring.at(ring_region, j) == region_1;
    }
    if (every_triangle_passes) return junction_class::all_interface;
    if (one_region) return junction_class::single_region;
    return junction_class::mixed;
}

#define KESTROM_CLASSIFY_JUNCTION(Count)                                       \
    template junction_class classify_junction<Count>(const call_site &, const junction_ring &, \
                                                     Count, const surface_mesh &);
KESTROM_FOR_EACH_TRI_COUNT(KESTROM_CLASSIFY_JUNCTION)

}  // namespace kestrom::detail
