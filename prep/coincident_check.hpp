// The check that no two surfaces lie on one another without sharing their
// nodes: bodies drawn touching, each with its own copy of the face they
// share, whose sides would otherwise both open onto region 0.
#pragma once

#include "mesh_index.hpp"

namespace kestrom::prep {

// Throws model_error when mesh edges of two surfaces lie at one place with
// distinct nodes (nodes within about half a millionth of the model's size
// count as one place) and triangles of both leave them in the same
// direction: the
// surfaces overlap there. The message names the surfaces and asks for the
// model to be fragmented. Surfaces that merely meet along such an edge
// (edge to edge, without overlapping) are left to the curve check. Costs
// one radix sort of the nodes by position when no two share a place; m's
// nodes must be sorted (sort_nodes). model_box, when given, is the low x,
// y, z and the high x, y, z of the nodes of the whole model that m is a
// piece of, whose size sets the distance in its stead.
void check_coincident_surfaces(const model &m, const mesh_index &ix, const double *model_box = nullptr);

}  // namespace kestrom::prep
