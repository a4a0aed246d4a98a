// The preparation's one use of CGAL: its filtered exact orientation
// predicates, kept to this file so that the rest builds without it.
#include "triangle_contact.hpp"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace kestrom::prep {

namespace {

using kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using point = kernel::Point_3;

point as_point(vec3 p) { return {p.x, p.y, p.z}; }

// The exact sign of the volume of tetrahedron p, q, r, s: positive when s
// lies on the side of plane p, q, r that (q - p) x (r - p) points to.
int orientation(const point &p, const point &q, const point &r, const point &s) {
    return static_cast<int>(CGAL::orientation(p, q, r, s));
}

double length(vec3 v) { return std::sqrt(dot(v, v)); }

// Whether the chords that a and b cut on the line where their planes meet
// overlap by a positive length; sa (sb) are the exact sides of a's (b's)
// corners about b's (a's) plane, each with one corner strictly alone on
// its side and the others beyond the plane or in it. A triangle with two
// corners in the other's plane has the edge between them as its chord.
bool chords_overlap(point a[3], int sa[3], point b[3], int sb[3]) {
    // Each triangle turned so that its first corner is alone on its side.
    auto rotate = [](point t[3], int s[3]) {
        const int positives = (s[0] > 0) + (s[1] > 0) + (s[2] > 0);
        const int lone = positives == 1 ? 1 : -1;
        while (s[0] != lone) {
            std::rotate(t, t + 1, t + 3);
            std::rotate(s, s + 1, s + 3);
        }
    };
    rotate(a, sa);
    rotate(b, sb);
    // Then each other's first corner on the positive side of its plane.
    if (sa[0] < 0) {
        std::swap(b[1], b[2]);
        std::swap(sb[1], sb[2]);
    }
    if (sb[0] < 0) {
        std::swap(a[1], a[2]);
        std::swap(sa[1], sa[2]);
    }
    return orientation(a[0], a[1], b[0], b[1]) < 0 && orientation(a[0], a[2], b[2], b[0]) < 0;
}

// Whether the edge of triangle t from its corner 0 to corner k (1 or 2),
// laid in the plane of triangle u that has its corner 0 at the same node
// v, points strictly inside u's angle at v. t's other corner, off u's
// plane, lifts each of u's edges at v into a plane that meets u's plane
// along that edge: the edge's far end and u's third corner must lie on one
// side of both.
bool enters_angle(const point t[3], int k, const point u[3]) {
    const point &lift = t[3 - k];
    const int one = orientation(u[0], u[1], lift, t[k]);
    const int other = orientation(u[0], u[2], lift, t[k]);
    return one != 0 && other != 0 && one == orientation(u[0], u[1], lift, u[2]) &&
           other == orientation(u[0], u[2], lift, u[1]);
}

// Triangles a and b, both with corner 0 at one node v: whether they meet
// along a segment from v, or one stands on the other by its edge from v.
// To cross, each must have its other two corners strictly on both sides
// of the other's plane, and a's edge across b's plane must pass inside b's
// angle at v: on b's side of both of its edges at v, which the edge's
// direction through the plane turns into one sign for both. To stand, one
// must have one of those corners in the other's plane, its edge from v
// inside the other's angle there, and the other triangle then has its
// corners strictly on both sides of the standing one's plane.
contact meet_at_corner(const point a[3], const point b[3], standing &stands) {
    const int a1 = orientation(b[0], b[1], b[2], a[1]), a2 = orientation(b[0], b[1], b[2], a[2]);
    // The one standing (b when b_on_a) stands by its edge from v to its
    // corner in_plane (1 or 2): its edge 0 (corners 0 to 1) or 2 (corners
    // 2 to 0), side that of its third corner.
    auto stand = [&stands](bool b_on_a, int in_plane, int side) {
        stands = {b_on_a, in_plane == 1 ? 0 : 2, side};
        return contact::stand_on;
    };
    if (a1 * a2 < 0) {
        const int b1 = orientation(a[0], a[1], a[2], b[1]), b2 = orientation(a[0], a[1], a[2], b[2]);
        if (b1 * b2 < 0) {
            const int one = orientation(a[1], a[2], b[0], b[1]), other = orientation(a[1], a[2], b[2], b[0]);
            return one != 0 && one == other && one == -a1 ? contact::cross : contact::none;
        }
        if ((b1 == 0) != (b2 == 0) && enters_angle(b, b1 == 0 ? 1 : 2, a))
            return stand(true, b1 == 0 ? 1 : 2, b1 == 0 ? b2 : b1);
        return contact::none;
    }
    if ((a1 == 0) != (a2 == 0)) {
        const int b1 = orientation(a[0], a[1], a[2], b[1]);
        if (b1 != 0 && b1 == -orientation(a[0], a[1], a[2], b[2]) && enters_angle(a, a1 == 0 ? 1 : 2, b))
            return stand(false, a1 == 0 ? 1 : 2, a1 == 0 ? a2 : a1);
    }
    return contact::none;
}

// The edge of a triangle whose corners' sides s about another's plane put
// two corners in that plane and the third off it: the first corner of
// that edge, or -1.
int edge_in_plane(const int s[3]) {
    if (std::abs(s[0]) + std::abs(s[1]) + std::abs(s[2]) != 1) return -1;
    return s[0] != 0 ? 1 : s[1] != 0 ? 2 : 0;
}

// A point of the segment where a and b cross: where a's edges cut b's
// plane, the middle of the part inside b's (rounded, for the message).
vec3 crossing_point(const vec3 a[3], const vec3 b[3]) {
    const vec3 n = cross(b[1] - b[0], b[2] - b[0]);
    vec3 cut[3];
    int cuts = 0;
    for (int i = 0; i < 3; ++i) {
        const vec3 p = a[i], q = a[(i + 1) % 3];
        const double dp = dot(n, p - b[0]), dq = dot(n, q - b[0]);
        if ((dp > 0) == (dq > 0) || dp == dq) continue;
        if (cuts < 3) cut[cuts++] = p + (dp / (dp - dq)) * (q - p);
    }
    if (cuts == 0) return a[0];
    if (cuts == 1) return cut[0];
    return 0.5 * (cut[0] + cut[1]);
}

// In the plane of triangle big, with normal n of unit length: how far the
// corners of small reach past each edge of big, and those of big past each
// edge of small; the overlap is deeper than gap when no edge of either
// keeps the other's corners within gap of its outside.
bool overlap_in_plane(const vec3 big[3], const vec3 small[3], vec3 n, double gap) {
    auto separated_by_edges_of = [&](const vec3 t[3], const vec3 u[3]) {
        const vec3 tn = cross(t[1] - t[0], t[2] - t[0]);
        const double side = dot(tn, n) >= 0 ? 1 : -1;
        for (int i = 0; i < 3; ++i) {
            const vec3 p = t[i], q = t[(i + 1) % 3];
            vec3 inward = cross(n, q - p);
            const double l = length(inward);
            if (!(l > 0)) continue;
            inward = (side / l) * inward;
            double deepest = -HUGE_VAL;
            for (int k = 0; k < 3; ++k) deepest = std::max(deepest, dot(inward, u[k] - p));
            if (deepest <= gap) return true;
        }
        return false;
    };
    return !separated_by_edges_of(big, small) && !separated_by_edges_of(small, big);
}

// Whether a and b lie on one another: the smaller's (by longest edge)
// corners within gap of the larger's plane, and an overlap deeper than gap
// in that plane; at is then the smaller's centre.
bool lie_on(const vec3 a[3], const vec3 b[3], double gap, vec3 &at) {
    double la = 0, lb = 0;
    for (int i = 0; i < 3; ++i) {
        la = std::max(la, length(a[(i + 1) % 3] - a[i]));
        lb = std::max(lb, length(b[(i + 1) % 3] - b[i]));
    }
    const vec3 *big = la >= lb ? a : b, *small = la >= lb ? b : a;
    vec3 n = cross(big[1] - big[0], big[2] - big[0]);
    const double ln = length(n);
    if (!(ln > 0)) return false;  // degenerate: refused on its own
    n = (1 / ln) * n;
    for (int i = 0; i < 3; ++i)
        if (!(std::abs(dot(n, small[i] - big[0])) <= gap)) return false;
    if (!overlap_in_plane(big, small, n, gap)) return false;
    at = (1.0 / 3) * (small[0] + small[1] + small[2]);
    return true;
}

// Whether segments pq and rs, known to lie on one line, overlap along a
// positive length; at is then the middle of the overlap. Along a line the
// order of its points is their lexicographic order of coordinates, or its
// reverse, so comparing coordinates decides it exactly.
bool collinear_overlap(vec3 p, vec3 q, vec3 r, vec3 s, vec3 &at) {
    auto before = [](vec3 u, vec3 v) { return std::tie(u.x, u.y, u.z) < std::tie(v.x, v.y, v.z); };
    if (before(q, p)) std::swap(p, q);
    if (before(s, r)) std::swap(r, s);
    const vec3 from = before(p, r) ? r : p, to = before(q, s) ? q : s;
    if (!before(from, to)) return false;
    at = 0.5 * (from + to);
    return true;
}

// Where corner c lies about line pq as seen from corner r (both off the
// line): 0 at r's angle, 1 within the half-turn after it, 2 at the half-turn,
// 3 within the half-turn before it; the turn is the one that
// orientation(p, q, r, c) > 0 tells.
int quarter_about(const point &p, const point &q, const point &r, const point &c) {
    const int o = orientation(p, q, r, c);
    if (o != 0) return o > 0 ? 1 : 3;
    return CGAL::coplanar_orientation(p, q, r, c) == CGAL::POSITIVE ? 0 : 2;
}

}  // namespace

contact triangles_meet(const vec3 a[3], const vec3 b[3], int shared, double gap, vec3 &at, standing &stands,
                       alongside &along) {
    point pa[3] = {as_point(a[0]), as_point(a[1]), as_point(a[2])};
    point pb[3] = {as_point(b[0]), as_point(b[1]), as_point(b[2])};
    bool stands_on = false;
    if (shared == 1) {
        const contact c = meet_at_corner(pa, pb, stands);
        if (c == contact::cross) {
            at = crossing_point(a, b);
            return c;
        }
        stands_on = c == contact::stand_on;
    } else if (shared == 0) {
        int sa[3], sb[3];
        for (int i = 0; i < 3; ++i) sb[i] = orientation(pa[0], pa[1], pa[2], pb[i]);
        auto straddles = [](const int s[3]) {
            return std::max({s[0], s[1], s[2]}) > 0 && std::min({s[0], s[1], s[2]}) < 0;
        };
        // An edge of one in the other's plane, with the other's corners
        // strictly on both sides of the first's plane: the edge is the
        // first's chord on the line where the planes meet, and stands on
        // the other where it overlaps the other's chord.
        int edge = -1;
        if (straddles(sb)) {
            for (int i = 0; i < 3; ++i) sa[i] = orientation(pb[0], pb[1], pb[2], pa[i]);
            if (straddles(sa)) {
                if (chords_overlap(pa, sa, pb, sb)) {
                    at = crossing_point(a, b);
                    return contact::cross;
                }
                // Strictly on both sides of one another's planes without
                // crossing: apart, or lying on one another within gap.
            } else if ((edge = edge_in_plane(sa)) >= 0) {
                stands = {false, edge, sa[(edge + 2) % 3]};
                stands_on = chords_overlap(pa, sa, pb, sb);
            }
        } else if ((edge = edge_in_plane(sb)) >= 0) {
            for (int i = 0; i < 3; ++i) sa[i] = orientation(pb[0], pb[1], pb[2], pa[i]);
            stands = {true, edge, sb[(edge + 2) % 3]};
            stands_on = straddles(sa) && chords_overlap(pb, sb, pa, sa);
            // Both with an edge in the other's plane: both edges on the
            // line where the planes meet.
            const int edge_a = stands_on ? -1 : edge_in_plane(sa);
            if (edge_a >= 0 &&
                collinear_overlap(a[edge_a], a[(edge_a + 1) % 3], b[edge], b[(edge + 1) % 3], at)) {
                if (lie_on(a, b, gap, at)) return contact::lie_on;
                along = {edge_a, edge};
                return contact::along_edge;
            }
        }
    } else {
        return contact::none;
    }
    if (lie_on(a, b, gap, at)) return contact::lie_on;
    if (!stands_on) return contact::none;
    const vec3 *t = stands.b_on_a ? b : a;
    at = 0.5 * (t[stands.edge] + t[(stands.edge + 1) % 3]);
    return contact::stand_on;
}

int side_of_plane(const vec3 t[3], vec3 p) {
    return orientation(as_point(t[0]), as_point(t[1]), as_point(t[2]), as_point(p));
}

bool interleave_around_line(vec3 p, vec3 q, const std::vector<vec3> &a, const std::vector<vec3> &b) {
    const point pp = as_point(p), pq = as_point(q);
    auto off_line = [&](const std::vector<vec3> &corners) {
        std::vector<point> out;
        for (vec3 c : corners)
            if (!CGAL::collinear(pp, pq, as_point(c))) out.push_back(as_point(c));
        return out;
    };
    const std::vector<point> pa = off_line(a), pb = off_line(b);
    // With each of a's half-planes as the start of the turn: whether
    // another of a's lies strictly between two of b's, none of them at the
    // start. The turn's angles are ordered by quarter, then within a
    // quarter by orientation.
    for (const point &start : pa) {
        auto less = [&](const point &u, const point &v) {
            const int qu = quarter_about(pp, pq, start, u), qv = quarter_about(pp, pq, start, v);
            if (qu != qv) return qu < qv;
            return (qu == 1 || qu == 3) && orientation(pp, pq, u, v) > 0;
        };
        const point *first = nullptr, *last = nullptr;
        for (const point &c : pb) {
            if (quarter_about(pp, pq, start, c) == 0) continue;
            if (!first || less(c, *first)) first = &c;
            if (!last || less(*last, c)) last = &c;
        }
        if (!first) continue;
        for (const point &c : pa)
            if (quarter_about(pp, pq, start, c) != 0 && less(*first, c) && less(c, *last)) return true;
    }
    return false;
}

}  // namespace kestrom::prep
