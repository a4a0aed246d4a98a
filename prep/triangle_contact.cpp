// The preparation's one use of CGAL: its filtered exact orientation
// predicates, kept to this file so that the rest builds without it.
#include "triangle_contact.hpp"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <cmath>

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
// corners about b's (a's) plane, each with both signs among them.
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

// Triangles a and b, both with corner 0 at one node v: whether they meet
// along a segment from v. Each must have its other two corners strictly on
// both sides of the other's plane, and a's edge across b's plane must pass
// inside b's angle at v: on b's side of both of its edges at v, which the
// edge's direction through the plane turns into one sign for both.
bool cross_at_corner(const point a[3], const point b[3]) {
    const int a1 = orientation(b[0], b[1], b[2], a[1]), a2 = orientation(b[0], b[1], b[2], a[2]);
    if (a1 * a2 >= 0) return false;
    const int b1 = orientation(a[0], a[1], a[2], b[1]), b2 = orientation(a[0], a[1], a[2], b[2]);
    if (b1 * b2 >= 0) return false;
    const int one = orientation(a[1], a[2], b[0], b[1]), other = orientation(a[1], a[2], b[2], b[0]);
    return one != 0 && one == other && one == -a1;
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

}  // namespace

contact triangles_meet(const vec3 a[3], const vec3 b[3], int shared, double gap, vec3 &at) {
    point pa[3] = {as_point(a[0]), as_point(a[1]), as_point(a[2])};
    point pb[3] = {as_point(b[0]), as_point(b[1]), as_point(b[2])};
    if (shared == 1) {
        if (cross_at_corner(pa, pb)) {
            at = crossing_point(a, b);
            return contact::cross;
        }
    } else if (shared == 0) {
        int sa[3], sb[3];
        for (int i = 0; i < 3; ++i) sb[i] = orientation(pa[0], pa[1], pa[2], pb[i]);
        const bool b_straddles = std::max({sb[0], sb[1], sb[2]}) > 0 && std::min({sb[0], sb[1], sb[2]}) < 0;
        if (b_straddles) {
            for (int i = 0; i < 3; ++i) sa[i] = orientation(pb[0], pb[1], pb[2], pa[i]);
            const bool a_straddles =
                std::max({sa[0], sa[1], sa[2]}) > 0 && std::min({sa[0], sa[1], sa[2]}) < 0;
            if (a_straddles && chords_overlap(pa, sa, pb, sb)) {
                at = crossing_point(a, b);
                return contact::cross;
            }
            // Strictly on both sides of one another's planes without
            // crossing: apart, or lying on one another within gap.
        }
    } else {
        return contact::none;
    }
    // Lying on one another: the smaller's corners near the larger's plane.
    double la = 0, lb = 0;
    for (int i = 0; i < 3; ++i) {
        la = std::max(la, length(a[(i + 1) % 3] - a[i]));
        lb = std::max(lb, length(b[(i + 1) % 3] - b[i]));
    }
    const vec3 *big = la >= lb ? a : b, *small = la >= lb ? b : a;
    vec3 n = cross(big[1] - big[0], big[2] - big[0]);
    const double ln = length(n);
    if (!(ln > 0)) return contact::none;  // degenerate: refused on its own
    n = (1 / ln) * n;
    for (int i = 0; i < 3; ++i)
        if (!(std::abs(dot(n, small[i] - big[0])) <= gap)) return contact::none;
    if (!overlap_in_plane(big, small, n, gap)) return contact::none;
    at = (1.0 / 3) * (small[0] + small[1] + small[2]);
    return contact::lie_on;
}

}  // namespace kestrom::prep
