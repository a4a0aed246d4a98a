// Points and directions in space, for the orientation, containment and ring
// computations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrom::prep {

struct vec3 {
    double x, y, z;
};
inline vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator*(double s, vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(vec3 a, vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Node `rank` of a coordinate array laid out x, y, z per node.
inline vec3 point_at(const std::vector<double> &xyz, int32_t rank) {
    const double *c = xyz.data() + 3 * static_cast<std::size_t>(rank);
    return {c[0], c[1], c[2]};
}

}  // namespace kestrom::prep
