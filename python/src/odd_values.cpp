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
    return found;
}

}  // namespace kestrom::python
