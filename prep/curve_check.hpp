// The check that surfaces meeting at a model curve share its mesh.
#pragma once

#include "mesh_index.hpp"

namespace kestrom::prep {

// Says (through report.say) which model curves bound several surfaces while
// a mesh edge on them has triangles of fewer of those surfaces: surfaces
// meshed without shared nodes, whose junctions and interfaces the edge
// table cannot see. One message per curve, naming it and its surfaces.
void check_curves(const model &m, const mesh_index &ix, const progress &report);

}  // namespace kestrom::prep
