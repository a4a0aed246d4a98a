// The region records of a whole pass over a mesh: one per region number
// from 0 to the highest, for the programs built on the library that number
// regions from 0 (the kestrom program, the model check).
#pragma once

#include "kestrom.h"

#include <cstdint>
#include <vector>

namespace kestrom::core {

// The highest region number among `named` (the model's own regions) and
// the two sides of triangles[0..count), at least 0; and the index (from 0)
// of the first triangle that names a region below 0, or -1 when none does.
struct region_extent {
    int32_t last = 0;
    int64_t triangle_below_zero = -1;
};
region_extent region_extent_of(const std::vector<int32_t> &named, const mesh_triangle *triangles,
                               int64_t count);

// Zeroed records for regions 0..last_region, a region set over them from
// region 0, and the filling pass's two arrays of one entry per region.
// Neither copied nor moved: the set points into the records.
struct region_span {
    explicit region_span(int32_t last_region);
    region_span(const region_span &) = delete;
    region_span &operator=(const region_span &) = delete;

    region_basis &operator[](int32_t region) { return records[static_cast<std::size_t>(region)]; }
    int64_t size() const { return static_cast<int64_t>(records.size()); }
    // Every list's count back to 0, for a second pass.
    void clear_counts();

    std::vector<region_basis> records;
    std::vector<int32_t> seen, seq;
    region_set set;
};

}  // namespace kestrom::core
