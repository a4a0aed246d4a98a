// The three classes of junction edges, and the rows each class gives. Both
// junction routines walk the same rows through for_each_junction_row, so the
// counting pass raises exactly the counts the filling pass raises.
#pragma once

#include "../records/append_basis_row.hpp"
#include "junction_ring.hpp"

namespace kestrom::detail {

enum class junction_class : uint8_t {
    none,           // no triangles: nothing to do
    all_interface,  // every triangle an interface with an active gap after it
    single_region,  // one region fills every gap
    mixed           // anything else
};

// The class of an assembled ring, given whether it has a metal triangle or
// an inactive gap (what build_junction_ring returns). Without either it is
// all-interface.
template <class Count>
junction_class classify_assembled_junction(const junction_ring &ring, Count tri_count, bool has_start) {
    const int32_t n = tri_count;
    if (n <= 0) return junction_class::none;
    if (!has_start) return junction_class::all_interface;

    // The region test runs over the whole ring without stopping early: with
    // the common ring sizes unrolled, it then costs no branch per gap.
    bool one_region = n >= 2;
    const int32_t region_1 = ring.at(ring_region, 1);
    for (int32_t j = 2; j <= n; ++j) one_region &= ring.at(ring_region, j) == region_1;
    return one_region ? junction_class::single_region : junction_class::mixed;
}

// The same class read off a ring assembled for filling alone. A junction is
// all-interface when every ring triangle j passes: a face kind other than 0
// and 3 and a non-zero active(j). The assembled ring answers that at column
// 1: whenever some triangle is metal or some gap inactive, the start rule
// has put such a triangle, or one that follows an inactive gap (gap n,
// repeated in column 0), in column 1.
template <class Count>
junction_class classify_junction(const call_site &site, const junction_ring &ring, Count tri_count,
                                 const surface_mesh &mesh) {
    const int32_t n = tri_count;
    if (n <= 0) return junction_class::none;
    const bool first_is_metal = is_metal_face(triangle(site, mesh, ring.at(ring_tri, 1)).face_kind);
    const bool gap_before_is_active = ring.at(ring_active, 0) != 0;
    return classify_assembled_junction(ring, tri_count, first_is_metal | !gap_before_is_active);
}

// Calls row(gap, list, number_offset) for every row of the junction, in the
// order in which they are written; the row's global number is basis_total +
// number_offset. Returns how many new global numbers the rows use.
template <class Count, class RowSink>
int32_t for_each_junction_row(const call_site &site, const junction_ring &ring, Count tri_count,
                              junction_class cls, const surface_mesh &mesh, RowSink &&row) {
    const int32_t n = tri_count;
    switch (cls) {
        case junction_class::none:
            return 0;
        case junction_class::single_region:
            // The last gap closes the ring and would repeat a basis function.
            for (int32_t j = 1; j < n; ++j) row(j, basis_list::first, j);
            return n - 1;
        case junction_class::all_interface:
            for (int32_t j = 1; j <= n; ++j) {
                row(j, basis_list::first, 1);
                row(j, basis_list::second, 2);
            }
            return 2;
        case junction_class::mixed: {
            // A basis function runs on across interface triangles and a new one
            // opens at every metal triangle and after every inactive gap. The
            // ring starts at such a triangle, so the first row always opens one.
            int32_t opened = 0;
            for (int32_t j = 1; j <= n; ++j) {
                if (ring.at(ring_active, j) == 0) continue;
                const bool after_inactive_gap = ring.at(ring_active, j - 1) == 0;
                const bool metal = is_metal_face(triangle(site, mesh, ring.at(ring_tri, j)).face_kind);
                opened += after_inactive_gap | metal;
                row(j, basis_list::first, opened);
            }
            return opened;
        }
    }
    return 0;
}

}  // namespace kestrom::detail
