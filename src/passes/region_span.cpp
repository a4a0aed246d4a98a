#include "passes/region_span.hpp"

#include <algorithm>

namespace kestrom::core {

region_extent region_extent_of(const std::vector<int32_t> &named, const mesh_triangle *triangles,
                               int64_t count) {
    region_extent extent;
    for (int32_t r : named) extent.last = std::max(extent.last, r);
    for (int64_t t = 0; t < count; ++t) {
        const mesh_triangle &tri = triangles[t];
        if (tri.region_a < 0 || tri.region_b < 0) {
            extent.triangle_below_zero = t;
            return extent;
        }
        extent.last = std::max({extent.last, tri.region_a, tri.region_b});
    }
    return extent;
}

region_span::region_span(int32_t last_region)
    : records(static_cast<std::size_t>(last_region) + 1, region_basis{}),
      seen(records.size(), 0),
      seq(records.size(), 0),
      set{nullptr,
          {records.data(),
           {{0, static_cast<int64_t>(records.size()), static_cast<int64_t>(sizeof(region_basis))}}},
          0} {}

void region_span::clear_counts() {
    for (region_basis &b : records) b.count_1 = b.count_2 = 0;
}

}  // namespace kestrom::core
