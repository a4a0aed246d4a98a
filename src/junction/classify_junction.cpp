#include "classify_junction.hpp"

namespace kestrom::detail {

junction_class classify_junction(const call_site &site, const junction_ring &ring,
                                 const surface_mesh &mesh) {
    const int32_t n = ring.n;
    if (n <= 0) return junction_class::none;

    bool every_triangle_passes = true;
    for (int32_t j = 1; j <= n && every_triangle_passes; ++j) {
        every_triangle_passes =
            !is_junction_metal(triangle(site, mesh, ring.at(ring_tri, j)).face_kind) &&
            ring.at(ring_active, j) != 0;
    }
    if (every_triangle_passes) return junction_class::all_interface;

    if (n >= 2) {
        bool one_region = true;
        for (int32_t j = 2; j <= n && one_region; ++j)
            one_region = ring.at(ring_region, j) == ring.at(ring_region, 1);
        if (one_region) return junction_class::single_region;
    }
    return junction_class::mixed;
}

}  // namespace kestrom::detail
