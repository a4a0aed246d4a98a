// The check that no two surfaces cross one another away from shared nodes:
// bodies drawn overlapping, or a sheet drawn through a body, and never
// fragmented. The surfaces then meet in no mesh curve, so the regions on
// the sides of their faces come out wrong over whole faces.
#pragma once

#include "mesh_index.hpp"

namespace kestrom::prep {

// Throws model_error when a triangle of one surface crosses a triangle of
// another that shares no node with it: each has corners strictly on both
// sides of the other's plane, and the two meet along a segment. Triangles
// that only touch (at an edge or corner laid on the other, or on a curve
// both surfaces bound but mesh apart) and coplanar ones are left alone;
// "strictly" and "a segment" mean beyond a millionth of the triangles' own
// size, well above rounding. The message names up to four pairs of
// surfaces, a point of the first crossing, and asks for the model to be
// fragmented. Only triangles whose bounding boxes meet the box of another
// surface are looked at: they are sorted into a uniform grid of cells about
// as wide as a triangle (one radix sort), and only triangles of different
// surfaces in one cell are compared; O(T) time and memory. A model with a
// coordinate past 1e30 is not checked. m's nodes must be sorted
// (sort_nodes).
void check_crossing_surfaces(const model &m, const mesh_index &ix);

}  // namespace kestrom::prep
