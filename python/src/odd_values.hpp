// Triangle values that the routines define but no caller means: a face_kind
// other than FACE_METAL, FACE_INTERFACE and FACE_METAL_QUIET, and a side flag
// other than 0 and 1. The routines take them as they always have (a
// two-triangle edge gives nothing, a junction takes them as an interface or as
// active); the module finds them to warn about. The same for node numbers
// below 1 at edges that give rows: the rows take them as they are.
#pragma once

#include "mesh_view.hpp"

#include <cstdint>
#include <vector>

namespace kestrom::python {

struct odd_rows {
    int64_t count = 0;           // triangles that carry such a value
    std::vector<int64_t> first;  // their first rows (row t - 1 for triangle t)
};

struct odd_values {
    odd_rows face_kind, side_flag;
    odd_rows node;  // edges of two or more triangles naming a node below 1
};

// One sequential pass over the triangles, and one over the edge table when
// the view has one; keeps at most `shown` rows of each kind.
odd_values find_odd_values(const mesh_view &mesh, std::size_t shown);

}  // namespace kestrom::python
