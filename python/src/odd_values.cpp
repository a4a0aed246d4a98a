#include "odd_values.hpp"

namespace kestrom::python {

namespace {

void note(odd_rows &rows, int64_t row, std::size_t shown) {
    ++rows.count;
    if (rows.first.size() < shown) rows.first.push_back(row);
}

}  // namespace

odd_values find_odd_values(const mesh_view &mesh, std::size_t shown) {
    odd_values found;
    for (int64_t t = 1; t <= mesh.triangle_count; ++t) {
        const mesh_triangle &tri = mesh.triangle(t);
        const int32_t kind = tri.face_kind;
        if (kind != FACE_METAL && kind != FACE_INTERFACE && kind != FACE_METAL_QUIET)
            note(found.face_kind, t - 1, shown);
        if ((tri.active_a != 0 && tri.active_a != 1) || (tri.active_b != 0 && tri.active_b != 1))
            note(found.side_flag, t - 1, shown);
    }
    // End nodes and free vertices are copied into the rows: a 0 there is
    // most often a numbering from 0 where the rows count from 1.
    const int64_t max_n = (mesh.column_count - 3) / 2;
    for (int64_t e = 1; e <= mesh.edge_count; ++e) {
        const int64_t n = mesh.cell(e, EDGE_TRI_COUNT);
        if (n < 2 || n > max_n) continue;
        bool odd = mesh.cell(e, EDGE_NODE_1) < 1 || mesh.cell(e, EDGE_NODE_2) < 1;
        for (int64_t k = 0; k < n && !odd; ++k) odd = mesh.cell(e, EDGE_FIRST_TRIANGLE + 2 * k + 1) < 1;
        if (odd) note(found.node, e - 1, shown);
    }
    return found;
}

}  // namespace kestrom::python
