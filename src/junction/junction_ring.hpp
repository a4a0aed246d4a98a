// The ring of triangles around a junction edge, with the region and side
// flag of every gap between neighbouring triangles.
//
// Table of rows 1..4 (tri, vertex, region, active) and columns 0..n+2,
// stored column by column. Column 0 repeats gap n (the gap before triangle
// 1) and column n+1 repeats triangle 1, so that gap j can be read as
// triangle j to triangle j+1 without wrap-around arithmetic.
#pragma once

#include "../records/bounded_array.hpp"
#include "../records/face_kind.hpp"

#include <cstddef>
#include <type_traits>

namespace kestrom::detail {

enum junction_ring_row : int { ring_tri = 1, ring_vertex = 2, ring_region = 3, ring_active = 4 };

inline constexpr int junction_ring_rows = 4;

// What a ring is assembled for: the filling routine needs all of it, the
// counting routine only which gaps take rows and their regions.
enum class ring_use : uint8_t { filling, counting };

struct junction_ring {
    int32_t *cells;  // junction_ring_rows * (n + 3) entries
    int32_t n;       // the edge's tri_count

    int32_t &at(int row, int64_t column) const { return cells[column * junction_ring_rows + (row - 1)]; }
    static std::size_t cell_count(int32_t n) {
        return static_cast<std::size_t>(junction_ring_rows) * (static_cast<std::size_t>(n) + 3);
    }
};

// A junction's triangle count, either a plain int32_t or, for the common
// small rings, fixed_count<n>: every loop over the ring then has a known trip
// count and is unrolled, so that going round a ring costs no mispredicted
// loop exit. Both convert to int32_t and give the same results.
template <int32_t n>
using fixed_count = std::integral_constant<int32_t, n>;

// Calls body(count) with the edge's tri_count as a fixed_count where there
// is unrolled code for it and as an int32_t otherwise.
template <class Body>
void with_tri_count(int32_t tri_count, Body &&body) {
    switch (tri_count) {
        case 3:
            return body(fixed_count<3>{});
        case 4:
            return body(fixed_count<4>{});
        case 5:
            return body(fixed_count<5>{});
        case 6:
            return body(fixed_count<6>{});
        default:
            return body(tri_count);
    }
}

}  // namespace kestrom::detail
