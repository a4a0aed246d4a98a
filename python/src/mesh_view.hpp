// The caller's numpy arrays as the library's mesh records, in place.
//
// A 2-D numpy array is a data pointer and two byte strides, which is a
// bounded_array_2 with lower bounds 1 (rows) and 0 (columns). Triangles are
// read as whole 24-byte records, so their six fields must be 4 bytes apart;
// the Python layer gathers the triangles when they are not.
#pragma once

#include "kestrom.h"

#include <pybind11/numpy.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrom::python {

namespace py = pybind11;

// A mesh over the caller's int32 arrays: the descriptors the passes read
// and the sizes the checks compare with. Holds references to both arrays.
struct mesh_view {
    py::array triangles, edges;
    surface_mesh mesh{};
    int64_t triangle_count = 0, edge_count = 0, column_count = 0;

    // Throws TypeError unless both are native int32 arrays of rank 2, and
    // ValueError for a shape other than (T, 6) and (E, C >= 3) or triangle
    // fields that are not 4 bytes apart.
    mesh_view(py::array triangles, py::array edges);
    // Triangle records of our own, with no edges: count records at records.
    mesh_view(const mesh_triangle *records, int64_t count);

    int32_t cell(int64_t edge, int64_t column) const {
        return *reinterpret_cast<const int32_t *>(static_cast<const char *>(mesh.edges.base) +
                                                  (edge - 1) * mesh.edges.dim[0].stride +
                                                  column * mesh.edges.dim[1].stride);
    }
    const mesh_triangle &triangle(int64_t t) const {
        return *reinterpret_cast<const mesh_triangle *>(static_cast<const char *>(mesh.triangles.base) +
                                                        (t - 1) * mesh.triangles.dim[0].stride);
    }
};

// An edge order as the passes take it: the caller's numbers, or 1..E.
struct edge_order {
    py::array numbers;  // contiguous int32, or none
    const int32_t *data = nullptr;
    int64_t count = 0;
};
edge_order make_edge_order(const py::object &numbers, int64_t edge_count);

// Throws TypeError unless a is a native int32 array.
void require_int32(const py::array &a, const char *name);

}  // namespace kestrom::python
