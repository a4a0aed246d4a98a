// The body of the junction filling routine, with the choice of row writer,
// so that the code for compact rows can be held to the code for any layout.
#pragma once

#include "ring_storage.hpp"

#include <algorithm>

namespace kestrom::detail {

// A single-region junction of three triangles gives two rows. When one
// triangle's surface differs from the other two, both rows must contain it,
// so the ring is turned until it stands in column 2 and the gap between the
// two equal-tagged triangles (gap 3) is the one left out. With all tags equal
// or all different the ring stays as it is. The three tags are read once;
// the turn that puts the odd one second is worked out from them.
inline void put_odd_surface_second(const call_site &site, const junction_ring &ring,
                                   const surface_mesh &mesh) {
    const int32_t tags[3] = {triangle(site, mesh, ring.at(ring_tri, 1)).surface_tag,
                             triangle(site, mesh, ring.at(ring_tri, 2)).surface_tag,
                             triangle(site, mesh, ring.at(ring_tri, 3)).surface_tag};
    // After k turns, each moving every column one place on, column c holds
    // what column c - k held.
    for (int k = 0; k < 3; ++k) {
        const int32_t first = tags[(3 - k) % 3], second = tags[(4 - k) % 3], third = tags[(5 - k) % 3];
        if (first != second && first == third) {
            int32_t *column_1 = &ring.at(ring_tri, 1);
            if (k > 0)
                std::rotate(column_1, column_1 + (3 - k) * junction_ring_rows,
                            column_1 + 3 * junction_ring_rows);
            return;
        }
    }
}

template <row_writer Writer>
void fill_junction_edge_with(const char *routine, int32_t edge, const surface_mesh &mesh, region_set &set,
                             int32_t source_id, int32_t *region_seen, int32_t *region_seq) {
    const call_site site{routine, edge};
    with_tri_count(edge_cell(site, mesh, edge, EDGE_TRI_COUNT), [&](auto tri_count) {
        const assembled_junction junction(site, edge, tri_count, mesh);
        const junction_ring &ring = junction.ring;
        const junction_class cls = junction.cls;
        if (cls == junction_class::none) return;
        if (cls == junction_class::single_region && ring.n == 3) put_odd_surface_second(site, ring, mesh);

        const edge_row cells(site, mesh, edge);
        const int32_t node_1 = cells(EDGE_NODE_1);
        const int32_t node_2 = cells(EDGE_NODE_2);
        const fill_target target{set, source_id, region_seen, region_seq};
        const int32_t base = set.basis_total;
        const int32_t new_numbers = for_each_junction_row(
            site, ring, tri_count, cls, mesh, [&](int32_t gap, basis_list list, int32_t number_offset) {
                const row_geometry g{edge,
                                     node_1,
                                     node_2,
                                     ring.at(ring_tri, gap),
                                     ring.at(ring_vertex, gap),
                                     ring.at(ring_tri, gap + 1),
                                     ring.at(ring_vertex, gap + 1)};
                append_basis_row<Writer>(site, target, ring.at(ring_region, gap), list, g,
                                         base + number_offset);
            });
        set.basis_total = base + new_numbers;
    });
}

}  // namespace kestrom::detail
