#include "coincident_check.hpp"

#include "geometry.hpp"
#include "group_words.hpp"
#include "pair_words.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace kestrom::prep {

namespace {

// Positions fall in cells of cell_bits bits per axis, cell_shift off the
// model's lowest corner so that faces at round coordinates do not lie on
// cell borders. Nodes in one cell, a few millionths of the model's size,
// are at one place: far above the rounding of coordinates that two copies
// of one curve get, below any element a mesher makes.
constexpr int cell_bits = 21;
constexpr uint64_t cell_mask = (uint64_t{1} << cell_bits) - 1;
constexpr double cell_shift = 0.37;
constexpr double cell_share = 1.0 / static_cast<double>(cell_mask - 1);
// The share of a cell along its border within which a node is looked for in
// the neighbouring cell too, so that two nodes a rounding apart on either
// side of a cell border still meet.
constexpr double border_share = 1e-3;
// Two triangles at coinciding edges overlap when their free vertices leave
// the edge within this angle of one another (cosine of 30 degrees): copies
// of one surface, meshed apart, lean apart only by the mesh's sag on a
// curved face; surfaces that merely meet at the edge lie far apart.
constexpr double overlap_cosine = 0.866;

// Sorts keys of 3 * cell_bits bits in four passes of 16 bits.
void radix_sort(std::vector<uint64_t> &keys) {
    constexpr int digit = 16;
    std::vector<uint64_t> other(keys.size());
    std::vector<uint32_t> start(1 << digit);
    for (int shift = 0; shift < 3 * cell_bits; shift += digit) {
        std::fill(start.begin(), start.end(), 0);
        for (uint64_t k : keys) ++start[k >> shift & ((1u << digit) - 1)];
        uint32_t sum = 0;
        for (uint32_t &s : start) {
            const uint32_t c = s;
            s = sum;
            sum += c;
        }
        for (uint64_t k : keys) other[start[k >> shift & ((1u << digit) - 1)]++] = k;
        keys.swap(other);
    }
}

// Groups of nodes at one place, by union with the lowest rank as the root.
class places {
public:
    explicit places(std::size_t n) : parent_(n), shared_(n) {
        for (std::size_t i = 0; i < n; ++i) parent_[i] = static_cast<int32_t>(i);
    }
    int32_t find(int32_t r) {
        while (parent_[static_cast<std::size_t>(r)] != r) {
            int32_t &p = parent_[static_cast<std::size_t>(r)];
            p = parent_[static_cast<std::size_t>(p)];
            r = p;
        }
        return r;
    }
    void unite(int32_t a, int32_t b) {
        shared_[static_cast<std::size_t>(a)] = shared_[static_cast<std::size_t>(b)] = 1;
        a = find(a);
        b = find(b);
        if (a == b) return;
        parent_[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
        any_ = true;
    }
    bool any() const { return any_; }
    // Whether node r shares its place with another.
    bool shared(int32_t r) const { return shared_[static_cast<std::size_t>(r)] != 0; }

private:
    std::vector<int32_t> parent_;
    std::vector<uint8_t> shared_;
    bool any_ = false;
};

// Two surfaces found lying on one another, with the first pair of mesh
// edges (node tags) where they do.
struct overlap {
    int32_t surface, other;
    int64_t nodes[2], other_nodes[2];
};

std::string describe(const std::vector<overlap> &found) {
    const overlap &o = found[0];
    std::string s = "surfaces " + std::to_string(o.surface) + " and " + std::to_string(o.other) +
                    " lie on one another without sharing their nodes (the mesh edge between nodes " +
                    std::to_string(o.nodes[0]) + " and " + std::to_string(o.nodes[1]) + " of surface " +
                    std::to_string(o.surface) + " lies on the one between nodes " +
                    std::to_string(o.other_nodes[0]) + " and " + std::to_string(o.other_nodes[1]) +
                    " of surface " + std::to_string(o.other) + ")";
    s += more_pairs_words(found);
    return s +
           ": touching bodies drawn each with its own copy of the face between them, which "
           "leaves region 0 between the bodies; fragment the model so that they share one "
           "surface (BooleanFragments, or Coherence in a .geo) and mesh it again";
}

// The same for a surface mesh, by the groups that list the surfaces and
// the corners' coordinates (its node numbers are the preparation's own).
message describe_groups(const std::vector<overlap> &found, const model &m) {
    const surface_groups_of names(m);
    auto place = [&](int64_t tag) {
        const auto r = std::lower_bound(m.node_tags.begin(), m.node_tags.end(), tag) - m.node_tags.begin();
        const vec3 p = point_at(m.node_coordinates, static_cast<int32_t>(r));
        char text[96];
        std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g)", p.x, p.y, p.z);
        return std::string(text);
    };
    std::vector<std::vector<int32_t>> sets;
    for (const overlap &o : found) {
        std::vector<int32_t> g = names.groups({o.surface, o.other});
        if (std::find(sets.begin(), sets.end(), g) == sets.end()) sets.push_back(std::move(g));
    }
    const overlap &o = found[0];
    std::string s = names.words(sets[0]) + (sets[0].size() > 1 ? " lie on one another" : " lies on itself") +
                    " without sharing their corners (the triangle edge from " + place(o.nodes[0]) + " to " +
                    place(o.nodes[1]) + " lies on another, from " + place(o.other_nodes[0]) + " to " +
                    place(o.other_nodes[1]) + ")";
    constexpr std::size_t listed = 4;
    for (std::size_t i = 1; i < sets.size() && i < listed; ++i)
        s += std::string(i + 1 == std::min(sets.size(), listed) && sets.size() <= listed ? "; and " : "; ") +
             names.words(sets[i]) + (sets[i].size() > 1 ? " likewise" : " lies on itself likewise");
    if (sets.size() > listed)
        s += "; and " + std::to_string(sets.size() - listed) + " more sets of groups likewise";
    return s +
           ": touching bodies written each with its own copy of the triangles between them, "
           "which leaves region 0 between the bodies; write the touching bodies with matching "
           "triangles where they meet (the same corners on both), or join corners this close "
           "with a larger " +
           message::named(option::merge_tolerance);
}

}  // namespace

void check_coincident_surfaces(const model &m, const mesh_index &ix, const double *model_box) {
    const std::size_t n = m.node_tags.size();
    if (n < 2 || ix.edge_count() == 0) return;
    vec3 low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (std::size_t r = 0; r < n; ++r) {
        const vec3 p = point_at(m.node_coordinates, static_cast<int32_t>(r));
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    if (model_box) low = {model_box[0], model_box[1], model_box[2]}, high = {model_box[3], model_box[4], model_box[5]};
    const double size = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    if (!(size > 0) || !std::isfinite(size)) return;
    const double cell = size * cell_share;
    const double lows[3] = {low.x, low.y, low.z};
    const double per_cell = 1 / cell;

    // Every node's cell as one number; sorted, equal neighbours are nodes
    // at one place, and so are nodes a rounding apart across a cell
    // border. In a sound mesh there are none, and the check ends after one
    // radix sort.
    std::vector<uint64_t> cell_of(n);
    std::vector<uint8_t> border(n);  // bit 2k: near the lower border along axis k, bit 2k + 1: the upper
    for (std::size_t r = 0; r < n; ++r) {
        uint64_t key = 0;
        uint8_t near = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            double q = (m.node_coordinates[3 * r + k] - lows[k]) * per_cell + cell_shift;
            if (!(q >= 0 && q < static_cast<double>(cell_mask))) q = 0;  // not a number
            const double whole = std::floor(q), part = q - whole;
            key = key << cell_bits | static_cast<uint64_t>(whole);
            near = static_cast<uint8_t>(near | (part < border_share       ? 1
                                                : part > 1 - border_share ? 2
                                                                          : 0)
                                                   << 2 * k);
        }
        cell_of[r] = key;
        border[r] = near;
    }
    // The cells across the borders that node r lies near.
    auto neighbours = [&](std::size_t r, uint64_t out[7]) {
        int count = 0;
        for (int mask = 1; mask < 8; ++mask) {
            uint64_t key = cell_of[r];
            bool possible = true;
            for (int k = 0; k < 3 && possible; ++k) {
                if (!(mask >> k & 1)) continue;
                const int side = border[r] >> 2 * k & 3;
                const int shift = (2 - k) * cell_bits;
                const uint64_t c = key >> shift & cell_mask;
                if (side == 0 || (side == 1 && c == 0) || (side == 2 && c == cell_mask)) possible = false;
                else key = (key & ~(cell_mask << shift)) | (side == 1 ? c - 1 : c + 1) << shift;
            }
            if (possible) out[count++] = key;
        }
        return count;
    };
    std::vector<uint64_t> sorted(cell_of);
    radix_sort(sorted);
    std::vector<uint64_t> shared_cells;
    for (std::size_t i = 1; i < n; ++i)
        if (sorted[i] == sorted[i - 1]) shared_cells.push_back(sorted[i]);
    uint64_t around[7];
    for (std::size_t r = 0; r < n; ++r) {
        if (border[r] == 0) continue;
        for (int i = 0, count = neighbours(r, around); i < count; ++i)
            if (std::binary_search(sorted.begin(), sorted.end(), around[i])) {
                shared_cells.push_back(cell_of[r]);
                shared_cells.push_back(around[i]);
            }
    }
    if (shared_cells.empty()) return;
    std::sort(shared_cells.begin(), shared_cells.end());
    shared_cells.erase(std::unique(shared_cells.begin(), shared_cells.end()), shared_cells.end());

    // The nodes in those cells, grouped into places.
    std::vector<std::pair<uint64_t, int32_t>> members;
    for (std::size_t r = 0; r < n; ++r)
        if (std::binary_search(shared_cells.begin(), shared_cells.end(), cell_of[r]))
            members.push_back({cell_of[r], static_cast<int32_t>(r)});
    std::sort(members.begin(), members.end());
    places at(n);
    for (std::size_t i = 1; i < members.size(); ++i)
        if (members[i].first == members[i - 1].first) at.unite(members[i - 1].second, members[i].second);
    for (const auto &[key, rank] : members) {
        const auto r = static_cast<std::size_t>(rank);
        if (border[r] == 0) continue;
        const vec3 p = point_at(m.node_coordinates, rank);
        for (int i = 0, count = neighbours(r, around); i < count; ++i) {
            const auto begin =
                std::lower_bound(members.begin(), members.end(), std::pair(around[i], int32_t{0}));
            for (auto it = begin; it != members.end() && it->first == around[i]; ++it) {
                const vec3 d = point_at(m.node_coordinates, it->second) - p;
                if (std::max({std::abs(d.x), std::abs(d.y), std::abs(d.z)}) <= cell)
                    at.unite(rank, it->second);
            }
        }
    }
    if (!at.any()) return;

    // Edges at one place: those whose ends are at the same two places.
    std::vector<std::pair<uint64_t, int32_t>> placed;
    for (int64_t e = 0; e < ix.edge_count(); ++e) {
        const int32_t lo = ix.edge_low[static_cast<std::size_t>(e)], hi = ix.edge_high(e);
        if (!at.shared(lo) && !at.shared(hi)) continue;
        const int32_t a = at.find(lo), b = at.find(hi);
        if (a == b) continue;
        const auto first = static_cast<uint64_t>(std::min(a, b)),
                   second = static_cast<uint64_t>(std::max(a, b));
        placed.push_back({first << 32 | second, static_cast<int32_t>(e)});
    }
    std::sort(placed.begin(), placed.end());

    std::vector<overlap> found;
    auto seen = [&](int32_t s, int32_t t) {
        for (const overlap &o : found)
            if (o.surface == std::min(s, t) && o.other == std::max(s, t)) return true;
        return false;
    };
    auto tag = [&](int32_t rank) { return m.node_tags[static_cast<std::size_t>(rank)]; };
    for (std::size_t i = 0; i < placed.size();) {
        std::size_t end = i + 1;
        while (end < placed.size() && placed[end].first == placed[i].first) ++end;
        for (std::size_t x = i; x < end; ++x) {
            const int64_t e = placed[x].second;
            const int32_t lo = ix.edge_low[static_cast<std::size_t>(e)], hi = ix.edge_high(e);
            const vec3 origin = point_at(m.node_coordinates, lo);
            const vec3 axis = point_at(m.node_coordinates, hi) - origin;
            const double inverse2 = 1 / dot(axis, axis);
            // The free vertex's direction about the edge, of unit length.
            auto leaves = [&](int32_t h) {
                const vec3 d = point_at(m.node_coordinates, ix.rank_at(h, 2)) - origin;
                const vec3 across = d - (dot(d, axis) * inverse2) * axis;
                const double length = std::sqrt(dot(across, across));
                return length > 0 ? (1 / length) * across : across;
            };
            for (std::size_t y = x + 1; y < end; ++y) {
                const int64_t f = placed[y].second;
                for (int32_t u = ix.first[static_cast<std::size_t>(e)];
                     u < ix.first[static_cast<std::size_t>(e) + 1]; ++u) {
                    const int32_t g = ix.half_edges[static_cast<std::size_t>(u)];
                    const int32_t s = m.triangle_surface[static_cast<std::size_t>(g / 3)];
                    const vec3 dg = leaves(g);
                    for (int32_t w = ix.first[static_cast<std::size_t>(f)];
                         w < ix.first[static_cast<std::size_t>(f) + 1]; ++w) {
                        const int32_t h = ix.half_edges[static_cast<std::size_t>(w)];
                        const int32_t t = m.triangle_surface[static_cast<std::size_t>(h / 3)];
                        if (s == t || seen(s, t) || dot(dg, leaves(h)) < overlap_cosine) continue;
                        const int32_t flo = ix.edge_low[static_cast<std::size_t>(f)], fhi = ix.edge_high(f);
                        overlap o{std::min(s, t), std::max(s, t), {tag(lo), tag(hi)}, {tag(flo), tag(fhi)}};
                        if (s > t) {
                            std::swap(o.nodes[0], o.other_nodes[0]);
                            std::swap(o.nodes[1], o.other_nodes[1]);
                        }
                        found.push_back(o);
                    }
                }
            }
        }
        i = end;
    }
    if (found.empty()) return;
    std::sort(found.begin(), found.end(), [](const overlap &a, const overlap &b) {
        return std::pair(a.surface, a.other) < std::pair(b.surface, b.other);
    });
    throw model_error(m.bodies.empty() ? message(describe(found)) : describe_groups(found, m));
}

}  // namespace kestrom::prep
