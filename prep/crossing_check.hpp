// The check that no two surfaces cross one another away from shared
// curves, nor lie on part of one another without sharing their nodes:
// bodies drawn overlapping, a sheet drawn through a body, a patch drawn on
// a face, a body resting on another, bodies a hairline apart, never
// fragmented. The surfaces then meet in no mesh curve, so the regions on
// the sides of their faces come out wrong over whole faces.
#pragma once

#include "mesh_index.hpp"

namespace kestrom::prep {

// Throws model_error when a triangle of one surface crosses a triangle of
// another that shares no node or one corner with it, or lies on it (see
// triangles_meet: crossing is decided by exact predicates, lying on by a
// distance of a millionth of the model's bounding-box diagonal). A surface
// also crosses a triangle when an edge of its mesh stands on it (laid in
// its plane, over its inside) and the triangles at that edge, the
// surface's or another's sharing the edge, have third corners strictly on
// both sides of its plane. Two surfaces cross along a line, too, where an
// edge of each lies on it (the edges overlapping, no node shared) and the
// triangles at the two edges, of any surfaces, alternate around the line
// (interleave_around_line). Crossings
// are told before contacts; the message names up to four pairs of
// surfaces, a point of the first, and asks for the model to be
// fragmented. Only triangles whose bounding boxes (widened by that
// distance) meet the box of another surface are looked at: they are sorted
// into a uniform grid of cells about as wide as a triangle (one radix
// sort), and only triangles of different surfaces in one cell are
// compared; O(T) time and memory. In a model built from a surface mesh
// (m.bodies not empty), the triangles of a closed group's shell are also
// compared with one another, except pairs within the gap of one another's
// plane, so that a shell crossing itself is refused too; the messages then
// name the groups and ask for matching triangles where the bodies meet. A
// model with a coordinate past 1e30 is not checked. m's nodes must be
// sorted (sort_nodes).
void check_crossing_surfaces(const model &m, const mesh_index &ix);

}  // namespace kestrom::prep
