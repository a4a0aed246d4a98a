#include "crossing_check.hpp"

#include "finite_check.hpp"
#include "geometry.hpp"
#include "group_words.hpp"
#include "pair_words.hpp"
#include "triangle_contact.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace kestrom::prep {

namespace {

// Surfaces closer than this share of the model's bounding-box diagonal,
// without sharing nodes, lie on one another: a gap no drawing means, far
// above the rounding of coordinates.
constexpr double gap_share = 1e-6;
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

// A triangle is tested against the boxes of the surfaces whose boxes meet
// its surface's, up to this many; past it, against its surface's mask.
constexpr std::size_t max_surfaces_tested = 8;
// Normals of one plane agree to this many parts in one; a plane with
// fewer triangles than this is left with the curved stretch of its shell.
constexpr double plane_share = 1e9;
constexpr int64_t min_plane_triangles = 16;
constexpr int mask_cells = 16;

bool overlap(const box &a, const box &b) {
    return !(a.high[0] < b.low[0] || b.high[0] < a.low[0] || a.high[1] < b.low[1] || b.high[1] < a.low[1] ||
             a.high[2] < b.low[2] || b.high[2] < a.low[2]);
}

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

// "surfaces 2 and 7 <what> (near (x, y, z))", and up to three pairs more.
std::string pairs_words(const std::vector<crossing> &found, const std::string &what) {
    const crossing &c = found[0];
    std::string s = "surfaces " + std::to_string(c.surface) + " and " + std::to_string(c.other) + " " + what +
                    " (near " + point_words(c.at) + ")";
    s += more_pairs_words(found);
    return s;
}

std::string describe_crossings(const std::vector<crossing> &found) {
    return pairs_words(found, "cross one another away from shared nodes") +
           ": bodies drawn overlapping, or a sheet drawn through a body, without a shared "
           "curve where their surfaces cross, so that whole faces get the regions of the "
           "wrong sides; fragment the model so that the surfaces meet in shared curves "
           "(BooleanFragments, or Coherence in a .geo) and mesh it again";
}

std::string describe_lying(const std::vector<crossing> &found) {
    return pairs_words(found, "lie on one another over part of a face without sharing their nodes") +
           ": a sheet or patch drawn on a face, a body resting on another, or surfaces closer "
           "than a millionth of the model's size, each with its own copy of the face they "
           "share, so that the regions between them come out wrong; fragment the model so "
           "that they share one surface (BooleanFragments, or Coherence in a .geo) and mesh "
           "it again";
}

// The same pairs for a surface mesh, by the groups that list the surfaces:
// "\"a\" and \"b\" <between>" or "\"a\" <self>", up to four, each set of
// groups once.
std::string group_pairs_words(const std::vector<crossing> &found, const surface_groups_of &names,
                              const std::string &between, const std::string &self) {
    std::vector<std::vector<int32_t>> sets;
    for (const crossing &c : found) {
        std::vector<int32_t> g = names.groups({c.surface, c.other});
        if (std::find(sets.begin(), sets.end(), g) == sets.end()) sets.push_back(std::move(g));
    }
    auto one = [&](const std::vector<int32_t> &g) {
        return names.words(g) + " " + (g.size() > 1 ? between : self);
    };
    std::string s = one(sets[0]) + " (near " + point_words(found[0].at) + ")";
    constexpr std::size_t listed = 4;
    for (std::size_t i = 1; i < sets.size() && i < listed; ++i)
        s += std::string(i + 1 == std::min(sets.size(), listed) && sets.size() <= listed ? "; and " : "; ") +
             one(sets[i]);
    if (sets.size() > listed)
        s += "; and " + std::to_string(sets.size() - listed) + " more sets of groups likewise";
    return s;
}

std::string describe_group_crossings(const std::vector<crossing> &found, const surface_groups_of &names) {
    bool between = false, self = false;
    for (const crossing &c : found) (names.groups({c.surface, c.other}).size() > 1 ? between : self) = true;
    std::string s =
        group_pairs_words(found, names, "cross one another away from shared nodes", "crosses itself");
    if (between)
        s += std::string(
                 ": bodies that overlap, or a sheet through a body, written with no triangle edges "
                 "where they cross, so that whole faces get the regions of the wrong sides; cut the "
                 "bodies where they cross and write them with matching triangles there (the union or "
                 "the fragments of the solids, exported again)") +
             (self ? "; and" : "");
    if (self)
        s += std::string(between ? "" : ":") +
             " a closed shell that passes through itself has no one inside; mend it into a shell that "
             "bounds its solid without crossing itself, or write its parts as separate solids with "
             "matching triangles where they meet";
    return s;
}

message describe_group_lying(const std::vector<crossing> &found, const surface_groups_of &names) {
    return group_pairs_words(found, names,
                             "lie on one another over part of a face without sharing their nodes",
                             "lies on itself over part of a face without sharing its nodes") +
           ": bodies that touch, or a sheet laid on a face, each written with its own triangles "
           "where they meet, or closer than a millionth of the model's size, so that the regions "
           "between them come out wrong; write the touching bodies with matching triangles where "
           "they meet (the same corners on both), or join corners this close with a larger " +
           message::named(option::merge_tolerance);
}

// Whether every corner of a lies within gap of b's plane (rounded, never
// exact): two triangles of one shell at one place.
bool within_plane_of(const vec3 a[3], const vec3 b[3], double gap) {
    vec3 n = cross(b[1] - b[0], b[2] - b[0]);
    const double l = std::sqrt(dot(n, n));
    if (!(l > 0)) return true;
    n = (1 / l) * n;
    for (int i = 0; i < 3; ++i)
        if (!(std::abs(dot(n, a[i] - b[0])) <= gap)) return false;
    return true;
}

// Triangle t of m (its corners turned by first, as triangles_meet had
// them) stands on triangle other by an edge (stands): t's surface crosses
// other there when a triangle across that edge has its third corner
// strictly on the far side of other's plane. The mesh then passes through
// other along a node line, with no triangle strictly on both sides: one
// surface through it, or two that share a curve there and were never
// fragmented with other's.
contact across_standing_edge(const model &m, const mesh_index &ix, std::size_t t, int first,
                             const standing &stands, const vec3 other[3]) {
    const auto h = 3 * t + static_cast<std::size_t>((first + stands.edge) % 3);
    const auto e = static_cast<std::size_t>(ix.edge_of[h]);
    for (int32_t u = ix.first[e]; u < ix.first[e + 1]; ++u) {
        const int32_t g = ix.half_edges[static_cast<std::size_t>(u)];
        const auto across = static_cast<std::size_t>(g / 3);
        if (across != t &&
            side_of_plane(other, point_at(m.node_coordinates, ix.rank_at(g, 2))) == -stands.side)
            return contact::cross;
    }
    return contact::none;
}

// Triangles a and b of m (their corners turned by first_a and first_b, as
// triangles_meet had them) have edges on one line, overlapping (along),
// and no node in common: their surfaces cross there when the triangles at
// a's mesh edge and those at b's, of any surfaces, interleave around the
// line. Two meshes then pass through one another along a line where both
// have edges but no shared nodes, so no triangle of either reaches across
// the other's plane: a plate drawn through a face in one of the face's
// node lines, never fragmented. Kept out of line: inlined, it made the
// loop over pairs, which seldom calls it, some 20 instructions a pair longer.
[[gnu::noinline]] contact across_shared_line(const model &m, const mesh_index &ix, std::size_t a, int first_a,
                                             std::size_t b, int first_b, const alongside &along) {
    auto third_corners = [&](int32_t h) {
        const auto e = static_cast<std::size_t>(ix.edge_of[static_cast<std::size_t>(h)]);
        std::vector<vec3> out;
        for (int32_t u = ix.first[e]; u < ix.first[e + 1]; ++u)
            out.push_back(
                point_at(m.node_coordinates, ix.rank_at(ix.half_edges[static_cast<std::size_t>(u)], 2)));
        return out;
    };
    const auto ha = static_cast<int32_t>(3 * a) + (first_a + along.edge_a) % 3;
    const auto hb = static_cast<int32_t>(3 * b) + (first_b + along.edge_b) % 3;
    const vec3 p = point_at(m.node_coordinates, ix.rank_at(ha, 0)),
               q = point_at(m.node_coordinates, ix.rank_at(ha, 1));
    return interleave_around_line(p, q, third_corners(ha), third_corners(hb)) ? contact::cross
                                                                              : contact::none;
}

}  // namespace

void check_crossing_surfaces(const model &m, const mesh_index &ix) {
    const std::size_t count = ix.corners.size();
    if (count < 2) return;
    // In a surface mesh the shells of closed groups are also compared with
    // themselves: a shell that crosses itself has no one inside. A Gmsh
    // model's surfaces are meshed each on its own and never cross
    // themselves, so its triangles are compared across surfaces only.
    std::set<int32_t> closed_surfaces;
    if (!m.bodies.empty())
        for (const volume_entity &v : m.volumes) closed_surfaces.insert(v.surfaces.begin(), v.surfaces.end());
    if (closed_surfaces.empty() && std::all_of(m.triangle_surface.begin(), m.triangle_surface.end(),
                                               [&](int32_t s) { return s == m.triangle_surface[0]; }))
        return;
    auto corner = [&](std::size_t t, int k) {
        return point_at(m.node_coordinates, ix.corners[t][static_cast<std::size_t>(k)]);
    };
    // The distance below which surfaces are at one place, from the
    // diagonal of the model's bounding box.
    double gap = 0;
    {
        vec3 low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (std::size_t r = 0; r < m.node_tags.size(); ++r) {
            const vec3 p = point_at(m.node_coordinates, static_cast<int32_t>(r));
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
        const vec3 d = high - low;
        gap = gap_share * std::sqrt(dot(d, d));
    }
    // Every triangle's bounding box, widened by the gap, in floats rounded
    // outward: the boxes only pass over triangles and pairs that cannot
    // meet. Each surface's box holds those of its triangles.
    // A closed shell of a surface mesh is split by the planes its
    // triangles lie in: triangles of one plane (unit normals equal to a
    // billionth, offsets in one cell of the gap) cannot cross one another,
    // so each plane of many triangles is a part of its own, looked at only
    // where it comes near another part, as a surface is. The triangles of
    // planes with few (a curved stretch) are one part, compared within
    // itself too.
    std::vector<int32_t> part(count, -1);  // per triangle: its plane's number, or -1
    if (!closed_surfaces.empty()) {
        std::map<std::array<int64_t, 5>, int32_t> plane_of;
        std::vector<int64_t> plane_triangles;
        std::array<int64_t, 5> last{};
        int32_t last_plane = -1;
        for (std::size_t t = 0; t < count; ++t) {
            const int32_t tag = m.triangle_surface[t];
            if (!closed_surfaces.count(tag)) continue;
            const vec3 p = corner(t, 0);
            vec3 n = cross(corner(t, 1) - p, corner(t, 2) - p);
            const double l = std::sqrt(dot(n, n));
            if (!(l > 0) || !(gap > 0)) continue;
            n = (1 / l) * n;
            // One of the two normals of the plane.
            const double big = std::abs(n.x) >= std::abs(n.y) && std::abs(n.x) >= std::abs(n.z) ? n.x
                               : std::abs(n.y) >= std::abs(n.z)                                 ? n.y
                                                                                                : n.z;
            if (big < 0) n = -1.0 * n;
            const std::array<int64_t, 5> key{tag, std::llround(n.x * plane_share),
                                             std::llround(n.y * plane_share), std::llround(n.z * plane_share),
                                             std::llround(dot(n, p) / gap)};
            if (last_plane < 0 || key != last) {
                const auto [it, added] = plane_of.emplace(key, static_cast<int32_t>(plane_triangles.size()));
                if (added) plane_triangles.push_back(0);
                last = key;
                last_plane = it->second;
            }
            ++plane_triangles[static_cast<std::size_t>(last_plane)];
            part[t] = last_plane;
        }
        for (int32_t &c : part)
            if (c >= 0 && plane_triangles[static_cast<std::size_t>(c)] < min_plane_triangles) c = -1;
    }
    std::vector<box> boxes(count);
    std::vector<int32_t> surface_index(count);  // dense parts, in order of first appearance
    std::vector<box> surface_boxes;
    std::map<std::pair<int32_t, int32_t>, int32_t> index_of;  // (surface, plane) -> dense part
    std::vector<bool> self_checked;                           // per dense part: compared with itself too
    for (std::size_t t = 0; t < count; ++t) {
        const vec3 p = corner(t, 0), q = corner(t, 1), r = corner(t, 2);
        const double lo[3] = {std::min({p.x, q.x, r.x}), std::min({p.y, q.y, r.y}),
                              std::min({p.z, q.z, r.z})};
        const double hi[3] = {std::max({p.x, q.x, r.x}), std::max({p.y, q.y, r.y}),
                              std::max({p.z, q.z, r.z})};
        // A coordinate that is not a finite number, or past what a float
        // holds, has no place to be checked at (the preparation refuses it
        // before this check).
        if (!(std::max({std::abs(lo[0]), std::abs(lo[1]), std::abs(lo[2]), std::abs(hi[0]), std::abs(hi[1]),
                        std::abs(hi[2])}) <= largest_coordinate))
            return;
        box &b = boxes[t];
        for (int k = 0; k < 3; ++k) {
            b.low[k] = float_below(lo[k] - gap);
            b.high[k] = float_above(hi[k] + gap);
        }
        // Triangles come surface by surface: the map is seldom asked.
        const int32_t tag = m.triangle_surface[t];
        int32_t si;
        if (t > 0 && tag == m.triangle_surface[t - 1] && part[t] == part[t - 1]) si = surface_index[t - 1];
        else {
            const auto [it, added] =
                index_of.emplace(std::pair(tag, part[t]), static_cast<int32_t>(surface_boxes.size()));
            if (added) {
                surface_boxes.push_back(b);
                self_checked.push_back(part[t] < 0 && closed_surfaces.count(tag) > 0);
            }
            si = it->second;
        }
        surface_index[t] = si;
        box &whole = surface_boxes[static_cast<std::size_t>(si)];
        for (int k = 0; k < 3; ++k) {
            whole.low[k] = std::min(whole.low[k], b.low[k]);
            whole.high[k] = std::max(whole.high[k], b.high[k]);
        }
    }
    // The surfaces whose boxes meet each surface's box, by a sweep along x.
    // A triangle can cross another surface only where its own box meets
    // that surface's box: in a sound model of many faces, only triangles
    // along the curves where surfaces meet.
    const std::size_t surfaces = surface_boxes.size();
    std::vector<std::vector<int32_t>> meets(surfaces);
    {
        std::vector<int32_t> by_low(surfaces);
        for (std::size_t i = 0; i < surfaces; ++i) by_low[i] = static_cast<int32_t>(i);
        std::sort(by_low.begin(), by_low.end(), [&](int32_t a, int32_t b) {
            return surface_boxes[static_cast<std::size_t>(a)].low[0] <
                   surface_boxes[static_cast<std::size_t>(b)].low[0];
        });
        for (std::size_t i = 0; i < surfaces; ++i) {
            const auto a = static_cast<std::size_t>(by_low[i]);
            const box &ba = surface_boxes[a];
            for (std::size_t j = i + 1; j < surfaces; ++j) {
                const auto b = static_cast<std::size_t>(by_low[j]);
                const box &bb = surface_boxes[b];
                if (bb.low[0] > ba.high[0]) break;
                if (overlap(ba, bb)) {
                    meets[a].push_back(static_cast<int32_t>(b));
                    meets[b].push_back(static_cast<int32_t>(a));
                }
            }
        }
    }
    // A surface that meets many others gets a mask instead: a grid of
    // mask_cells cells a side over its box, each marked when it meets a
    // box shared with another surface. The cells are found by one monotone
    // map for both kinds of box, so a triangle whose box meets a shared
    // box covers a marked cell.
    struct surface_mask {
        float low[3];
        double per_cell[3];
        // Row (i, j): the marked cells along z, one bit each.
        std::vector<uint16_t> rows;
        int cell(float x, int k) const {
            const double q = (static_cast<double>(x) - low[k]) * per_cell[k];
            return !(q > 0) ? 0 : q >= mask_cells - 1 ? mask_cells - 1 : static_cast<int>(q);
        }
    };
    auto along = [](int from, int to) {
        return static_cast<uint16_t>(((2u << to) - 1) & ~((1u << from) - 1));
    };
    std::vector<surface_mask> masks(surfaces);
    for (std::size_t si = 0; si < surfaces; ++si) {
        if (meets[si].size() <= max_surfaces_tested) continue;
        surface_mask &mask = masks[si];
        const box &whole = surface_boxes[si];
        for (int k = 0; k < 3; ++k) {
            mask.low[k] = whole.low[k];
            const double width = static_cast<double>(whole.high[k]) - whole.low[k];
            mask.per_cell[k] = width > 0 ? mask_cells / width : 0;
        }
        mask.rows.assign(mask_cells * mask_cells, 0);
        for (int32_t other : meets[si]) {
            const box &o = surface_boxes[static_cast<std::size_t>(other)];
            int from[3], to[3];
            for (int k = 0; k < 3; ++k) {
                from[k] = mask.cell(std::max(whole.low[k], o.low[k]), k);
                to[k] = mask.cell(std::min(whole.high[k], o.high[k]), k);
            }
            const uint16_t marks = along(from[2], to[2]);
            for (int i = from[0]; i <= to[0]; ++i)
                for (int j = from[1]; j <= to[1]; ++j)
                    mask.rows[static_cast<std::size_t>(i * mask_cells + j)] |= marks;
        }
    }
    std::vector<int32_t> near;  // the triangles whose boxes meet another surface's box
    float all_low[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, all_high[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    double extent = 0;
    for (std::size_t t = 0; t < count; ++t) {
        const std::vector<int32_t> &others = meets[static_cast<std::size_t>(surface_index[t])];
        const box &b = boxes[t];
        bool is_near = self_checked[static_cast<std::size_t>(surface_index[t])];
        if (is_near) {
            // every triangle of a shell compared with itself is near
        } else if (others.size() > max_surfaces_tested) {
            const surface_mask &mask = masks[static_cast<std::size_t>(surface_index[t])];
            int from[3], to[3];
            for (int k = 0; k < 3; ++k) {
                from[k] = mask.cell(b.low[k], k);
                to[k] = mask.cell(b.high[k], k);
            }
            const uint16_t marks = along(from[2], to[2]);
            for (int i = from[0]; i <= to[0] && !is_near; ++i)
                for (int j = from[1]; j <= to[1] && !is_near; ++j)
                    is_near = (mask.rows[static_cast<std::size_t>(i * mask_cells + j)] & marks) != 0;
        } else {
            for (std::size_t i = 0; i < others.size() && !is_near; ++i)
                is_near = overlap(b, surface_boxes[static_cast<std::size_t>(others[i])]);
        }
        if (!is_near) continue;
        near.push_back(static_cast<int32_t>(t));
        for (int k = 0; k < 3; ++k) {
            all_low[k] = std::min(all_low[k], b.low[k]);
            all_high[k] = std::max(all_high[k], b.high[k]);
        }
        extent +=
            std::max({static_cast<double>(b.high[0]) - b.low[0], static_cast<double>(b.high[1]) - b.low[1],
                      static_cast<double>(b.high[2]) - b.low[2]});
    }
    if (near.size() < 2) return;
    const std::size_t near_count = near.size();
    double span[3];
    for (int k = 0; k < 3; ++k) span[k] = static_cast<double>(all_high[k]) - static_cast<double>(all_low[k]);
    const double size = std::max({span[0], span[1], span[2]});
    if (!(size > 0) || !std::isfinite(size) || !std::isfinite(extent)) return;
    double cell = std::max(start_cells_per_triangle * extent / static_cast<double>(near_count),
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
    // The cells of each near triangle's box, from its lowest to its highest
    // along each axis.
    struct cell_range {
        uint32_t from[3], to[3];
    };
    std::vector<cell_range> ranges(near_count);
    uint64_t entries = 0;
    for (int widening = 0;; ++widening) {
        for (int k = 0; k < 3; ++k) {
            origin[k] = static_cast<double>(all_low[k]) - cell_shift * cell;
            cells[k] = static_cast<uint64_t>(std::floor(span[k] * per_cell + cell_shift)) + 1;
        }
        entries = 0;
        for (std::size_t n = 0; n < near_count; ++n) {
            const box &b = boxes[static_cast<std::size_t>(near[n])];
            cell_range &r = ranges[n];
            for (int k = 0; k < 3; ++k) {
                r.from[k] = static_cast<uint32_t>(cell_at(b.low[k], k));
                r.to[k] = static_cast<uint32_t>(cell_at(b.high[k], k));
            }
            entries +=
                uint64_t{r.to[0] - r.from[0] + 1} * (r.to[1] - r.from[1] + 1) * (r.to[2] - r.from[2] + 1);
        }
        if (static_cast<double>(entries) <= max_cells_per_triangle * static_cast<double>(near_count) ||
            widening == 40)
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
    // Items are positions in near, so that a pair's cell ranges are at hand.
    for (std::size_t n = 0; n < near_count; ++n) {
        const cell_range &r = ranges[n];
        for (uint64_t i = r.from[0]; i <= r.to[0]; ++i)
            for (uint64_t j = r.from[1]; j <= r.to[1]; ++j)
                for (uint64_t k = r.from[2]; k <= r.to[2]; ++k) {
                    keys.push_back(key_of(i, j, k));
                    items.push_back(static_cast<int32_t>(n));
                }
    }
    radix_sort(keys, items, bits);

    // Pairs of surfaces found crossing, and found lying on one another.
    std::vector<crossing> crossings, lying;
    std::set<std::pair<int32_t, int32_t>> crossed, lain;
    for (std::size_t g = 0; g < keys.size();) {
        std::size_t end = g + 1;
        while (end < keys.size() && keys[end] == keys[g]) ++end;
        auto triangle = [&](std::size_t x) {
            return static_cast<std::size_t>(near[static_cast<std::size_t>(items[x])]);
        };
        const int32_t first_part = surface_index[triangle(g)];
        bool mixed = self_checked[static_cast<std::size_t>(first_part)];
        for (std::size_t x = g + 1; x < end && !mixed; ++x)
            mixed = surface_index[triangle(x)] != first_part ||
                    self_checked[static_cast<std::size_t>(surface_index[triangle(x)])];
        for (std::size_t x = g; mixed && x < end; ++x) {
            const auto a = triangle(x);
            const int32_t sa = m.triangle_surface[a];
            const box &ba = boxes[a];
            const cell_range &ra = ranges[static_cast<std::size_t>(items[x])];
            for (std::size_t y = x + 1; y < end; ++y) {
                const auto b = triangle(y);
                const int32_t sb = m.triangle_surface[b];
                if (surface_index[a] == surface_index[b] &&
                    !self_checked[static_cast<std::size_t>(surface_index[a])])
                    continue;
                const box &bb = boxes[b];
                if (!overlap(ba, bb)) continue;
                // A pair in several cells is compared in one: the cell of
                // the lowest corner of the boxes' common part.
                const cell_range &rb = ranges[static_cast<std::size_t>(items[y])];
                if (key_of(std::max(ra.from[0], rb.from[0]), std::max(ra.from[1], rb.from[1]),
                           std::max(ra.from[2], rb.from[2])) != keys[g])
                    continue;
                // Corners turned so that a shared one comes first in both.
                const auto &ca = ix.corners[a], &cb = ix.corners[b];
                int shared = 0, first_a = 0, first_b = 0;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        if (ca[static_cast<std::size_t>(i)] == cb[static_cast<std::size_t>(j)]) {
                            ++shared;
                            first_a = i;
                            first_b = j;
                        }
                if (shared > 1) continue;
                const std::pair<int32_t, int32_t> surfaces{std::min(sa, sb), std::max(sa, sb)};
                if (crossed.count(surfaces)) continue;
                const vec3 pa[3] = {corner(a, first_a), corner(a, (first_a + 1) % 3),
                                    corner(a, (first_a + 2) % 3)};
                const vec3 pb[3] = {corner(b, first_b), corner(b, (first_b + 1) % 3),
                                    corner(b, (first_b + 2) % 3)};
                // Triangles of one shell within the gap of one another's
                // plane are a flat or gently curved stretch of it: they
                // cannot cross by more than the gap, and lying on one
                // another is the copies' rule, so only the exact test of
                // crossing is left for the others (most pairs of a flat
                // face would need its slow exact fallback).
                if (sa == sb && (within_plane_of(pa, pb, gap) || within_plane_of(pb, pa, gap))) continue;
                vec3 at;
                standing stands{};
                alongside along{};
                contact c = triangles_meet(pa, pb, shared, gap, at, stands, along);
                if (c == contact::stand_on)
                    c = stands.b_on_a ? across_standing_edge(m, ix, b, first_b, stands, pa)
                                      : across_standing_edge(m, ix, a, first_a, stands, pb);
                else if (c == contact::along_edge)
                    c = across_shared_line(m, ix, a, first_a, b, first_b, along);
                if (sa == sb && c != contact::cross) continue;
                if (c == contact::cross) {
                    crossed.insert(surfaces);
                    crossings.push_back({surfaces.first, surfaces.second, at});
                } else if (c == contact::lie_on && lain.insert(surfaces).second) {
                    lying.push_back({surfaces.first, surfaces.second, at});
                }
            }
        }
        g = end;
    }
    auto by_pair = [](const crossing &a, const crossing &b) {
        return std::pair(a.surface, a.other) < std::pair(b.surface, b.other);
    };
    std::sort(crossings.begin(), crossings.end(), by_pair);
    std::sort(lying.begin(), lying.end(), by_pair);
    if (!m.bodies.empty()) {
        const surface_groups_of names(m);
        if (!crossings.empty()) throw model_error(describe_group_crossings(crossings, names));
        if (!lying.empty()) throw model_error(describe_group_lying(lying, names));
    }
    if (!crossings.empty()) throw model_error(describe_crossings(crossings));
    if (!lying.empty()) throw model_error(describe_lying(lying));
}

}  // namespace kestrom::prep
