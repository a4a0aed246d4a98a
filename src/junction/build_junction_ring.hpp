// Assembly of the ring table of a junction edge from the edge's row and the
// triangle records. Defined here so that each junction routine's code for a
// fixed ring size has it inlined, with its loops unrolled.
#pragma once

#include "junction_ring.hpp"

#include <algorithm>
#include <utility>

namespace kestrom::detail {

namespace ring_assembly {

inline void set_gap(const junction_ring &ring, int64_t j, int32_t region, int32_t active) {
    ring.at(ring_region, j) = region;
    ring.at(ring_active, j) = active;
}

// The two regions of a triangle, held in registers while the window of
// three triangles moves round the ring: the ring's cells are int32_t like
// the triangle records, so each region would otherwise be read again after
// every gap written.
struct triangle_sides {
    int32_t region_a, region_b;
};

inline triangle_sides sides_of(const mesh_triangle &t) { return {t.region_a, t.region_b}; }

// Which side of triangle P faces gap j, towards its neighbour Q. A region of
// P that Q also bounds is the one the gap holds; when that does not decide
// (both or neither shared), the side P shares with the triangle after Q, R,
// faces the other way. The tests come out differently from gap to gap, so
// the side is computed from them rather than branched on. Returns the gap's
// flag.
inline int32_t choose_gap_region(const junction_ring &ring, int64_t j, const mesh_triangle &p_record,
                                 triangle_sides p, triangle_sides q, triangle_sides r) {
    const bool a_shared = (p.region_a == q.region_a) | (p.region_a == q.region_b);
    const bool b_shared = (p.region_b == q.region_a) | (p.region_b == q.region_b);
    const bool a_shared_with_r = (p.region_a == r.region_a) | (p.region_a == r.region_b);
    const bool side_b = (p.region_a != p.region_b) & (a_shared != b_shared ? b_shared : a_shared_with_r);
    const int32_t active = side_b ? p_record.active_b : p_record.active_a;
    set_gap(ring, j, side_b ? p.region_b : p.region_a, active);
    return active;
}

// Reverses the order of columns first..last, keeping the four rows of every
// column together. The cells move one by one: they were just written one by
// one, and a wider load of them would wait for those stores to complete.
inline void reverse_columns(const junction_ring &ring, int64_t first, int64_t last) {
    for (; first < last; ++first, --last)
        for (int row = ring_tri; row <= ring_active; ++row)
            std::swap(ring.at(row, first), ring.at(row, last));
}

template <ring_use Use>
inline void repeat_gap_n_and_triangle_1(const junction_ring &ring) {
    const int32_t n = ring.n;
    set_gap(ring, 0, ring.at(ring_region, n), ring.at(ring_active, n));
    ring.at(ring_tri, n + 1) = ring.at(ring_tri, 1);
    if (Use == ring_use::filling) ring.at(ring_vertex, n + 1) = ring.at(ring_vertex, 1);
}

}  // namespace ring_assembly

// Fills the ring from the edge's row and the triangle records: copies the
// triangles in their cyclic order, chooses each gap's region and flag, and
// rotates the ring to start at a metal triangle or after an inactive gap.
// Returns whether the ring has such a start, that is a metal triangle or an
// inactive gap; the ring is all-interface when it has none.
//
// For counting (ring_use::counting) the free vertices are neither copied
// nor rotated, and the ring is not rotated at all: which gaps take rows, and
// their regions, do not depend on where the ring starts, and the class is
// read from the return value. Only the tri, region and active rows and
// column 0's gap are then set.
template <ring_use Use = ring_use::filling, class Count>
bool build_junction_ring(const call_site &site, int32_t edge_index, Count tri_count, const surface_mesh &mesh,
                         junction_ring &ring) {
    using namespace ring_assembly;
    constexpr bool filling = Use == ring_use::filling;
    const int32_t n = tri_count;
    ring.n = n;
    if (n <= 0) {
        std::fill(ring.cells, ring.cells + junction_ring::cell_count(n), -1);
        return false;
    }

    // Every cell is written once: the copied triangles, the filler -1 where
    // nothing else goes, and the gaps below.
    edge_row_reader cells(site, mesh, edge_index, EDGE_FIRST_TRIANGLE);
    for (int64_t k = 1; k <= n; ++k) {
        ring.at(ring_tri, k) = cells.next();
        if (filling) ring.at(ring_vertex, k) = cells.next();
        else cells.skip();
    }
    ring.at(ring_tri, 0) = -1;
    if (filling) ring.at(ring_vertex, 0) = -1;
    for (int64_t j = n + 1; j <= n + 2; ++j) set_gap(ring, j, -1, -1);

    // Column n+2 takes what column 2 holds now: with one triangle that is
    // still the filler, since column 2 is then column n+1 itself.
    const int32_t tri_1 = ring.at(ring_tri, 1);
    const int32_t tri_2 = n >= 2 ? ring.at(ring_tri, 2) : -1;
    ring.at(ring_tri, n + 1) = tri_1;
    ring.at(ring_tri, n + 2) = tri_2;
    if (filling) {
        ring.at(ring_vertex, n + 1) = ring.at(ring_vertex, 1);
        ring.at(ring_vertex, n + 2) = n >= 2 ? ring.at(ring_vertex, 2) : -1;
    }

    // Each triangle record is looked up once: the window P, Q, R moves one
    // triangle on per gap. The start rule's scan rides along: it stops at the
    // first metal triangle j or the first j whose preceding gap is inactive,
    // where gap 0 (that is gap n) is known only at the end.
    int64_t start = 0;
    const mesh_triangle *p = &triangle(site, mesh, tri_1);
    const mesh_triangle *q = &triangle(site, mesh, n >= 2 ? tri_2 : tri_1);
    // With a single triangle, column 3 names no triangle. Going round the
    // ring, the triangle two steps on from the only one is that triangle
    // itself, as it is for every triangle of a two-triangle ring.
    const mesh_triangle *r = n == 1 ? p : &triangle(site, mesh, ring.at(ring_tri, 3));
    triangle_sides p_sides = sides_of(*p), q_sides = sides_of(*q), r_sides = sides_of(*r);
    int32_t previous_active = 1;  // gap j-1, none yet for j = 1
    // Counting needs only whether there is a start: some metal triangle or
    // inactive gap, gathered without a branch, since it varies from gap to
    // gap.
    bool has_start = false;
    for (int64_t j = 1;; ++j) {
        const bool metal = is_metal_face(p->face_kind);
        const int32_t active = choose_gap_region(ring, j, *p, p_sides, q_sides, r_sides);
        if (filling) {
            if (start == 0 && (metal || previous_active == 0)) start = j;
        } else {
            has_start |= metal | (active == 0);
        }
        previous_active = active;
        if (j == n) break;
        p = q;
        q = r;
        r = &triangle(site, mesh, ring.at(ring_tri, j + 3));
        p_sides = q_sides;
        q_sides = r_sides;
        r_sides = sides_of(*r);
    }
    if (!filling) {
        repeat_gap_n_and_triangle_1<Use>(ring);
        return has_start;
    }
    // Gap n precedes triangle 1, which comes first in the scan.
    if (previous_active == 0) start = 1;
    if (start > 1) {
        // Column start comes first and the cyclic order stays: a rotation,
        // done as three reversals in place.
        reverse_columns(ring, 1, start - 1);
        reverse_columns(ring, start, n);
        reverse_columns(ring, 1, n);
    }
    repeat_gap_n_and_triangle_1<Use>(ring);
    return start != 0;
}

}  // namespace kestrom::detail
