// The note on surfaces whose mesh a given mesh size did not reach.
#pragma once

#include "kestrom/prep.hpp"
#include "mesh_index.hpp"

#include <optional>

namespace kestrom::prep {

// For a model meshed here with a mesh size h: the surfaces whose longest
// edge is over twice h, where the model fixes the mesh itself (transfinite
// or extruded curves, sizes of its own) and h changed nothing. Gmsh keeps
// the edges of a surface it sizes freely near h, so twice h is never
// reached there. m's nodes must be sorted (sort_nodes).
std::optional<message> mesh_size_note(const model &m, const mesh_index &ix, double mesh_size);

}  // namespace kestrom::prep
