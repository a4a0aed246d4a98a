// Filling routine for a junction edge.
#include "ring_storage.hpp"

#include <algorithm>

namespace kestrom::detail {
namespace {

// A single-region junction of three triangles gives two rows. When one
// triangle's surface differs from the other two, both rows must contain it,
// so the ring is turned until it stands in column 2 and the gap between the
// two equal-tagged triangles (gap 3) is the one left out. At most three
// turns: with all tags equal or all different the ring comes back as it was.
void put_odd_surface_second(const call_site &site, const junction_ring &ring,
                            const surface_mesh &mesh) {
    for (int turn = 1; turn <= 3; ++turn) {
        const int32_t tag_1 = triangle(site, mesh, ring.at(ring_tri, 1)).surface_tag;
        const int32_t tag_2 = triangle(site, mesh, ring.at(ring_tri, 2)).surface_tag;
        const int32_t tag_3 = triangle(site, mesh, ring.at(ring_tri, 3)).surface_tag;
        if (tag_1 != tag_2 && tag_1 == tag_3) return;
        int32_t *column_1 = &ring.at(ring_tri, 1);
        std::rotate(column_1, column_1 + 2 * junction_ring_rows, column_1 + 3 * junction_ring_rows);
    }
}

}  // namespace
}  // namespace kestrom::detail

extern "C" KESTROM_API void KESTROM_3(const int32_t *edge_index, const surface_mesh *mesh,
                                      region_set *set, const int32_t *source_id,
                                      int32_t *region_seen, int32_t *region_seq) {
    using namespace kestrom::detail;
    const int32_t edge = *edge_index;
    const call_site site{"KESTROM_3", edge};
    with_tri_count(edge_cell(site, *mesh, edge, EDGE_TRI_COUNT), [&](auto tri_count) {
        const assembled_junction junction(site, edge, tri_count, *mesh);
        const junction_ring &ring = junction.ring;
        const junction_class cls = junction.cls;
        if (cls == junction_class::none) return;
        if (cls == junction_class::single_region && ring.n == 3)
            put_odd_surface_second(site, ring, *mesh);

        const int32_t node_1 = edge_cell(site, *mesh, edge, EDGE_NODE_1);
        const int32_t node_2 = edge_cell(site, *mesh, edge, EDGE_NODE_2);
        const fill_target target{*set, *source_id, region_seen, region_seq};
        const int32_t base = set->basis_total;
        const int32_t new_numbers = for_each_junction_row(
            site, ring, tri_count, cls, *mesh,
            [&](int32_t gap, basis_list list, int32_t number_offset) {
                const row_geometry g{edge,
                                     node_1,
                                     node_2,
                                     ring.at(ring_tri, gap),
                                     ring.at(ring_vertex, gap),
                                     ring.at(ring_tri, gap + 1),
                                     ring.at(ring_vertex, gap + 1)};
                append_basis_row(site, target, ring.at(ring_region, gap), list, g,
                                 base + number_offset);
            });
        set->basis_total = base + new_numbers;
    });
}
