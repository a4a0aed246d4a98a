// How two triangles of different surfaces meet, decided by exact
// orientation predicates where the answer is a matter of sign (crossing,
// standing), and by a stated distance where it is a matter of nearness
// (lying on).
#pragma once

#include "geometry.hpp"

#include <vector>

namespace kestrom::prep {

enum class contact { none, cross, lie_on, stand_on, along_edge };

// Which of two triangles stands on the other by an edge (contact::stand_on),
// by which edge, and on which side of the other's plane its third corner is.
struct standing {
    bool b_on_a;  // b stands on a; else a on b
    int edge;     // of the one standing: from its corner edge to corner edge + 1 (mod 3)
    int side;     // +1 or -1: its third corner's side of the other's plane, as side_of_plane tells it
};

// Which edges of a and b lie on one line, overlapping (contact::along_edge):
// each from its corner edge to corner edge + 1 (mod 3).
struct alongside {
    int edge_a, edge_b;
};

// Whether triangles a and b cross, lie on one another, one stands on the
// other, have edges along one line, or none of these; at is then a point
// where they do. shared is how many corners they have in common (the same
// node), with a[0] and b[0] the common one when shared is 1; pairs sharing
// an edge (2) are never compared here, and pairs sharing one corner are
// never told along an edge: edges of theirs on one line either both end at
// that node, which the surfaces then share there, or lie in one plane with
// it.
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
// Along an edge: an edge of each lies in the other's plane, so both on the
// line where the planes meet, and the two edges overlap along a segment of
// positive length; each third corner lies strictly off the other's plane.
// Decided exactly, and told in along. Neither triangle crosses the other's
// inside; whether the surfaces cross there is told by the triangles at both
// edges (interleave_around_line).
//
// Lie on: the corners of the smaller (by longest edge) are within gap of the
// larger's plane, and the two overlap in that plane deeper than gap. gap is
// the distance below which two surfaces count as one place. Told before
// standing and along an edge when both hold.
contact triangles_meet(const vec3 a[3], const vec3 b[3], int shared, double gap, vec3 &at, standing &stands,
                       alongside &along);

// The exact side of point p about the plane of triangle t: +1 on the side
// that (t[1] - t[0]) x (t[2] - t[0]) points to, -1 on the other, 0 in it.
int side_of_plane(const vec3 t[3], vec3 p);

// Whether two meshes with edges on one line interleave around it: p and q
// lie on the line (the ends of one of the edges), a holds the third corners
// of the triangles at one mesh's edge, b those at the other's. True when
// two of a's triangles lie strictly on both sides of two of b's, and those
// two of b's strictly on both sides of the two of a's: their half-planes
// about the line alternate, a, b, a, b, with no two at one angle. The
// surfaces then pass through one another along the line; a border (one
// triangle), triangles folded to one side, and half-planes laid on one
// another only touch. Decided exactly; a corner on the line (a degenerate
// triangle) is left out.
bool interleave_around_line(vec3 p, vec3 q, const std::vector<vec3> &a, const std::vector<vec3> &b);

}  // namespace kestrom::prep
