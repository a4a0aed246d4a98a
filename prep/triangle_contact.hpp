// How two triangles of different surfaces meet, decided by exact
// orientation predicates where the answer is a matter of sign (crossing),
// and by a stated distance where it is a matter of nearness (lying on).
#pragma once

#include "geometry.hpp"

namespace kestrom::prep {

enum class contact { none, cross, lie_on };

// Whether triangles a and b cross, lie on one another, or neither; at is
// then a point where they do. shared is how many corners they have in
// common (the same node), with a[0] and b[0] the common one when shared is
// 1; pairs sharing an edge (2) are never compared here.
//
// Cross: each has corners strictly on both sides of the other's plane, and
// they meet along a segment of positive length; decided exactly (the signs
// of orientation determinants, never rounded). Triangles that only touch
// (a corner or an edge laid on the other) do not cross.
//
// Lie on: the corners of the smaller (by longest edge) are within gap of the
// larger's plane, and the two overlap in that plane deeper than gap. gap is
// the distance below which two surfaces count as one place.
contact triangles_meet(const vec3 a[3], const vec3 b[3], int shared, double gap, vec3 &at);

}  // namespace kestrom::prep
