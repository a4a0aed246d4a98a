// How two triangles of different surfaces meet, decided by exact
// orientation predicates where the answer is a matter of sign (crossing,
// standing), and by a stated distance where it is a matter of nearness
// (lying on).
#pragma once

#include "geometry.hpp"

namespace kestrom::prep {

enum class contact { none, cross, lie_on, stand_on };

// Which of two triangles stands on the other by an edge (contact::stand_on),
// by which edge, and on which side of the other's plane its third corner is.
struct standing {
    bool b_on_a;  // b stands on a; else a on b
    int edge;     // of the one standing: from its corner edge to corner edge + 1 (mod 3)
    int side;     // +1 or -1: its third corner's side of the other's plane, as side_of_plane tells it
};

// Whether triangles a and b cross, lie on one another, one stands on the
// other, or none of these; at is then a point where they do. shared is how
// many corners they have in common (the same node), with a[0] and b[0] the
// common one when shared is 1; pairs sharing an edge (2) are never
// compared here.
//
// Cross: each has corners strictly on both sides of the other's plane, and
// they meet along a segment of positive length; decided exactly (the signs
// of orientation determinants, never rounded). Triangles that only touch
// (a corner or an edge laid on the other) do not cross.
//
// Stand on: an edge of one lies in the other's plane and over the other's
// inside along a segment of positive length, and its third corner lies
// strictly off that plane; decided exactly, and told in stands. One
// triangle cannot tell whether its surface goes on through the other's
// plane across that edge: the caller decides it from the neighbour there
// (side_of_plane).
//
// Lie on: the corners of the smaller (by longest edge) are within gap of the
// larger's plane, and the two overlap in that plane deeper than gap. gap is
// the distance below which two surfaces count as one place. Told before
// standing when both hold.
contact triangles_meet(const vec3 a[3], const vec3 b[3], int shared, double gap, vec3 &at, standing &stands);

// The exact side of point p about the plane of triangle t: +1 on the side
// that (t[1] - t[0]) x (t[2] - t[0]) points to, -1 on the other, 0 in it.
int side_of_plane(const vec3 t[3], vec3 p);

}  // namespace kestrom::prep
