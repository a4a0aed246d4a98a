// The mesh part of a fuzz input, shared by the fuzz targets so that they
// read an input's triangles and edges the same way: every triangle's six
// fields, with face kinds and flags valid and not, and 0 to 8 triangles per
// edge, each a triangle of the records.
#pragma once

#include "caller_records.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <initializer_list>
#include <vector>

namespace kestrom_test {

inline int32_t pick(FuzzedDataProvider &in, std::initializer_list<int32_t> values) {
    return *(values.begin() + in.ConsumeIntegralInRange<std::size_t>(0, values.size() - 1));
}

// Fills the records' `triangles` triangles and every edge row from the
// input, with regions first_region..last_region, and returns the edge
// numbers in order.
inline std::vector<int32_t> fill_fuzzed_mesh(FuzzedDataProvider &in, caller_records &c, int triangles,
                                             int edges, int32_t first_region, int32_t last_region) {
    const layout &l = c.shape();
    for (int t = 0; t < triangles; ++t) {
        mesh_triangle &tri = c.tri(l.triangle_lower + t);
        tri.surface_tag = in.ConsumeIntegralInRange<int32_t>(0, 3);
        tri.region_a = in.ConsumeIntegralInRange<int32_t>(first_region, last_region);
        tri.region_b = in.ConsumeIntegralInRange<int32_t>(first_region, last_region);
        tri.face_kind = pick(in, {0, 1, 3, 2, -1, 1, 1});
        tri.active_a = pick(in, {1, 0, 2, -1, 1});
        tri.active_b = pick(in, {1, 0, -1, 2, 1});
    }
    std::vector<int32_t> order;
    for (int e = 0; e < edges; ++e) {
        const int64_t edge = l.edge_lower + e;
        const int32_t n = in.ConsumeIntegralInRange<int32_t>(0, 8);
        c.edge(edge, 0) = n;
        c.edge(edge, 1) = in.ConsumeIntegral<int32_t>();
        c.edge(edge, 2) = in.ConsumeIntegral<int32_t>();
        for (int32_t k = 1; k <= n; ++k) {
            c.edge(edge, 2 * k + 1) =
                static_cast<int32_t>(l.triangle_lower) + in.ConsumeIntegralInRange<int32_t>(0, triangles - 1);
            c.edge(edge, 2 * k + 2) = in.ConsumeIntegral<int32_t>();
        }
        order.push_back(static_cast<int32_t>(edge));
    }
    return order;
}

}  // namespace kestrom_test
