#include "mesh_view.hpp"

namespace kestrom::python {

void require_int32(const py::array &a, const char *name) {
    // Equivalence, not identity: an unpickled array has a dtype object of
    // its own.
    if (!py::array_t<int32_t>::check_(a))
        throw py::type_error(std::string(name) + ": expected a native int32 array, got " +
                             py::str(a.dtype()).cast<std::string>());
}

namespace {

void require_shape(const py::array &a, const char *name, const char *expected, bool ok) {
    if (a.ndim() == 2 && ok) return;
    std::string shape = "(";
    for (py::ssize_t i = 0; i < a.ndim(); ++i) shape += (i ? ", " : "") + std::to_string(a.shape(i));
    if (a.ndim() == 1) shape += ",";
    throw py::value_error(std::string(name) + ": expected shape " + expected + ", got shape " + shape + ")");
}

}  // namespace

mesh_view::mesh_view(py::array tris, py::array edge_table)
    : triangles(std::move(tris)), edges(std::move(edge_table)) {
    require_int32(triangles, "triangles");
    require_int32(edges, "edges");
    require_shape(triangles, "triangles", "(T, 6)", triangles.ndim() == 2 && triangles.shape(1) == 6);
    require_shape(edges, "edges", "(E, C) with C >= 3", edges.ndim() == 2 && edges.shape(1) >= 3);
    if (triangles.shape(0) > 0 && triangles.strides(1) != 4)
        throw py::value_error("triangles: the six fields of a row must be 4 bytes apart");
    if (triangles.shape(0) >= INT32_MAX || edges.shape(0) >= INT32_MAX)
        throw py::value_error("triangles, edges: at most 2147483646 rows");
    triangle_count = triangles.shape(0);
    edge_count = edges.shape(0);
    column_count = edges.shape(1);
    mesh.triangles.base = const_cast<void *>(triangles.data());
    mesh.triangles.dim[0] = {1, triangle_count, triangles.strides(0)};
    mesh.edges.base = const_cast<void *>(edges.data());
    mesh.edges.dim[0] = {1, edge_count, edges.strides(0)};
    mesh.edges.dim[1] = {0, column_count, edges.strides(1)};
}

// No arrays are made, so that the view can be made without the GIL.
mesh_view::mesh_view(const mesh_triangle *records, int64_t count)
    : triangles(py::reinterpret_steal<py::array>(py::handle())),
      edges(py::reinterpret_steal<py::array>(py::handle())),
      triangle_count(count) {
    mesh.triangles.base = const_cast<mesh_triangle *>(records);
    mesh.triangles.dim[0] = {1, count, static_cast<int64_t>(sizeof(mesh_triangle))};
    mesh.edges.dim[0] = {1, 0, 3 * static_cast<int64_t>(sizeof(int32_t))};
    mesh.edges.dim[1] = {0, 3, static_cast<int64_t>(sizeof(int32_t))};
}

edge_order make_edge_order(const py::object &numbers, int64_t edge_count) {
    edge_order order;
    if (numbers.is_none()) {
        order.count = edge_count;
        return order;
    }
    order.numbers = py::array::ensure(numbers);
    if (!order.numbers) throw py::type_error("edge_order: expected an array of edge numbers");
    require_int32(order.numbers, "edge_order");
    if (order.numbers.ndim() != 1 || !(order.numbers.flags() & py::array::c_style))
        throw py::value_error("edge_order: expected a contiguous 1-D array");
    order.data = static_cast<const int32_t *>(order.numbers.data());
    order.count = order.numbers.shape(0);
    return order;
}

}  // namespace kestrom::python
