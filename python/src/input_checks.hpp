// Checks of what the passes would read, made before any pass, so that no
// input can make a routine read or write outside the caller's arrays. Each
// failure is a ValueError that names the argument, the row and the column.
#pragma once

#include "mesh_view.hpp"
#include "region_lists.hpp"

#include <vector>

namespace kestrom::python {

// Region 0 and every region that a triangle names, ascending. Throws
// ValueError for a negative region.
std::vector<int32_t> regions_of(const mesh_view &mesh);

// Over the edges that the pass takes: edge numbers in 1..E, each taken
// once, tri_count of at least 1, enough columns for the edge's triangles,
// triangle numbers in 1..T and distinct within a row, and on those
// triangles region numbers that are 0 or more and in the set. regions_known says that the set holds every region of every triangle
// (as the default set does), which spares the look at them.
void check_pass_inputs(const mesh_view &mesh, const edge_order &order, const region_lists &set,
                       bool regions_known = false);

}  // namespace kestrom::python
