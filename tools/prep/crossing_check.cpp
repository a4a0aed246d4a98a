#include "crossing_check.hpp"

#include "geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

namespace kestrom::prep {

namespace {

// Beyond this share of the triangles' longest edge a corner is off a plane
// and a segment has a length: far above the rounding of coordinates, far
// below any crossing a drawing makes.
constexpr double relative_tolerance = 1e-6;
// Cells start twice as wide as the mean triangle and widen until the
// triangles occupy at most this many cells each, on average: a few large
// triangles among many small ones would otherwise fill millions of cells.
constexpr double start_cells_per_triangle = 2.0;
constexpr double max_cells_per_triangle = 8.0;
constexpr double max_cells_per_axis = 1 << 20;
// The grid starts this share of a cell below the model's lowest corner, so
// that meshes with nodes at round coordinates do not put their triangles'
// edges on the cells' borders, where each would fall in two cells.
constexpr double cell_shift = 0.37;

struct box {
    float low[3], high[3];
};

double length(vec3 v) { return std::sqrt(dot(v, v)); }

// x as a float no greater (below) or no less (above) than x: moved by a
// ten-millionth of itself first, more than float's rounding. The boxes need
// no more than float's precision, as long as they hold their triangles.
float float_below(double x) { return static_cast<float>(x - std::abs(x) * 1e-7); }
float float_above(double x) { return static_cast<float>(x + std::abs(x) * 1e-7); }

// Sorts keys (with items alongside) by their low `bits` bits, 16 at a pass.
void radix_sort(std::vector<uint64_t> &keys, std::vector<int32_t> &items, int bits) {
    constexpr int digit = 16;
    std::vector<uint64_t> other_keys(keys.size());
    std::vector<int32_t> other_items(items.size());
    std::vector<std::size_t> start(std::size_t{1} << digit);
    for (int shift = 0; shift < bits; shift += digit) {
        std::fill(start.begin(), start.end(), 0);
        for (uint64_t k : keys) ++start[k >> shift & ((1u << digit) - 1)];
        std::size_t sum = 0;
        for (std::size_t &s : start) {
            const std::size_t c = s;
            s = sum;
            sum += c;
        }
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::size_t to = start[keys[i] >> shift & ((1u << digit) - 1)]++;
            other_keys[to] = keys[i];
            other_items[to] = items[i];
        }
        keys.swap(other_keys);
        items.swap(other_items);
    }
}

// The interval that a triangle, with corners at signed distances d from a
// plane it straddles, covers along the direction u of a line in that
// plane, and the two points at the interval's ends.
struct chord {
    double from, to;
    vec3 first, last;
};

chord chord_of(const vec3 p[3], const double d[3], vec3 u) {
    chord c{HUGE_VAL, -HUGE_VAL, {}, {}};
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        if ((d[i] > 0) == (d[j] > 0)) continue;
        const vec3 x = p[i] + (d[i] / (d[i] - d[j])) * (p[j] - p[i]);
        const double t = dot(u, x);
        if (t < c.from) c.from = t, c.first = x;
        if (t > c.to) c.to = t, c.last = x;
    }
    return c;
}

// Whether triangles a and b cross one another; at is then a point of the
// segment where they do.
bool triangles_cross(const vec3 a[3], const vec3 b[3], vec3 &at) {
    double longest = 0;
    for (int i = 0; i < 3; ++i)
        longest = std::max({longest, length(a[(i + 1) % 3] - a[i]), length(b[(i + 1) % 3] - b[i])});
    const double tolerance = relative_tolerance * longest;
    const vec3 na = cross(a[1] - a[0], a[2] - a[0]), nb = cross(b[1] - b[0], b[2] - b[0]);
    const double la = length(na), lb = length(nb);
    if (!(la > 0) || !(lb > 0)) return false;  // degenerate: refused on its own
    // Each must have corners on both sides of the other's plane: a
    // triangle that only touches a plane, or lies in it, crosses nothing.
    double db[3], da[3];
    for (int i = 0; i < 3; ++i) db[i] = dot(na, b[i] - a[0]) / la;
    if (!(std::max({db[0], db[1], db[2]}) > tolerance && std::min({db[0], db[1], db[2]}) < -tolerance))
        return false;
    for (int i = 0; i < 3; ++i) da[i] = dot(nb, a[i] - b[0]) / lb;
    if (!(std::max({da[0], da[1], da[2]}) > tolerance && std::min({da[0], da[1], da[2]}) < -tolerance))
        return false;
    // Both then cut the line where the planes meet; they cross where the
    // two cuts overlap.
    const vec3 along = cross(na, nb);
    const double ll = length(along);
    if (!(ll > 0)) return false;
    const vec3 u = (1 / ll) * along;
    const chord ca = chord_of(a, da, u), cb = chord_of(b, db, u);
    const double from = std::max(ca.from, cb.from), to = std::min(ca.to, cb.to);
    if (!(to - from > tolerance)) return false;
    const double middle = (from + to) / 2;
    const double share = ca.to > ca.from ? (middle - ca.from) / (ca.to - ca.from) : 0;
    at = ca.first + share * (ca.last - ca.first);
    return true;
}

// Two surfaces found crossing, with a point of their first crossing.
struct crossing {
    int32_t surface, other;
    vec3 at;
};

std::string point_words(vec3 p) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.4g, %.4g, %.4g)", p.x, p.y, p.z);
    return text;
}

std::string describe(const std::vector<crossing> &found) {
    const crossing &c = found[0];
    std::string s = "surfaces " + std::to_string(c.surface) + " and " + std::to_string(c.other) +
                    " cross one another away from shared nodes (near " + point_words(c.at) + ")";
    constexpr std::size_t listed = 4;
    for (std::size_t i = 1; i < found.size() && i < listed; ++i)
        s += std::string(i + 1 == std::min(found.size(), listed) && found.size() <= listed ? " and" : ",") +
             " surfaces " + std::to_string(found[i].surface) + " and " + std::to_string(found[i].other);
    if (found.size() > listed) s += " and " + std::to_string(found.size() - listed) + " more pairs";
    if (found.size() > 1) s += " likewise";
    return s + ": bodies drawn overlapping, or a sheet drawn through a body, without a shared "
               "curve where their surfaces cross, so that whole faces get the regions of the "
               "wrong sides; fragment the model so that the surfaces meet in shared curves "
               "(BooleanFragments, or Coherence in a .geo) and mesh it again";
}

}  // namespace

void check_crossing_surfaces(const model &m, const mesh_index &ix) {
    const std::size_t count = ix.corners.size();
    if (count < 2) return;
    if (std::all_of(m.triangle_surface.begin(), m.triangle_surface.end(),
                    [&](int32_t s) { return s == m.triangle_surface[0]; }))
        return;
    auto corner = [&](std::size_t t, int k) { return point_at(m.node_coordinates, ix.corners[t][static_cast<std::size_t>(k)]); };
    // Every triangle's bounding box, in floats rounded outward: the boxes
    // only sort triangles into cells and pass over pairs that cannot meet.
    std::vector<box> boxes(count);
    float all_low[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, all_high[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    double extent = 0;
    for (std::size_t t = 0; t < count; ++t) {
        const vec3 p = corner(t, 0), q = corner(t, 1), r = corner(t, 2);
        const double lo[3] = {std::min({p.x, q.x, r.x}), std::min({p.y, q.y, r.y}), std::min({p.z, q.z, r.z})};
        const double hi[3] = {std::max({p.x, q.x, r.x}), std::max({p.y, q.y, r.y}), std::max({p.z, q.z, r.z})};
        box &b = boxes[t];
        for (int k = 0; k < 3; ++k) {
            b.low[k] = float_below(lo[k]);
            b.high[k] = float_above(hi[k]);
            all_low[k] = std::min(all_low[k], b.low[k]);
            all_high[k] = std::max(all_high[k], b.high[k]);
        }
        extent += std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    }
    double span[3];
    for (int k = 0; k < 3; ++k) span[k] = static_cast<double>(all_high[k]) - static_cast<double>(all_low[k]);
    const double size = std::max({span[0], span[1], span[2]});
    if (!(size > 0) || !std::isfinite(size) || !std::isfinite(extent)) return;
    double cell = std::max(start_cells_per_triangle * extent / static_cast<double>(count),
                           size / (max_cells_per_axis - 2));
    double origin[3];

    // The cells a box covers, along each axis.
    uint64_t cells[3];
    double per_cell = 1 / cell;
    auto cell_at = [&](float x, int k) {
        // The grid's origin lies below every box, so the cast is the floor.
        const double q = (static_cast<double>(x) - origin[k]) * per_cell;
        const auto last = static_cast<double>(cells[k] - 1);
        return !(q > 0) ? uint64_t{0} : q >= last ? cells[k] - 1 : static_cast<uint64_t>(q);
    };
    auto range = [&](const box &b, uint64_t from[3], uint64_t to[3]) {
        for (int k = 0; k < 3; ++k) {
            from[k] = cell_at(b.low[k], k);
            to[k] = cell_at(b.high[k], k);
        }
    };
    uint64_t entries = 0;
    for (int widening = 0;; ++widening) {
        for (int k = 0; k < 3; ++k) {
            origin[k] = static_cast<double>(all_low[k]) - cell_shift * cell;
            cells[k] = static_cast<uint64_t>(std::floor(span[k] * per_cell + cell_shift)) + 1;
        }
        entries = 0;
        for (const box &b : boxes) {
            uint64_t from[3], to[3];
            range(b, from, to);
            entries += (to[0] - from[0] + 1) * (to[1] - from[1] + 1) * (to[2] - from[2] + 1);
        }
        if (static_cast<double>(entries) <= max_cells_per_triangle * static_cast<double>(count) || widening == 40)
            break;
        cell *= 2;
        per_cell = 1 / cell;
    }
    const uint64_t total_cells = cells[0] * cells[1] * cells[2];
    int bits = 1;
    while (bits < 64 && (uint64_t{1} << bits) < total_cells) ++bits;

    std::vector<uint64_t> keys;
    std::vector<int32_t> items;
    keys.reserve(entries);
    items.reserve(entries);
    auto key_of = [&](uint64_t i, uint64_t j, uint64_t k) { return (i * cells[1] + j) * cells[2] + k; };
    for (std::size_t t = 0; t < count; ++t) {
        uint64_t from[3], to[3];
        range(boxes[t], from, to);
        for (uint64_t i = from[0]; i <= to[0]; ++i)
            for (uint64_t j = from[1]; j <= to[1]; ++j)
                for (uint64_t k = from[2]; k <= to[2]; ++k) {
                    keys.push_back(key_of(i, j, k));
                    items.push_back(static_cast<int32_t>(t));
                }
    }
    radix_sort(keys, items, bits);

    std::vector<crossing> found;
    std::set<std::pair<int32_t, int32_t>> seen;
    for (std::size_t g = 0; g < keys.size();) {
        std::size_t end = g + 1;
        while (end < keys.size() && keys[end] == keys[g]) ++end;
        const int32_t first_surface = m.triangle_surface[static_cast<std::size_t>(items[g])];
        bool mixed = false;
        for (std::size_t x = g + 1; x < end && !mixed; ++x)
            mixed = m.triangle_surface[static_cast<std::size_t>(items[x])] != first_surface;
        for (std::size_t x = g; mixed && x < end; ++x) {
            const auto a = static_cast<std::size_t>(items[x]);
            const int32_t sa = m.triangle_surface[a];
            const box &ba = boxes[a];
            for (std::size_t y = x + 1; y < end; ++y) {
                const auto b = static_cast<std::size_t>(items[y]);
                const int32_t sb = m.triangle_surface[b];
                if (sa == sb) continue;
                const box &bb = boxes[b];
                if (ba.high[0] < bb.low[0] || bb.high[0] < ba.low[0] || ba.high[1] < bb.low[1] ||
                    bb.high[1] < ba.low[1] || ba.high[2] < bb.low[2] || bb.high[2] < ba.low[2])
                    continue;
                // A pair in several cells is compared in one: the cell of
                // the lowest corner of the boxes' common part.
                if (key_of(cell_at(std::max(ba.low[0], bb.low[0]), 0), cell_at(std::max(ba.low[1], bb.low[1]), 1),
                           cell_at(std::max(ba.low[2], bb.low[2]), 2)) != keys[g])
                    continue;
                const auto &ca = ix.corners[a], &cb = ix.corners[b];
                bool shared = false;
                for (int32_t p : ca)
                    for (int32_t q : cb) shared = shared || p == q;
                if (shared) continue;
                const std::pair<int32_t, int32_t> surfaces{std::min(sa, sb), std::max(sa, sb)};
                if (seen.count(surfaces)) continue;
                const vec3 pa[3] = {corner(a, 0), corner(a, 1), corner(a, 2)};
                const vec3 pb[3] = {corner(b, 0), corner(b, 1), corner(b, 2)};
                vec3 at;
                if (!triangles_cross(pa, pb, at)) continue;
                seen.insert(surfaces);
                found.push_back({surfaces.first, surfaces.second, at});
            }
        }
        g = end;
    }
    if (found.empty()) return;
    std::sort(found.begin(), found.end(), [](const crossing &a, const crossing &b) {
        return std::pair(a.surface, a.other) < std::pair(b.surface, b.other);
    });
    throw model_error(describe(found));
}

}  // namespace kestrom::prep
