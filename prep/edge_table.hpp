// The edge table the routines read: every edge's triangles in their order
// around it, with their free vertices.
#pragma once

#include "mesh_index.hpp"

namespace kestrom::prep {

// Fills out.edge_columns and out.edges from the index of m. A row holds
// tri_count, node_1 < node_2 (Gmsh tags), then each triangle (numbered from
// 1) with the tag of its free vertex, starting at the lowest-numbered
// triangle and going counterclockwise about node_1 -> node_2. Throws
// model_error for two triangles at the same angle about an edge (an
// overlapping mesh) and for a triangle with no width across an edge.
void build_edge_table(const model &m, const mesh_index &ix, prepared_mesh &out, const progress &report);

}  // namespace kestrom::prep
