#include "junction_ring.hpp"

#include <algorithm>

namespace kestrom::detail {

namespace {

void set_gap(const junction_ring &ring, int64_t j, int32_t region, int32_t active) {
    ring.at(ring_region, j) = region;
    ring.at(ring_active, j) = active;
}

// Which side of triangle P faces gap j, towards its neighbour Q. A region of
// P that Q also bounds is the one the gap holds; when that does not decide
// (both or neither shared), the side P shares with the triangle after Q, R,
// faces the other way.
void choose_gap_region(const junction_ring &ring, int64_t j, const mesh_triangle &p,
                       const mesh_triangle &q, const mesh_triangle &r) {
    if (p.region_a == p.region_b) return set_gap(ring, j, p.region_a, p.active_a);
    const bool a_shared = p.region_a == q.region_a || p.region_a == q.region_b;
    const bool b_shared = p.region_b == q.region_a || p.region_b == q.region_b;
    if (a_shared && !b_shared) return set_gap(ring, j, p.region_a, p.active_a);
    if (b_shared && !a_shared) return set_gap(ring, j, p.region_b, p.active_b);
    if (p.region_a == r.region_a || p.region_a == r.region_b)
        return set_gap(ring, j, p.region_b, p.active_b);
    set_gap(ring, j, p.region_a, p.active_a);
}

void repeat_gap_n_and_triangle_1(const junction_ring &ring) {
    const int32_t n = ring.n;
    set_gap(ring, 0, ring.at(ring_region, n), ring.at(ring_active, n));
    ring.at(ring_tri, n + 1) = ring.at(ring_tri, 1);
    ring.at(ring_vertex, n + 1) = ring.at(ring_vertex, 1);
}

}  // namespace

void build_junction_ring(const call_site &site, int32_t edge_index, int32_t tri_count,
                         const surface_mesh &mesh, junction_ring &ring) {
    const int32_t n = tri_count;
    ring.n = n;
    std::fill(ring.cells, ring.cells + junction_ring::cell_count(n), -1);

    for (int64_t k = 1; k <= n; ++k) {
        ring.at(ring_tri, k) = edge_cell(site, mesh, edge_index, 2 * k + 1);
        ring.at(ring_vertex, k) = edge_cell(site, mesh, edge_index, 2 * k + 2);
    }

    // Column n+2 takes what column 2 holds now: with one triangle that is
    // still the filler, since column 2 is then column n+1 itself.
    const int32_t tri_1 = ring.at(ring_tri, 1), vertex_1 = ring.at(ring_vertex, 1);
    const int32_t tri_2 = ring.at(ring_tri, 2), vertex_2 = ring.at(ring_vertex, 2);
    ring.at(ring_tri, n + 1) = tri_1;
    ring.at(ring_vertex, n + 1) = vertex_1;
    ring.at(ring_tri, n + 2) = tri_2;
    ring.at(ring_vertex, n + 2) = vertex_2;

    // Each triangle record is looked up once: the window P, Q, R moves one
    // triangle on per gap. The start rule's scan rides along: it stops at the
    // first metal triangle j or the first j whose preceding gap is inactive,
    // where gap 0 (that is gap n) is known only at the end.
    int64_t start = 0;
    if (n >= 1) {
        const mesh_triangle *p = &triangle(site, mesh, ring.at(ring_tri, 1));
        const mesh_triangle *q = &triangle(site, mesh, ring.at(ring_tri, 2));
        // With a single triangle, column 3 names no triangle. Going round the
        // ring, the triangle two steps on from the only one is that triangle
        // itself, as it is for every triangle of a two-triangle ring.
        const mesh_triangle *r = n == 1 ? p : &triangle(site, mesh, ring.at(ring_tri, 3));
        for (int64_t j = 1;; ++j) {
            choose_gap_region(ring, j, *p, *q, *r);
            if (start == 0 && (is_junction_metal(p->face_kind) ||
                               (j > 1 && ring.at(ring_active, j - 1) == 0)))
                start = j;
            if (j == n) break;
            p = q;
            q = r;
            r = &triangle(site, mesh, ring.at(ring_tri, j + 3));
        }
        // Gap n precedes triangle 1, which comes first in the scan.
        if (ring.at(ring_active, n) == 0) start = 1;
    }
    if (start > 1) {
        // Rotating the cells of columns 1..n by whole columns keeps the four
        // rows of every column together.
        int32_t *column_1 = &ring.at(ring_tri, 1);
        std::rotate(column_1, column_1 + (start - 1) * junction_ring_rows,
                    column_1 + static_cast<int64_t>(n) * junction_ring_rows);
    }
    repeat_gap_n_and_triangle_1(ring);
}

}  // namespace kestrom::detail
