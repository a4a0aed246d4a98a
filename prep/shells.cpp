// From the labelled groups of a surface mesh to a model with volumes, so
// that the sides, the checks and the edge table treat it as they treat a
// fragmented Gmsh model: each closed group becomes a physical volume, each
// of its outer shells (with the cavities inside it) a volume entity, and
// the triangles that one set of shells lists a surface entity.
#include "kestrom/prep.hpp"

#include "geometry.hpp"
#include "group_words.hpp"
#include "mesh_index.hpp"
#include "option_checks.hpp"
#include "parity.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace kestrom::prep {

namespace {

constexpr int64_t int32_limit = 2147483647;

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string point_words(const std::vector<double> &xyz, int32_t node) {
    char text[96];
    const double *c = xyz.data() + 3 * static_cast<std::size_t>(node);
    std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g)", c[0], c[1], c[2]);
    return text;
}

// Union-find over the memberships of faces in groups.
struct pieces_of {
    std::vector<int32_t> parent;
    explicit pieces_of(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    int32_t find(int32_t a) {
        while (parent[static_cast<std::size_t>(a)] != a) {
            parent[static_cast<std::size_t>(a)] =
                parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(a)])];
            a = parent[static_cast<std::size_t>(a)];
        }
        return a;
    }
    void join(int32_t a, int32_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
    }
};

// Exact duplicates first (the same coordinates written for every facet
// at a corner), then nodes within the tolerance of an earlier one, by a
// grid of cells as wide as the tolerance. Returns the merged index of every
// input node and fills xyz with the merged nodes, in order of first use.
std::vector<int32_t> merge_nodes(const surface_groups &g, double relative, std::vector<double> &xyz) {
    const std::size_t n = g.node_coordinates.size() / 3;
    const double *c = g.node_coordinates.data();
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], c[3 * i + k]);
            high[k] = std::max(high[k], c[3 * i + k]);
        }
    const double diagonal =
        std::sqrt((high[0] - low[0]) * (high[0] - low[0]) + (high[1] - low[1]) * (high[1] - low[1]) +
                  (high[2] - low[2]) * (high[2] - low[2]));
    const double tolerance = relative * diagonal;

    std::vector<int32_t> merged(n, -1);
    // Open addressing on the coordinates' bits, -0 taken as 0. A slot holds
    // the upper half of the position's hash and its merged index, so that a
    // probe reads the coordinates only on a likely match; the table grows
    // with the distinct positions, a few per node of the mesh.
    auto bits = [&](std::size_t i, int k) {
        const double v = c[3 * i + k] == 0 ? 0.0 : c[3 * i + k];
        uint64_t b;
        std::memcpy(&b, &v, 8);
        return b;
    };
    auto hash_of = [&](std::size_t i) {
        uint64_t h = bits(i, 0) * 0x9E3779B97F4A7C15ull;
        h ^= bits(i, 1) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h ^= bits(i, 2) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        return h ^ (h >> 29);
    };
    constexpr uint64_t empty = ~uint64_t{0};
    std::size_t slots = 1024;
    while (slots < n / 2) slots *= 2;
    std::vector<uint64_t> table(slots, empty);
    std::vector<int32_t> first_of;  // merged index -> an input node
    auto place = [&](std::vector<uint64_t> &into, uint64_t h, uint64_t entry) {
        const std::size_t mask = into.size() - 1;
        std::size_t s = static_cast<std::size_t>(h) & mask;
        while (into[s] != empty) s = (s + 1) & mask;
        into[s] = entry;
    };
    // The positions met last, by hash: a corner is mostly one of a facet
    // just before, so most corners are found here without a cache miss.
    constexpr std::size_t recent_size = 4096;
    std::vector<std::pair<uint64_t, int32_t>> recent(recent_size, {empty, -1});
    auto same_position = [&](std::size_t i, std::size_t j) {
        return bits(j, 0) == bits(i, 0) && bits(j, 1) == bits(i, 1) && bits(j, 2) == bits(i, 2);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const uint64_t h = hash_of(i);
        auto &seen = recent[static_cast<std::size_t>(h >> 52) & (recent_size - 1)];
        if (seen.first == h &&
            same_position(i, static_cast<std::size_t>(first_of[static_cast<std::size_t>(seen.second)]))) {
            merged[i] = seen.second;
            continue;
        }
        const uint64_t tag = h >> 32 << 32;
        const std::size_t mask = slots - 1;
        std::size_t s = static_cast<std::size_t>(h) & mask;
        for (;; s = (s + 1) & mask) {
            const uint64_t entry = table[s];
            if (entry == empty) {
                merged[i] = static_cast<int32_t>(first_of.size());
                table[s] = tag | first_of.size();
                first_of.push_back(static_cast<int32_t>(i));
                break;
            }
            if ((entry & ~uint64_t{0xffffffffu}) != tag) continue;
            const auto m = static_cast<std::size_t>(entry & 0xffffffffu);
            if (same_position(i, static_cast<std::size_t>(first_of[m]))) {
                merged[i] = static_cast<int32_t>(m);
                break;
            }
        }
        seen = {h, merged[i]};
        if (2 * first_of.size() > slots) {
            slots *= 2;
            std::vector<uint64_t> larger(slots, empty);
            for (std::size_t m = 0; m < first_of.size(); ++m) {
                const uint64_t g = hash_of(static_cast<std::size_t>(first_of[m]));
                place(larger, g, g >> 32 << 32 | m);
            }
            table.swap(larger);
        }
    }
    // Distinct positions within the tolerance of one another, directly or
    // through others, are one node: the first of them. Positions go into
    // cells 64 tolerances wide, sorted by cell; pairs are looked for within
    // a cell, and in the next cell only for a position that close to its
    // border, which few are.
    std::vector<int32_t> joined(first_of.size());
    std::iota(joined.begin(), joined.end(), 0);
    if (tolerance > 0 && first_of.size() > 1) {
        const double width = 64 * tolerance;
        struct cell_entry {
            std::array<int64_t, 3> cell;
            int32_t position;
        };
        std::vector<cell_entry> cells(first_of.size());
        for (std::size_t m = 0; m < first_of.size(); ++m) {
            const std::size_t i = 3 * static_cast<std::size_t>(first_of[m]);
            for (std::size_t d = 0; d < 3; ++d)
                cells[m].cell[d] = static_cast<int64_t>(std::floor((c[i + d] - low[d]) / width));
            cells[m].position = static_cast<int32_t>(m);
        }
        std::sort(cells.begin(), cells.end(), [](const cell_entry &a, const cell_entry &b) {
            return a.cell != b.cell ? a.cell < b.cell : a.position < b.position;
        });
        pieces_of same(first_of.size());
        auto close = [&](int32_t a, int32_t b) {
            const double *p = c + 3 * static_cast<std::size_t>(first_of[static_cast<std::size_t>(a)]);
            const double *q = c + 3 * static_cast<std::size_t>(first_of[static_cast<std::size_t>(b)]);
            const double ex = p[0] - q[0], ey = p[1] - q[1], ez = p[2] - q[2];
            return ex * ex + ey * ey + ez * ez <= tolerance * tolerance;
        };
        auto compare_with_cell = [&](std::size_t at, const std::array<int64_t, 3> &cell) {
            auto it = std::lower_bound(
                cells.begin(), cells.end(), cell,
                [](const cell_entry &e, const std::array<int64_t, 3> &k) { return e.cell < k; });
            for (; it != cells.end() && it->cell == cell; ++it)
                if (it->position != cells[at].position && close(cells[at].position, it->position))
                    same.join(cells[at].position, it->position);
        };
        for (std::size_t i = 0; i < cells.size();) {
            std::size_t j = i;
            while (j < cells.size() && cells[j].cell == cells[i].cell) ++j;
            for (std::size_t a = i; a < j; ++a)
                for (std::size_t b = a + 1; b < j; ++b)
                    if (close(cells[a].position, cells[b].position))
                        same.join(cells[a].position, cells[b].position);
            // Positions near a border of the cell: the cells beyond it.
            for (std::size_t a = i; a < j; ++a) {
                const double *p =
                    c + 3 * static_cast<std::size_t>(first_of[static_cast<std::size_t>(cells[a].position)]);
                bool below[3], above[3], any = false;
                for (std::size_t d = 0; d < 3; ++d) {
                    const double at = p[d] - low[d];
                    below[d] = at - tolerance < static_cast<double>(cells[a].cell[d]) * width;
                    above[d] = at + tolerance >= static_cast<double>(cells[a].cell[d] + 1) * width;
                    any = any || below[d] || above[d];
                }
                if (!any) continue;
                for (int step = 1; step < 27; ++step) {
                    std::array<int64_t, 3> cell = cells[a].cell;
                    bool wanted = true;
                    for (std::size_t d = 0, rest = static_cast<std::size_t>(step); d < 3; ++d, rest /= 3) {
                        const std::size_t offset = rest % 3;  // 0: same, 1: above, 2: below
                        if (offset == 1) {
                            wanted = wanted && above[d];
                            ++cell[d];
                        } else if (offset == 2) {
                            wanted = wanted && below[d];
                            --cell[d];
                        }
                    }
                    if (wanted) compare_with_cell(a, cell);
                }
            }
            i = j;
        }
        for (std::size_t m = 0; m < first_of.size(); ++m) joined[m] = same.find(static_cast<int32_t>(m));
    }
    // Renumber the kept positions densely, in order of first appearance.
    std::vector<int32_t> dense(first_of.size(), -1);
    int32_t kept = 0;
    for (std::size_t m = 0; m < first_of.size(); ++m)
        if (joined[m] == static_cast<int32_t>(m)) dense[m] = kept++;
    xyz.resize(3 * static_cast<std::size_t>(kept));
    for (std::size_t m = 0; m < first_of.size(); ++m)
        if (dense[m] >= 0)
            for (int k = 0; k < 3; ++k)
                xyz[3 * static_cast<std::size_t>(dense[m]) + static_cast<std::size_t>(k)] =
                    c[3 * static_cast<std::size_t>(first_of[m]) + static_cast<std::size_t>(k)];
    for (std::size_t i = 0; i < n; ++i)
        merged[i] = dense[static_cast<std::size_t>(joined[static_cast<std::size_t>(merged[i])])];
    return merged;
}

// One group's listing of a face.
struct membership {
    int32_t face;
    int32_t group;
    int8_t turned;  // the group's copy runs the other way round than the face
};

class shell_finder {
public:
    shell_finder(surface_groups &g, const options &opts, const progress &report)
        : g_(g), opts_(opts), report_(report) {}

    model run() {
        check_input();
        merged_ = merge_nodes(g_, opts_.merge_tolerance, xyz_);
        find_faces();
        find_pieces();
        split_unnamed_groups();
        classify_groups();
        return build_model();
    }

private:
    void say(const std::string &message) const {
        if (report_.say) report_.say(message);
    }

    std::string place_of(std::size_t t) const {
        if (!g_.source_line.empty())
            return g_.source + ", facet at line " + std::to_string(g_.source_line[t]);
        return (g_.source.empty() ? std::string("triangle ") : g_.source + ", facet ") +
               std::to_string(t + 1);
    }

    std::string group_words(int32_t group) const {
        return prep::group_words(names_[static_cast<std::size_t>(group)],
                                 shell_of_unnamed_[static_cast<std::size_t>(group)], !g_.source.empty());
    }

    void check_input() {
        const std::size_t n = g_.node_coordinates.size() / 3;
        if (g_.node_coordinates.size() % 3 != 0) throw model_error("node coordinates come in threes");
        if (g_.triangle_group.size() != g_.triangles.size())
            throw model_error("a surface mesh needs one group per triangle");
        if (g_.triangles.empty()) throw model_error("the surface mesh holds no triangles");
        if (static_cast<int64_t>(g_.triangles.size()) > int32_limit || static_cast<int64_t>(n) > int32_limit)
            throw model_error(
                "the surface mesh holds more triangles or nodes than the library's 32-bit numbers");
        for (std::size_t i = 0; i < 3 * n; ++i)
            if (!std::isfinite(g_.node_coordinates[i]))
                throw model_error("node " + std::to_string(i / 3) +
                                  " has a coordinate that is not a finite number");
        for (std::size_t t = 0; t < g_.triangles.size(); ++t) {
            for (int64_t v : g_.triangles[t])
                if (v < 0 || static_cast<std::size_t>(v) >= n)
                    throw model_error(place_of(t) + " names node " + std::to_string(v) +
                                      ", which the mesh does not hold");
            const int32_t grp = g_.triangle_group[t];
            if (grp < 0 || static_cast<std::size_t>(grp) >= g_.group_names.size())
                throw model_error(place_of(t) + " is in group " + std::to_string(grp) +
                                  ", which has no name entry");
        }
        names_ = g_.group_names;
        shell_of_unnamed_.assign(names_.size(), false);
    }

    // Faces: triangles of equal corners after merging are one face, in the
    // order of their first listing, with that listing's node order.
    // Faces: triangles of equal corners after merging are one face, in the
    // order of their first listing, with that listing's node order. Copies
    // are found through the preparation's edge index of all the triangles:
    // a copy runs along the edge from its first corner to its second with
    // the same free corner as an earlier triangle there.
    void find_faces() {
        const std::size_t t_count = g_.triangles.size();
        corners_.resize(t_count);
        base_.node_tags.resize(xyz_.size() / 3);
        std::iota(base_.node_tags.begin(), base_.node_tags.end(), int64_t{1});
        base_.node_coordinates = xyz_;
        base_.triangle_nodes.resize(t_count);
        for (std::size_t t = 0; t < t_count; ++t) {
            std::array<int32_t, 3> &c = corners_[t];
            for (std::size_t k = 0; k < 3; ++k) c[k] = merged_[static_cast<std::size_t>(g_.triangles[t][k])];
            if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2])
                throw model_error(place_of(t) + " (in " + group_words(g_.triangle_group[t]) +
                                  "): two of its corners are closer than the merge tolerance (" +
                                  format_tolerance() +
                                  " of the model's size), so the facet has no area; "
                                  "remove it, or give a smaller tolerance");
            for (std::size_t k = 0; k < 3; ++k) base_.triangle_nodes[t][k] = c[k] + 1;
        }
        base_.triangle_surface.assign(t_count, 0);
        ix_ = index_mesh(base_);

        std::vector<int32_t> face_of(t_count, -1);
        std::vector<membership> copies;                          // listings after a face's first
        std::vector<int32_t> copy_head(t_count, -1), copy_next;  // each face's copies, newest first
        std::vector<int64_t> duplicates(names_.size(), 0);
        for (std::size_t t = 0; t < t_count; ++t) {
            const auto e = static_cast<std::size_t>(ix_.edge_of[3 * t]);
            int32_t first = -1;
            for (int32_t i = ix_.first[e]; i < ix_.first[e + 1]; ++i) {
                const int32_t h = ix_.half_edges[static_cast<std::size_t>(i)];
                if (static_cast<std::size_t>(h / 3) >= t) break;  // ascending triangle order
                if (ix_.rank_at(h, 2) == corners_[t][2]) {
                    first = h / 3;
                    break;
                }
            }
            const int32_t grp = g_.triangle_group[t];
            if (first < 0) {
                face_of[t] = static_cast<int32_t>(face_triangle_.size());
                face_triangle_.push_back(static_cast<int32_t>(t));
                members_.push_back({face_of[t], grp, 0});
                continue;
            }
            const int32_t f = face_of[static_cast<std::size_t>(first)];
            face_of[t] = f;
            bool repeat = members_[static_cast<std::size_t>(f)].group == grp;
            for (int32_t c = copy_head[static_cast<std::size_t>(f)]; c >= 0 && !repeat;
                 c = copy_next[static_cast<std::size_t>(c)])
                repeat = copies[static_cast<std::size_t>(c)].group == grp;
            if (repeat) {
                ++duplicates[static_cast<std::size_t>(grp)];
                continue;
            }
            const auto lead = static_cast<std::size_t>(face_triangle_[static_cast<std::size_t>(f)]);
            copy_next.push_back(copy_head[static_cast<std::size_t>(f)]);
            copy_head[static_cast<std::size_t>(f)] = static_cast<int32_t>(copies.size());
            copies.push_back({f, grp, static_cast<int8_t>(!same_turn(corners_[lead], corners_[t]))});
        }
        for (std::size_t grp = 0; grp < names_.size(); ++grp)
            if (duplicates[grp] > 0)
                say(group_words(static_cast<int32_t>(grp)) + " lists " + std::to_string(duplicates[grp]) +
                    " triangle" + (duplicates[grp] > 1 ? "s" : "") +
                    " twice: each copy after the first is left out");
        if (face_triangle_.size() == t_count) return;  // one face per triangle: the index stands
        // Memberships grouped by face, in group order within one.
        members_.insert(members_.end(), copies.begin(), copies.end());
        std::sort(members_.begin(), members_.end(), [](const membership &a, const membership &b) {
            return a.face != b.face ? a.face < b.face : a.group < b.group;
        });
        // The index of the faces alone.
        base_.triangle_nodes.resize(face_triangle_.size());
        for (std::size_t f = 0; f < face_triangle_.size(); ++f)
            for (std::size_t k = 0; k < 3; ++k)
                base_.triangle_nodes[f][k] = corners_[static_cast<std::size_t>(face_triangle_[f])][k] + 1;
        base_.triangle_surface.assign(face_triangle_.size(), 0);
        ix_ = index_mesh(base_);
    }

    static bool same_turn(const std::array<int32_t, 3> &a, const std::array<int32_t, 3> &b) {
        for (int s = 0; s < 3; ++s)
            if (b[0] == a[static_cast<std::size_t>(s)] && b[1] == a[static_cast<std::size_t>((s + 1) % 3)])
                return true;
        return false;
    }

    // Pieces: the memberships of one group joined across the edges that
    // the group meets exactly twice; each edge's count within its group
    // and within its piece tells which are closed.
    void find_pieces() {
        // The faces' edges come from the index that find_faces() left.
        const std::size_t faces = face_triangle_.size();
        member_first_.assign(faces + 1, 0);
        for (const membership &mb : members_) ++member_first_[static_cast<std::size_t>(mb.face) + 1];
        for (std::size_t f = 0; f < faces; ++f) member_first_[f + 1] += member_first_[f];

        // Each edge's memberships by group: (group, membership).
        std::vector<std::pair<int32_t, int32_t>> at;
        auto uses_at = [&](int64_t e) {
            at.clear();
            for (int32_t i = ix_.first[static_cast<std::size_t>(e)];
                 i < ix_.first[static_cast<std::size_t>(e) + 1]; ++i) {
                const auto f = static_cast<std::size_t>(ix_.half_edges[static_cast<std::size_t>(i)] / 3);
                for (int32_t m = member_first_[f]; m < member_first_[f + 1]; ++m)
                    at.push_back({members_[static_cast<std::size_t>(m)].group, m});
            }
            if (at.size() > 2 || (at.size() == 2 && at[0].first > at[1].first))
                std::sort(at.begin(), at.end());
        };
        auto edge_key = [&](int64_t e) {
            return static_cast<uint64_t>(ix_.edge_low[static_cast<std::size_t>(e)]) << 32 |
                   static_cast<uint64_t>(ix_.edge_high(e));
        };
        pieces_of pieces(members_.size());
        const int64_t edges = ix_.edge_count();
        for (int64_t e = 0; e < edges; ++e) {
            uses_at(e);
            for (std::size_t i = 0; i < at.size();) {
                std::size_t j = i;
                while (j < at.size() && at[j].first == at[i].first) ++j;
                if (j - i == 2) pieces.join(at[i].second, at[i + 1].second);
                i = j;
            }
        }
        piece_.resize(members_.size());
        for (std::size_t i = 0; i < members_.size(); ++i) piece_[i] = pieces.find(static_cast<int32_t>(i));
        // Dense piece numbers in order of first appearance (by face).
        std::vector<int32_t> dense(members_.size(), -1);
        for (std::size_t i = 0; i < members_.size(); ++i) {
            int32_t &d = dense[static_cast<std::size_t>(piece_[i])];
            if (d < 0) {
                d = static_cast<int32_t>(piece_group_.size());
                piece_group_.push_back(members_[i].group);
            }
            piece_[i] = d;
        }
        piece_odd_.assign(piece_group_.size(), -1);
        group_odd_.assign(names_.size(), -1);
        group_odd_count_.assign(names_.size(), 0);
        for (int64_t e = 0; e < edges; ++e) {
            uses_at(e);
            for (std::size_t i = 0; i < at.size();) {
                std::size_t j = i;
                while (j < at.size() && at[j].first == at[i].first) ++j;
                const auto grp = static_cast<std::size_t>(at[i].first);
                if ((j - i) % 2 == 1 && group_odd_[grp] < 0) {
                    group_odd_[grp] = at[i].second;
                    group_odd_count_[grp] = static_cast<int32_t>(j - i);
                    group_odd_edge_[at[i].first] = edge_key(e);
                }
                if (j - i != 2)
                    for (std::size_t k = i; k < j; ++k) {
                        const int32_t p = piece_[static_cast<std::size_t>(at[k].second)];
                        int32_t in_piece = 0;
                        for (std::size_t q = i; q < j; ++q)
                            in_piece += piece_[static_cast<std::size_t>(at[q].second)] == p;
                        if (in_piece % 2 == 1 && piece_odd_[static_cast<std::size_t>(p)] < 0) {
                            piece_odd_[static_cast<std::size_t>(p)] = at[k].second;
                            piece_odd_edge_[p] = edge_key(e);
                            piece_odd_count_[p] = in_piece;
                        }
                    }
                i = j;
            }
        }
    }

    // A group without a name becomes one group per shell, "1", "2", ...
    // in the order the shells first appear.
    void split_unnamed_groups() {
        std::vector<int32_t> piece_to_group(piece_group_.size(), -1);
        std::vector<bool> unnamed(names_.size());
        for (std::size_t grp = 0; grp < names_.size(); ++grp) unnamed[grp] = names_[grp].empty();
        if (std::find(unnamed.begin(), unnamed.end(), true) == unnamed.end()) return;
        // Groups renumbered in order of first appearance of their shells.
        std::vector<int32_t> renamed(names_.size(), -1);
        std::vector<std::string> names;
        std::vector<bool> shell;
        std::vector<int32_t> odd, odd_count;
        std::map<int32_t, uint64_t> odd_edge;
        int32_t shells = 0;
        for (std::size_t p = 0; p < piece_group_.size(); ++p) {
            const auto grp = static_cast<std::size_t>(piece_group_[p]);
            if (unnamed[grp]) {
                piece_to_group[p] = static_cast<int32_t>(names.size());
                names.push_back(std::to_string(++shells));
                shell.push_back(true);
                odd.push_back(piece_odd_[p]);
                odd_count.push_back(piece_odd_[p] >= 0 ? piece_odd_count_[static_cast<int32_t>(p)] : 0);
                if (piece_odd_[p] >= 0)
                    odd_edge[static_cast<int32_t>(names.size() - 1)] =
                        piece_odd_edge_[static_cast<int32_t>(p)];
            } else {
                if (renamed[grp] < 0) {
                    renamed[grp] = static_cast<int32_t>(names.size());
                    names.push_back(names_[grp]);
                    shell.push_back(false);
                    odd.push_back(group_odd_[grp]);
                    odd_count.push_back(group_odd_count_[grp]);
                    if (group_odd_[grp] >= 0)
                        odd_edge[renamed[grp]] = group_odd_edge_[static_cast<int32_t>(grp)];
                }
                piece_to_group[p] = renamed[grp];
            }
        }
        for (std::size_t i = 0; i < members_.size(); ++i)
            members_[i].group = piece_to_group[static_cast<std::size_t>(piece_[i])];
        for (std::size_t p = 0; p < piece_group_.size(); ++p) piece_group_[p] = piece_to_group[p];
        names_ = std::move(names);
        shell_of_unnamed_ = std::move(shell);
        group_odd_ = std::move(odd);
        group_odd_count_ = std::move(odd_count);
        group_odd_edge_ = std::move(odd_edge);
    }

    bool metal_name(const std::string &name) const {
        const std::string key = lower(name);
        if (key == "metal") return true;
        for (const std::string &m : opts_.metal_names)
            if (lower(m) == key) return true;
        return false;
    }

    std::string format_tolerance() const {
        char text[32];
        std::snprintf(text, sizeof text, "%g", opts_.merge_tolerance);
        return text;
    }

    // Regions for closed groups in order of first appearance; open groups
    // must be metal sheets.
    void classify_groups() {
        region_.assign(names_.size(), 0);
        int32_t next_region = 0;
        // Groups in order of their first face.
        std::vector<int32_t> first_face(names_.size(), -1);
        for (const membership &mb : members_)
            if (first_face[static_cast<std::size_t>(mb.group)] < 0)
                first_face[static_cast<std::size_t>(mb.group)] = mb.face;
        order_.resize(names_.size());
        std::iota(order_.begin(), order_.end(), 0);
        order_.erase(
            std::remove_if(order_.begin(), order_.end(),
                           [&](int32_t grp) { return first_face[static_cast<std::size_t>(grp)] < 0; }),
            order_.end());
        std::stable_sort(order_.begin(), order_.end(), [&](int32_t a, int32_t b) {
            return face_triangle_[static_cast<std::size_t>(first_face[static_cast<std::size_t>(a)])] <
                   face_triangle_[static_cast<std::size_t>(first_face[static_cast<std::size_t>(b)])];
        });
        for (int32_t grp : order_) {
            const auto gi = static_cast<std::size_t>(grp);
            if (group_odd_[gi] < 0) {
                region_[gi] = ++next_region;
                continue;
            }
            if (metal_name(names_[gi])) continue;  // a metal sheet
            const uint64_t edge = group_odd_edge_[grp];
            const auto a = static_cast<int32_t>(edge >> 32), b = static_cast<int32_t>(edge & 0xffffffffu);
            const auto t = static_cast<std::size_t>(face_triangle_[static_cast<std::size_t>(
                members_[static_cast<std::size_t>(group_odd_[gi])].face)]);
            const int32_t count = group_odd_count_[gi];
            throw model_error(
                group_words(grp) + " is not closed: the edge from " + point_words(xyz_, a) + " to " +
                point_words(xyz_, b) + " is met by " + std::to_string(count) + " of its triangles (" +
                place_of(t) +
                "), and every edge of a body's closed shell is met by an even number; "
                "close the shell, or, if it is a metal sheet, name it metal (or give " +
                message::named(option::metal_names) + " with its name)");
        }
    }

    vec3 node(int32_t n) const { return point_at(xyz_, n); }

    model build_model() {
        model m = std::move(base_);
        m.source = g_.source;
        const std::size_t faces = face_triangle_.size();

        // Pieces of each group, and a volume entity per outer shell with
        // the cavities in it (the even-odd rule among the group's pieces).
        const std::size_t piece_count = piece_group_.size();
        std::vector<std::vector<int32_t>> piece_faces(piece_count);
        for (std::size_t i = 0; i < members_.size(); ++i)
            piece_faces[static_cast<std::size_t>(piece_[i])].push_back(members_[i].face);
        std::vector<std::vector<int32_t>> group_pieces(names_.size());
        for (std::size_t p = 0; p < piece_count; ++p)
            group_pieces[static_cast<std::size_t>(piece_group_[p])].push_back(static_cast<int32_t>(p));
        std::vector<int32_t> volume_of_piece(piece_count, -1);
        int32_t volumes = 0;
        for (int32_t grp : order_) {
            const auto gi = static_cast<std::size_t>(grp);
            if (region_[gi] == 0) continue;
            const std::vector<int32_t> &ps = group_pieces[gi];
            bool pinched = false;
            for (int32_t p : ps) pinched = pinched || piece_odd_[static_cast<std::size_t>(p)] >= 0;
            if (ps.size() == 1 || pinched) {
                // Pieces that are not closed on their own: the group's
                // boundary is one volume, oriented as one.
                ++volumes;
                for (int32_t p : ps) volume_of_piece[static_cast<std::size_t>(p)] = volumes;
                continue;
            }
            // Depth of each piece: how many of the group's other pieces
            // contain it. A piece at odd depth is a cavity of the piece
            // around it at the depth above.
            std::vector<int32_t> depth(ps.size(), 0), parent(ps.size(), -1);
            for (std::size_t i = 0; i < ps.size(); ++i) {
                const vec3 probe = probe_point(piece_faces[static_cast<std::size_t>(ps[i])]);
                for (std::size_t j = 0; j < ps.size(); ++j) {
                    if (i == j || !contains(piece_faces[static_cast<std::size_t>(ps[j])], probe)) continue;
                    ++depth[i];
                }
            }
            for (std::size_t i = 0; i < ps.size(); ++i) {
                if (depth[i] % 2 == 0) continue;
                const vec3 probe = probe_point(piece_faces[static_cast<std::size_t>(ps[i])]);
                for (std::size_t j = 0; j < ps.size(); ++j)
                    if (depth[j] == depth[i] - 1 &&
                        contains(piece_faces[static_cast<std::size_t>(ps[j])], probe))
                        parent[i] = static_cast<int32_t>(j);
            }
            for (std::size_t i = 0; i < ps.size(); ++i)
                if (depth[i] % 2 == 0) volume_of_piece[static_cast<std::size_t>(ps[i])] = ++volumes;
            for (std::size_t i = 0; i < ps.size(); ++i)
                if (depth[i] % 2 == 1)
                    volume_of_piece[static_cast<std::size_t>(ps[i])] =
                        parent[i] >= 0 ? volume_of_piece[static_cast<std::size_t>(
                                             ps[static_cast<std::size_t>(parent[i])])]
                                       : ++volumes;
        }

        // Surface entities: the faces listed by one set of pieces, split
        // where three or more faces meet (a sheet crossing a body's
        // boundary is two surfaces, one each side of it, as a fragmented
        // model has them), so that each lies in one cell of space.
        std::vector<int32_t> key_of(faces, 0);
        std::vector<int32_t> single(piece_count, -1);
        std::map<std::vector<int32_t>, int32_t> shared;
        std::vector<std::vector<int32_t>> key_pieces;
        std::vector<int32_t> key;
        for (std::size_t i = 0; i < members_.size();) {
            std::size_t j = i;
            while (j < members_.size() && members_[j].face == members_[i].face) ++j;
            int32_t id;
            if (j - i == 1) {
                int32_t &k = single[static_cast<std::size_t>(piece_[i])];
                if (k < 0) {
                    k = static_cast<int32_t>(key_pieces.size());
                    key_pieces.push_back({piece_[i]});
                }
                id = k;
            } else {
                key.clear();
                for (std::size_t k = i; k < j; ++k) key.push_back(piece_[k]);
                std::sort(key.begin(), key.end());
                auto [it, fresh] = shared.try_emplace(key, 0);
                if (fresh) {
                    it->second = static_cast<int32_t>(key_pieces.size());
                    key_pieces.push_back(key);
                }
                id = it->second;
            }
            key_of[static_cast<std::size_t>(members_[i].face)] = id;
            i = j;
        }
        pieces_of patches(faces);
        for (int64_t e = 0; e < ix_.edge_count(); ++e) {
            const auto i = static_cast<std::size_t>(ix_.first[static_cast<std::size_t>(e)]);
            if (ix_.first[static_cast<std::size_t>(e) + 1] - ix_.first[static_cast<std::size_t>(e)] != 2)
                continue;
            const int32_t f = ix_.half_edges[i] / 3, g = ix_.half_edges[i + 1] / 3;
            if (key_of[static_cast<std::size_t>(f)] == key_of[static_cast<std::size_t>(g)])
                patches.join(f, g);
        }
        m.triangle_surface.resize(faces);
        std::vector<int32_t> patch_tag(faces, 0);
        std::vector<std::vector<int32_t>> surface_pieces(1);  // by tag, from 1
        for (std::size_t f = 0; f < faces; ++f) {
            int32_t &tag = patch_tag[static_cast<std::size_t>(patches.find(static_cast<int32_t>(f)))];
            if (tag == 0) {
                tag = static_cast<int32_t>(surface_pieces.size());
                surface_pieces.push_back(key_pieces[static_cast<std::size_t>(key_of[f])]);
            }
            m.triangle_surface[f] = tag;
        }

        // Physical volumes by region, physical surfaces for metal groups.
        const int32_t metal_base = static_cast<int32_t>(names_.size()) + 1;
        std::vector<std::vector<int32_t>> volume_surfaces(static_cast<std::size_t>(volumes) + 1);
        std::vector<int32_t> volume_region(static_cast<std::size_t>(volumes) + 1, 0);
        for (std::size_t s = 1; s < surface_pieces.size(); ++s) {
            surface_entity se{static_cast<int32_t>(s), {}};
            for (int32_t p : surface_pieces[s]) {
                const auto grp = static_cast<std::size_t>(piece_group_[static_cast<std::size_t>(p)]);
                if (metal_name(names_[grp]))
                    se.physical_tags.push_back(metal_base + static_cast<int32_t>(grp));
                const int32_t v = volume_of_piece[static_cast<std::size_t>(p)];
                if (v > 0) {
                    std::vector<int32_t> &vs = volume_surfaces[static_cast<std::size_t>(v)];
                    if (vs.empty() || vs.back() != static_cast<int32_t>(s))
                        vs.push_back(static_cast<int32_t>(s));
                    volume_region[static_cast<std::size_t>(v)] = region_[grp];
                }
            }
            std::sort(se.physical_tags.begin(), se.physical_tags.end());
            se.physical_tags.erase(std::unique(se.physical_tags.begin(), se.physical_tags.end()),
                                   se.physical_tags.end());
            m.surfaces.push_back(std::move(se));
        }
        for (int32_t v = 1; v <= volumes; ++v)
            m.volumes.push_back({v,
                                 {volume_region[static_cast<std::size_t>(v)]},
                                 volume_surfaces[static_cast<std::size_t>(v)]});
        for (int32_t grp : order_) {
            const auto gi = static_cast<std::size_t>(grp);
            if (region_[gi] > 0) m.physical_groups.push_back({3, region_[gi], names_[gi]});
            if (metal_name(names_[gi])) m.physical_groups.push_back({2, metal_base + grp, names_[gi]});
        }

        // The bodies, and a note for a closed group whose triangles all
        // face inward: the shells, not the normals, say where it lies.
        std::vector<int64_t> listed(names_.size(), 0);
        std::vector<int32_t> probe(names_.size(), -1), any(names_.size(), -1);
        std::vector<double> turned_volume(names_.size(), 0);
        std::vector<int32_t> listings(faces, 0);
        for (const membership &mb : members_) ++listings[static_cast<std::size_t>(mb.face)];
        const vec3 origin = node(0);
        for (const membership &mb : members_) {
            const auto gi = static_cast<std::size_t>(mb.group);
            ++listed[gi];
            if (any[gi] < 0) any[gi] = mb.face;
            if (probe[gi] < 0 && listings[static_cast<std::size_t>(mb.face)] == 1) probe[gi] = mb.face;
            const auto &c =
                corners_[static_cast<std::size_t>(face_triangle_[static_cast<std::size_t>(mb.face)])];
            const vec3 a = node(c[0]) - origin, b = node(c[1]) - origin, d = node(c[2]) - origin;
            turned_volume[gi] += (mb.turned ? -1 : 1) * dot(a, cross(b, d)) / 6;
        }
        for (int32_t grp : order_) {
            const auto gi = static_cast<std::size_t>(grp);
            m.bodies.push_back({names_[gi], region_[gi], group_odd_[gi] < 0, listed[gi], -1,
                                probe[gi] >= 0 ? probe[gi] : any[gi], shell_of_unnamed_[gi]});
            if (group_odd_[gi] < 0 && turned_volume[gi] < 0)
                say(group_words(grp) +
                    " has its triangles facing inward; the regions come from the "
                    "shells alone, so it is read as the closed body it bounds");
        }
        return m;
    }

    // The centroid of the largest face of a piece: a point on it least
    // likely to sit on another shell's edge.
    vec3 probe_point(const std::vector<int32_t> &faces) const {
        double best = -1;
        vec3 p{0, 0, 0};
        for (int32_t f : faces) {
            const auto &c = corners_[static_cast<std::size_t>(face_triangle_[static_cast<std::size_t>(f)])];
            const vec3 a = node(c[0]), b = node(c[1]), d = node(c[2]);
            const vec3 n = cross(b - a, d - a);
            if (dot(n, n) > best) {
                best = dot(n, n);
                p = (1.0 / 3) * (a + b + d);
            }
        }
        return p;
    }

    bool contains(const std::vector<int32_t> &faces, vec3 p) const {
        vec3 low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (int32_t f : faces)
            for (int32_t n :
                 corners_[static_cast<std::size_t>(face_triangle_[static_cast<std::size_t>(f)])]) {
                const vec3 q = node(n);
                low = {std::min(low.x, q.x), std::min(low.y, q.y), std::min(low.z, q.z)};
                high = {std::max(high.x, q.x), std::max(high.y, q.y), std::max(high.z, q.z)};
            }
        if (p.x < low.x || p.y < low.y || p.z < low.z || p.x > high.x || p.y > high.y || p.z > high.z)
            return false;
        const vec3 size = high - low;
        return inside_by_parity(p, std::sqrt(dot(size, size)), [&](const auto &visit) {
            for (int32_t f : faces) {
                const auto &c =
                    corners_[static_cast<std::size_t>(face_triangle_[static_cast<std::size_t>(f)])];
                visit(node(c[0]), node(c[1]), node(c[2]));
            }
        });
    }

    surface_groups &g_;
    const options &opts_;
    const progress &report_;
    std::vector<int32_t> merged_;                  // input node -> merged node
    std::vector<double> xyz_;                      // merged nodes
    std::vector<std::array<int32_t, 3>> corners_;  // per input triangle, merged nodes
    std::vector<int32_t> face_triangle_;           // per face: its first listing
    std::vector<membership> members_;              // grouped by face
    std::vector<int32_t> member_first_;            // faces + 1, into members_
    model base_;                                   // the faces as a model's triangles
    mesh_index ix_;                                // their edges
    std::vector<int32_t> piece_;                   // per membership
    std::vector<int32_t> piece_group_;             // per piece
    std::vector<int32_t> piece_odd_;               // per piece: a membership at an odd edge, or -1
    std::map<int32_t, uint64_t> piece_odd_edge_;
    std::map<int32_t, int32_t> piece_odd_count_;
    std::vector<std::string> names_;  // per group
    std::vector<bool> shell_of_unnamed_;
    std::vector<int32_t> group_odd_, group_odd_count_;
    std::map<int32_t, uint64_t> group_odd_edge_;
    std::vector<int32_t> region_;  // per group, 0 for a sheet
    std::vector<int32_t> order_;   // groups by first appearance
};

}  // namespace

model model_from_surfaces(surface_groups groups, const options &opts, const progress &report) {
    refuse_unfit_options(opts);
    return shell_finder(groups, opts, report).run();
}

}  // namespace kestrom::prep
