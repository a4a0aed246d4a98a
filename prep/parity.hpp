// The even-odd rule: whether a point lies inside a closed surface, by the
// parity of a ray's crossings with its triangles. Normals play no part, so
// a surface with both shells of a hollow body, or with its triangles facing
// any way, answers alike.
#pragma once

#include "geometry.hpp"

#include <cmath>
#include <cstdint>

namespace kestrom::prep {

// Whether the ray p + s d, s > 0, crosses the triangle v0 v1 v2; grazed is
// set when it passes too close to the triangle's border or starts on it.
// scale is the size of the surface, against which "close" is measured.
inline bool ray_crosses(vec3 p, vec3 d, vec3 v0, vec3 v1, vec3 v2, double scale, bool &grazed) {
    constexpr double eps = 1e-9;
    const vec3 e1 = v1 - v0, e2 = v2 - v0;
    const vec3 pv = cross(d, e2);
    const double det = dot(e1, pv);
    if (std::abs(det) <= eps * eps * scale * scale) return false;  // parallel to the plane
    const double inv = 1 / det;
    const vec3 tv = p - v0;
    const double u = dot(tv, pv) * inv;
    if (u < -eps || u > 1 + eps) return false;
    const vec3 qv = cross(tv, e1);
    const double w = dot(d, qv) * inv;
    if (w < -eps || u + w > 1 + eps) return false;
    const double along = dot(e2, qv) * inv;
    if (along < -eps * scale) return false;
    if (u < eps || w < eps || u + w > 1 - eps || along < eps * scale) grazed = true;
    return along > 0;
}

// Whether p lies inside the closed surface whose triangles each_triangle
// hands, one call visit(v0, v1, v2) each: an odd number of crossings along
// a ray. A ray that grazes an edge or a vertex is tried again in another
// direction. join(crossings, grazed), called once per ray, adds what the
// other parts of a surface split among processes count along the same ray.
template <class EachTriangle, class Join>
bool inside_by_parity(vec3 p, double scale, const EachTriangle &each_triangle, const Join &join) {
    static const vec3 directions[] = {{0.5773502691896257, 0.4472135954999579, 0.6831300510639732},
                                      {-0.3090169943749474, 0.8090169943749475, -0.5},
                                      {0.7071067811865476, -0.1, 0.7}};
    int64_t crossings = 0;
    for (const vec3 &d : directions) {
        bool grazed = false;
        crossings = 0;
        each_triangle([&](vec3 v0, vec3 v1, vec3 v2) {
            if (ray_crosses(p, d, v0, v1, v2, scale, grazed)) ++crossings;
        });
        join(crossings, grazed);
        if (!grazed) break;
    }
    return crossings % 2 != 0;
}

template <class EachTriangle>
bool inside_by_parity(vec3 p, double scale, const EachTriangle &each_triangle) {
    return inside_by_parity(p, scale, each_triangle, [](int64_t &, bool &) {});
}

}  // namespace kestrom::prep
