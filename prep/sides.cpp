#include "sides.hpp"

#include "fresh_pages.hpp"
#include "geometry.hpp"
#include "parity.hpp"
#include "words/words.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace kestrom::prep {

namespace {

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Surfaces by dense index, each with its triangles.
struct surface_table {
    std::vector<int32_t> tags;       // ascending
    std::vector<int32_t> first;      // tags.size() + 1, into triangles
    std::vector<int32_t> triangles;  // grouped by surface, ascending within one

    int32_t index(int32_t tag) const {
        const auto it = std::lower_bound(tags.begin(), tags.end(), tag);
        return it != tags.end() && *it == tag ? static_cast<int32_t>(it - tags.begin()) : -1;
    }
    int32_t size(int32_t s) const {
        return first[static_cast<std::size_t>(s) + 1] - first[static_cast<std::size_t>(s)];
    }
};

surface_table index_surfaces(const model &m, std::vector<int32_t> &surface_of) {
    surface_table st;
    for (const surface_entity &s : m.surfaces) st.tags.push_back(s.tag);
    // Triangles come grouped by surface: their tags change rarely.
    for (std::size_t t = 0; t < m.triangle_surface.size(); ++t)
        if (t == 0 || m.triangle_surface[t] != m.triangle_surface[t - 1])
            st.tags.push_back(m.triangle_surface[t]);
    std::sort(st.tags.begin(), st.tags.end());
    st.tags.erase(std::unique(st.tags.begin(), st.tags.end()), st.tags.end());

    const std::size_t t_count = m.triangle_surface.size();
    st.triangles.reserve(t_count);
    map_pages({room_of(st.triangles)});
    surface_of.resize(t_count);
    st.first.assign(st.tags.size() + 1, 0);
    int32_t last_tag = 0, last = -1;
    for (std::size_t t = 0; t < t_count; ++t) {
        if (last < 0 || m.triangle_surface[t] != last_tag) {
            last_tag = m.triangle_surface[t];
            last = st.index(last_tag);
        }
        surface_of[t] = last;
        ++st.first[static_cast<std::size_t>(last) + 1];
    }
    for (std::size_t s = 0; s < st.tags.size(); ++s) st.first[s + 1] += st.first[s];
    st.triangles.resize(t_count);
    std::vector<int32_t> cursor(st.first.begin(), st.first.end() - 1);
    for (std::size_t t = 0; t < t_count; ++t)
        st.triangles[static_cast<std::size_t>(cursor[static_cast<std::size_t>(surface_of[t])]++)] =
            static_cast<int32_t>(t);
    return st;
}

// A volume with its region and what its boundary encloses.
struct volume_info {
    int32_t tag;
    int32_t region;
    bool metal_filled;
    std::vector<int32_t> surfaces;             // dense surface indices, each once
    double enclosed = 0;                       // the space inside its boundary
    mutable bool boxed = false;                // low and high are known
    mutable vec3 low{0, 0, 0}, high{0, 0, 0};  // bounding box of its boundary
};

constexpr int32_t outside = -2;  // a side that lies in no volume (region 0)
constexpr int32_t unset = -1;

class side_finder {
public:
    side_finder(const model &m, const mesh_index &ix, const options &opts, const progress &report,
                side_exchange *exchange)
        : m_(m), ix_(ix), opts_(opts), report_(report), x_(exchange) {}

    void run(prepared_mesh &out) {
        // The arrays of a triangle each, filled on this thread, with their
        // pages mapped first on several.
        const std::size_t t_count = m_.triangle_surface.size();
        for (std::vector<int32_t> *v : {&surface_of_, &side_a_, &side_b_, &state_}) v->reserve(t_count);
        out.triangles.reserve(t_count);
        map_pages({room_of(surface_of_), room_of(side_a_), room_of(side_b_), room_of(state_),
                   room_of(out.triangles)});
        st_ = index_surfaces(m_, surface_of_);
        side_a_.assign(t_count, unset);
        side_b_.assign(t_count, unset);
        assign_regions(out);
        for (std::size_t v = 0; v < volumes_.size(); ++v) orient(static_cast<int32_t>(v));
        fill_from_containing_volumes();
        write_records(out);
    }

private:
    void say(const std::string &message) const {
        if (report_.say) report_.say(message);
    }

    // Whether triangle t is another part's, and its number in the whole mesh.
    bool ghost(int32_t t) const { return x_ && x_->ghost[static_cast<std::size_t>(t)] != 0; }
    int64_t number(int32_t t) const { return x_ ? x_->number[static_cast<std::size_t>(t)] : int64_t{t} + 1; }
    // This part's own work, which stops every part when it fails on one.
    void step(const std::function<void()> &work) {
        if (x_) x_->step(work);
        else work();
    }

    // Regions from physical volumes, or from volume tags when the model has
    // none; region 0 first, then by number.
    void assign_regions(prepared_mesh &out) {
        std::map<std::pair<int32_t, int32_t>, std::string> names;
        for (const physical_group &g : m_.physical_groups) names[{g.dim, g.tag}] = g.name;
        bool physical = false;
        for (const volume_entity &v : m_.volumes) physical = physical || !v.physical_tags.empty();
        // Going on would take every surface as a sheet in region 0: each
        // face a redundant interface, a metal-filled body's faces plain
        // ones. Only the file's format is at fault, and saving it again
        // mends it.
        if (!m_.volumes_stored)
            throw model_error(
                (m_.source.empty() ? std::string("the file") : m_.source) + " is an MSH 2 mesh, which " +
                (m_.volumes.empty()
                     ? "stores no volumes when it holds only surfaces"
                     : "stores the volumes' elements but not the surfaces that bound each volume") +
                ", so the regions on the two sides of every surface are unknown: save the mesh as "
                "MSH 4.1 (gmsh -format msh41, or Mesh.MshFileVersion = 4.1; in the .geo) and read that");
        if (!physical && !m_.volumes.empty())
            say("the model has no physical volumes: each volume is a region numbered by its "
                "volume tag");

        std::map<int32_t, region_info> regions;
        regions[0] = {0, "", false};
        for (const volume_entity &v : m_.volumes) {
            if (!m_.volumes_stored) break;
            volume_info info{v.tag, v.tag, false, {}};
            if (physical) {
                if (v.physical_tags.empty())
                    throw model_error("volume " + std::to_string(v.tag) +
                                      " is in no physical volume, so it has no region: put it "
                                      "in one (several volumes in one group are one region)");
                std::vector<int32_t> groups = v.physical_tags;
                std::sort(groups.begin(), groups.end());
                groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
                if (groups.size() > 1)
                    throw model_error("volume " + std::to_string(v.tag) + " is in physical volumes " +
                                      words::joined(groups) + ": a volume lies in one region");
                info.region = groups[0];
            }
            const std::string name = physical ? names[{3, info.region}] : "";
            if (info.region > max_region)
                throw model_error(
                    (physical ? "physical volume " + std::to_string(info.region) +
                                    (name.empty() ? "" : " (\"" + name + "\")")
                              : "volume " + std::to_string(v.tag) +
                                    ", a region by its own tag as the model "
                                    "has no physical volumes,") +
                    " has a tag above " + std::to_string(max_region) +
                    ", the largest region number taken: the lists of every region are indexed by "
                    "region number from 0, so this tag would cost memory for every number below it; "
                    "give it a smaller tag");
            const std::string key = lower(name);
            info.metal_filled = key == "pec" || key == "metal";
            regions[info.region] = {info.region, name, info.metal_filled};
            for (int32_t tag : v.surfaces) {
                const int32_t s = st_.index(tag);
                if (s >= 0) info.surfaces.push_back(s);
            }
            std::sort(info.surfaces.begin(), info.surfaces.end());
            info.surfaces.erase(std::unique(info.surfaces.begin(), info.surfaces.end()), info.surfaces.end());
            volumes_.push_back(std::move(info));
        }
        for (const auto &[number, r] : regions) {
            out.regions.push_back(r);
            if (r.metal_filled) metal_regions_.push_back(number);
        }
        for (int32_t r : opts_.inactive_regions)
            if (!regions.count(r))
                say("region " + std::to_string(r) + " given as inactive is not in the model");
    }

    vec3 corner(int32_t t, int k) const {
        return point_at(m_.node_coordinates,
                        ix_.corners[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)]);
    }

    // +1 when half-edge h runs from its edge's lower node to the higher.
    int direction(int32_t h) const { return ix_.rank_at(h, 0) < ix_.rank_at(h, 1) ? 1 : -1; }

    // Orients the boundary of volume v across its shared edges, turns it
    // outward by signed volume (the largest closed piece outward, the
    // others, cavities, inward), and puts v on the side of each triangle
    // that its outward normal leaves.
    void orient(int32_t v) {
        volume_info &vol = volumes_[static_cast<std::size_t>(v)];
        if (in_volume_.empty()) {
            in_volume_.assign(st_.tags.size(), -1);
            state_.assign(m_.triangle_surface.size(), 0);
        }
        // This part's own triangles of the boundary, and the ghosts.
        std::vector<int32_t> triangles, ghosts;
        for (int32_t s : vol.surfaces) {
            in_volume_[static_cast<std::size_t>(s)] = v;
            const auto begin = st_.triangles.begin() + st_.first[static_cast<std::size_t>(s)],
                       end = st_.triangles.begin() + st_.first[static_cast<std::size_t>(s) + 1];
            if (!x_) triangles.insert(triangles.end(), begin, end);
            else
                for (auto it = begin; it != end; ++it) (ghost(*it) ? ghosts : triangles).push_back(*it);
        }
        auto count = static_cast<int64_t>(triangles.size());
        if (x_) x_->reduce(&count, 1, side_exchange::op::sum);
        if (count == 0) {
            vol.surfaces.clear();
            say("volume " + std::to_string(vol.tag) + " has no triangles on its boundary");
            return;
        }

        int32_t pieces = 0;
        // Steps into a ghost triangle: the piece of the step's triangle, the
        // two triangles, and the sign the ghost wants in that piece's terms.
        struct ghost_step {
            int32_t piece, t, g, want;
        };
        std::vector<ghost_step> ghost_steps;
        step([&] {
            std::vector<int32_t> stack;
            for (std::size_t i = 0; i < triangles.size(); ++i) {
                const int32_t seed = triangles[i];
                if (state_[static_cast<std::size_t>(seed)] != 0) continue;
                // A triangle's state is +-(piece + 1): its piece of the
                // boundary, and + where it keeps Gmsh's node order.
                const int32_t mark = pieces + 1;
                state_[static_cast<std::size_t>(seed)] = mark;
                stack.push_back(seed);
                while (!stack.empty()) {
                    const int32_t t = stack.back();
                    stack.pop_back();
                    const int32_t here = state_[static_cast<std::size_t>(t)];
                    for (int k = 0; k < 3; ++k) {
                        const int32_t h = 3 * t + k;
                        bool same_way = false;
                        const int32_t g = neighbour(v, h, same_way);
                        if (g < 0) continue;
                        // Neighbours agree when they run the shared edge in
                        // opposite directions.
                        const int32_t want = same_way ? -here : here;
                        if (x_ && ghost(g / 3)) {
                            ghost_steps.push_back({mark - 1, t, g / 3, want > 0 ? 1 : -1});
                            continue;
                        }
                        int32_t &there = state_[static_cast<std::size_t>(g / 3)];
                        if (there == 0) {
                            there = want;
                            stack.push_back(g / 3);
                        } else if (there != want) {
                            fail_unorientable(vol, number(t), number(g / 3),
                                              m_.triangle_surface[static_cast<std::size_t>(t)],
                                              m_.triangle_surface[static_cast<std::size_t>(g / 3)]);
                        }
                    }
                }
                ++pieces;
            }
        });
        const pieces_joined joined = join_pieces(vol, static_cast<std::size_t>(pieces), ghost_steps);

        // Signed volumes in one pass in memory order, about one origin so
        // that far-off models keep their digits: the first corner of the
        // boundary's lowest-numbered triangle.
        vec3 origin{0, 0, 0};
        if (!x_) {
            origin = corner(triangles[0], 0);
        } else {
            int64_t first = triangles.empty() ? INT64_MAX : number(triangles[0]);
            x_->reduce(&first, 1, side_exchange::op::min);
            double at[3] = {0, 0, 0};
            if (!triangles.empty() && number(triangles[0]) == first) {
                const vec3 c = corner(triangles[0], 0);
                at[0] = c.x, at[1] = c.y, at[2] = c.z;
            }
            x_->reduce(at, 3, side_exchange::op::sum);
            origin = {at[0], at[1], at[2]};
        }
        std::vector<double> root_volume(joined.root.size(), 0);
        for (int32_t t : triangles) {
            const vec3 a = corner(t, 0), b = corner(t, 1), c = corner(t, 2);
            const int32_t st = state_[static_cast<std::size_t>(t)];
            const std::size_t p = joined.first + static_cast<std::size_t>(std::abs(st) - 1);
            root_volume[static_cast<std::size_t>(joined.root[p])] +=
                (st > 0 ? 1 : -1) * joined.parity[p] * dot(a - origin, cross(b - origin, c - origin)) / 6;
        }
        if (x_) x_->reduce(root_volume.data(), root_volume.size(), side_exchange::op::sum);

        std::size_t outer = 0;
        for (std::size_t p = 1; p < root_volume.size(); ++p)
            if (joined.root[p] == static_cast<int64_t>(p) && std::abs(root_volume[p]) > std::abs(root_volume[outer]))
                outer = p;
        std::vector<int8_t> flip(root_volume.size());
        vol.enclosed = 0;
        for (std::size_t p = 0; p < root_volume.size(); ++p) {
            if (joined.root[p] != static_cast<int64_t>(p)) continue;
            const int sign = root_volume[p] >= 0 ? 1 : -1;
            flip[p] = static_cast<int8_t>(p == outer ? sign : -sign);
            vol.enclosed += p == outer ? std::abs(root_volume[p]) : -std::abs(root_volume[p]);
        }
        step([&] {
            for (std::size_t i = 0; i < triangles.size(); ++i) {
                const auto t = static_cast<std::size_t>(triangles[i]);
                const int32_t st = state_[t];
                const std::size_t p = joined.first + static_cast<std::size_t>(std::abs(st) - 1);
                const int outward =
                    (st > 0 ? 1 : -1) * joined.parity[p] * flip[static_cast<std::size_t>(joined.root[p])];
                // The normal (p2 - p1) x (p3 - p1) points from region_a into
                // region_b: a volume that the normal leaves lies on side a.
                int32_t &side = outward > 0 ? side_a_[t] : side_b_[t];
                if (side != unset) fail_overlap(side, v, triangles[i]);
                side = v;
            }
        });
        for (int32_t t : triangles) state_[static_cast<std::size_t>(t)] = 0;
        for (int32_t t : ghosts) state_[static_cast<std::size_t>(t)] = 0;
        for (int32_t s : vol.surfaces) in_volume_[static_cast<std::size_t>(s)] = -1;
    }

    // The pieces of a volume's boundary over every part, numbered part by
    // part: this part's piece p is piece first + p. Pieces that meet across
    // a ghost step are one: root[q] is the lowest piece of q's, and
    // parity[q] is +1 where q keeps that root's orientation, -1 where it is
    // turned. On one part every piece is its own root.
    struct pieces_joined {
        std::size_t first = 0;
        std::vector<int64_t> root;
        std::vector<int8_t> parity;
    };

    template <class Steps>
    pieces_joined join_pieces(const volume_info &vol, std::size_t mine, const Steps &ghost_steps) {
        pieces_joined out;
        if (!x_) {
            out.root.resize(mine);
            for (std::size_t p = 0; p < mine; ++p) out.root[p] = static_cast<int64_t>(p);
            out.parity.assign(mine, 1);
            return out;
        }
        // Every ghost's state as its owner gave it: its piece there and its
        // sign in that piece's terms.
        x_->from_owners(state_);
        const std::vector<int64_t> counts = x_->all({static_cast<int64_t>(mine)});
        std::vector<int64_t> first(counts.size() + 1, 0);
        for (std::size_t k = 0; k < counts.size(); ++k) first[k + 1] = first[k] + counts[k];
        out.first = static_cast<std::size_t>(first[static_cast<std::size_t>(x_->part)]);
        // Each step as (piece, piece, parity, triangle, triangle, surface,
        // surface): the two pieces' orientations multiply to the parity.
        std::vector<int64_t> links;
        for (const auto &s : ghost_steps) {
            const int32_t there = state_[static_cast<std::size_t>(s.g)];
            links.insert(links.end(),
                         {first[static_cast<std::size_t>(x_->owner[static_cast<std::size_t>(s.g)])] +
                              std::abs(there) - 1,
                          static_cast<int64_t>(out.first) + s.piece, there > 0 ? s.want : -s.want, number(s.t),
                          number(s.g), m_.triangle_surface[static_cast<std::size_t>(s.t)],
                          m_.triangle_surface[static_cast<std::size_t>(s.g)]});
        }
        const std::vector<int64_t> every = x_->all(links);
        const auto pieces = static_cast<std::size_t>(first.back());
        out.root.resize(pieces);
        out.parity.assign(pieces, 1);
        for (std::size_t p = 0; p < pieces; ++p) out.root[p] = static_cast<int64_t>(p);
        // Union by the lower root, with each piece's parity to its parent.
        auto find = [&](int64_t p, int &parity) {
            parity = 1;
            while (out.root[static_cast<std::size_t>(p)] != p) {
                parity *= out.parity[static_cast<std::size_t>(p)];
                p = out.root[static_cast<std::size_t>(p)];
            }
            return p;
        };
        for (std::size_t i = 0; i < every.size(); i += 7) {
            int pa = 1, pb = 1;
            const int64_t ra = find(every[i], pa), rb = find(every[i + 1], pb);
            const auto parity = static_cast<int>(every[i + 2]);
            if (ra == rb) {
                if (pa * pb != parity)
                    fail_unorientable(vol, every[i + 3], every[i + 4], static_cast<int32_t>(every[i + 5]),
                                      static_cast<int32_t>(every[i + 6]));
                continue;
            }
            const int64_t low = std::min(ra, rb), high = std::max(ra, rb);
            out.root[static_cast<std::size_t>(high)] = low;
            out.parity[static_cast<std::size_t>(high)] = static_cast<int8_t>(parity * pa * pb);
        }
        // Every piece straight to its root.
        for (std::size_t p = 0; p < pieces; ++p) {
            int parity = 1;
            const int64_t r = find(static_cast<int64_t>(p), parity);
            out.root[p] = r;
            out.parity[p] = static_cast<int8_t>(parity);
        }
        return out;
    }

    // The other half-edge of v's boundary at h's edge, or -1 where the
    // boundary has more than two triangles there (it touches itself);
    // same_way tells whether it runs the edge in h's direction. Throws
    // where the boundary has only one triangle there: it is not closed.
    int32_t neighbour(int32_t v, int32_t h, bool &same_way) const {
        if (const int32_t p = ix_.partner[static_cast<std::size_t>(h)]; p != -1) {
            same_way = p < 0;
            const int32_t g = p < 0 ? -p - 2 : p;
            if (in_volume_[static_cast<std::size_t>(surface_of_[static_cast<std::size_t>(g / 3)])] != v)
                fail_open(volumes_[static_cast<std::size_t>(v)], h);
            return g;
        }
        const auto e = static_cast<std::size_t>(ix_.edge_of[static_cast<std::size_t>(h)]);
        int32_t other = -1, count = 0;
        for (int32_t i = ix_.first[e]; i < ix_.first[e + 1]; ++i) {
            const int32_t g = ix_.half_edges[static_cast<std::size_t>(i)];
            if (in_volume_[static_cast<std::size_t>(surface_of_[static_cast<std::size_t>(g / 3)])] != v)
                continue;
            ++count;
            if (g != h) other = g;
        }
        if (count == 1) fail_open(volumes_[static_cast<std::size_t>(v)], h);
        if (count != 2) return -1;
        same_way = direction(h) == direction(other);
        return other;
    }

    // The bounding box of vol's boundary, worked out when a containment
    // question first needs it.
    void box(const volume_info &vol) const {
        if (vol.boxed) return;
        vol.low = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
        vol.high = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (int32_t s : vol.surfaces)
            for (int32_t i = st_.first[static_cast<std::size_t>(s)];
                 i < st_.first[static_cast<std::size_t>(s) + 1]; ++i)
                for (int k = 0; k < 3; ++k) {
                    const vec3 p = corner(st_.triangles[static_cast<std::size_t>(i)], k);
                    vol.low = {std::min(vol.low.x, p.x), std::min(vol.low.y, p.y), std::min(vol.low.z, p.z)};
                    vol.high = {std::max(vol.high.x, p.x), std::max(vol.high.y, p.y),
                                std::max(vol.high.z, p.z)};
                }
        if (x_) {
            double low[3] = {vol.low.x, vol.low.y, vol.low.z}, high[3] = {vol.high.x, vol.high.y, vol.high.z};
            x_->reduce(low, 3, side_exchange::op::min);
            x_->reduce(high, 3, side_exchange::op::max);
            vol.low = {low[0], low[1], low[2]};
            vol.high = {high[0], high[1], high[2]};
        }
        vol.boxed = true;
    }

    // Sides that no volume's boundary gave: the innermost volume that
    // contains the surface, by the parity of a ray's crossings with each
    // volume's boundary, or the outside.
    void fill_from_containing_volumes() {
        if (x_) return fill_from_containing_volumes_over_parts();
        for (std::size_t s = 0; s < st_.tags.size(); ++s) {
            const auto begin = st_.triangles.begin() + st_.first[s],
                       end = st_.triangles.begin() + st_.first[s + 1];
            bool open = false;
            std::vector<int32_t> bounding;
            for (auto it = begin; it != end; ++it) {
                const auto t = static_cast<std::size_t>(*it);
                open = open || side_a_[t] == unset || side_b_[t] == unset;
                for (int32_t v : {side_a_[t], side_b_[t]})
                    if (v >= 0 && std::find(bounding.begin(), bounding.end(), v) == bounding.end())
                        bounding.push_back(v);
            }
            if (!open) continue;
            std::sort(bounding.begin(), bounding.end());
            bounding.erase(std::unique(bounding.begin(), bounding.end()), bounding.end());
            const int32_t container = containing_volume(static_cast<int32_t>(s), bounding);
            for (auto it = begin; it != end; ++it) {
                const auto t = static_cast<std::size_t>(*it);
                if (side_a_[t] == unset) side_a_[t] = container;
                if (side_b_[t] == unset) side_b_[t] = container;
            }
        }
    }

    // The same over the parts of a split mesh: which surfaces have an open
    // side and which volumes they bound, from every part's own triangles.
    void fill_from_containing_volumes_over_parts() {
        const std::size_t surfaces = st_.tags.size(), width = volumes_.size() + 1;
        std::vector<int64_t> seen(surfaces * width, 0);  // per surface: open, then each volume it bounds
        for (std::size_t s = 0; s < surfaces; ++s)
            for (int32_t i = st_.first[s]; i < st_.first[s + 1]; ++i) {
                const int32_t t = st_.triangles[static_cast<std::size_t>(i)];
                if (ghost(t)) continue;
                const auto u = static_cast<std::size_t>(t);
                if (side_a_[u] == unset || side_b_[u] == unset) seen[s * width] = 1;
                for (int32_t v : {side_a_[u], side_b_[u]})
                    if (v >= 0) seen[s * width + 1 + static_cast<std::size_t>(v)] = 1;
            }
        x_->reduce(seen.data(), seen.size(), side_exchange::op::max);
        for (std::size_t s = 0; s < surfaces; ++s) {
            if (seen[s * width] == 0) continue;
            std::vector<int32_t> bounding;
            for (std::size_t v = 0; v + 1 < width; ++v)
                if (seen[s * width + 1 + v] != 0) bounding.push_back(static_cast<int32_t>(v));
            const int32_t container = containing_volume(static_cast<int32_t>(s), bounding);
            for (int32_t i = st_.first[s]; i < st_.first[s + 1]; ++i) {
                const auto t = static_cast<std::size_t>(st_.triangles[static_cast<std::size_t>(i)]);
                if (side_a_[t] == unset) side_a_[t] = container;
                if (side_b_[t] == unset) side_b_[t] = container;
            }
        }
    }

    int32_t containing_volume(int32_t s, const std::vector<int32_t> &bounding) const {
        // The centroid of the surface's largest triangle: the point least
        // likely to sit on another surface's edge.
        int32_t best = -1;
        double best_area = -1;
        for (int32_t i = st_.first[static_cast<std::size_t>(s)];
             i < st_.first[static_cast<std::size_t>(s) + 1]; ++i) {
            const int32_t t = st_.triangles[static_cast<std::size_t>(i)];
            if (ghost(t)) continue;
            const vec3 n = cross(corner(t, 1) - corner(t, 0), corner(t, 2) - corner(t, 0));
            if (dot(n, n) > best_area) {
                best_area = dot(n, n);
                best = t;
            }
        }
        vec3 p{0, 0, 0};
        if (!x_) {
            p = (1.0 / 3) * (corner(best, 0) + corner(best, 1) + corner(best, 2));
        } else {
            // The largest over every part, the lowest-numbered of equals.
            double largest = best_area;
            x_->reduce(&largest, 1, side_exchange::op::max);
            int64_t which = best >= 0 && best_area == largest ? number(best) : INT64_MAX;
            x_->reduce(&which, 1, side_exchange::op::min);
            double at[3] = {0, 0, 0};
            if (best >= 0 && number(best) == which) {
                const vec3 c = (1.0 / 3) * (corner(best, 0) + corner(best, 1) + corner(best, 2));
                at[0] = c.x, at[1] = c.y, at[2] = c.z;
            }
            x_->reduce(at, 3, side_exchange::op::sum);
            p = {at[0], at[1], at[2]};
        }
        int32_t inner = outside;
        for (std::size_t v = 0; v < volumes_.size(); ++v) {
            const volume_info &vol = volumes_[v];
            if (vol.surfaces.empty() ||
                std::binary_search(bounding.begin(), bounding.end(), static_cast<int32_t>(v)))
                continue;
            box(vol);
            if (p.x < vol.low.x || p.y < vol.low.y || p.z < vol.low.z || p.x > vol.high.x ||
                p.y > vol.high.y || p.z > vol.high.z)
                continue;
            if (!inside(vol, p)) continue;
            if (inner == outside || vol.enclosed < volumes_[static_cast<std::size_t>(inner)].enclosed)
                inner = static_cast<int32_t>(v);
        }
        return inner;
    }

    // Whether p lies inside vol's closed boundary, by the even-odd rule.
    bool inside(const volume_info &vol, vec3 p) const {
        const vec3 size = vol.high - vol.low;
        return inside_by_parity(p, std::sqrt(dot(size, size)), [&](const auto &visit) {
            for (int32_t s : vol.surfaces)
                for (int32_t i = st_.first[static_cast<std::size_t>(s)];
                     i < st_.first[static_cast<std::size_t>(s) + 1]; ++i) {
                    const int32_t t = st_.triangles[static_cast<std::size_t>(i)];
                    if (!ghost(t)) visit(corner(t, 0), corner(t, 1), corner(t, 2));
                }
        }, [&](int64_t &crossings, bool &grazed) {
            if (!x_) return;
            int64_t counts[2] = {crossings, grazed ? 1 : 0};
            x_->reduce(counts, 2, side_exchange::op::sum);
            crossings = counts[0];
            grazed = counts[1] > 0;
        });
    }

    void write_records(prepared_mesh &out) const {
        // Face kind of each surface from its physical groups' names.
        std::map<std::pair<int32_t, int32_t>, std::string> names;
        for (const physical_group &g : m_.physical_groups) names[{g.dim, g.tag}] = g.name;
        std::vector<std::string> metal{"metal"};
        for (const std::string &n : opts_.metal_names) metal.push_back(lower(n));
        auto is_metal = [&](const std::string &key) {
            return std::find(metal.begin(), metal.end(), key) != metal.end();
        };
        std::vector<int32_t> kind(st_.tags.size(), FACE_INTERFACE);
        for (const surface_entity &se : m_.surfaces) {
            const int32_t s = st_.index(se.tag);
            for (int32_t g : se.physical_tags) {
                const std::string key = lower(names[{2, g}]);
                if (key == "metal_quiet") kind[static_cast<std::size_t>(s)] = FACE_METAL_QUIET;
                else if (is_metal(key) && kind[static_cast<std::size_t>(s)] != FACE_METAL_QUIET)
                    kind[static_cast<std::size_t>(s)] = FACE_METAL;
            }
        }
        for (const volume_info &vol : volumes_)
            if (vol.metal_filled)
                for (int32_t s : vol.surfaces)
                    if (kind[static_cast<std::size_t>(s)] != FACE_METAL_QUIET)
                        kind[static_cast<std::size_t>(s)] = FACE_METAL;
        for (const physical_group &g : m_.physical_groups) {
            const std::string key = lower(g.name);
            if (g.dim != 2 || key.empty() || key == "metal_quiet" || is_metal(key)) continue;
            if (std::find(out.unknown_names.begin(), out.unknown_names.end(), g.name) ==
                out.unknown_names.end())
                out.unknown_names.push_back(g.name);
        }

        auto active = [&](int32_t region) {
            const bool metal_inside =
                std::find(metal_regions_.begin(), metal_regions_.end(), region) != metal_regions_.end();
            const bool off = std::find(opts_.inactive_regions.begin(), opts_.inactive_regions.end(),
                                       region) != opts_.inactive_regions.end();
            return metal_inside || off ? 0 : 1;
        };
        // Region and flag of each side value: volume index v at v + 1,
        // the outside at 0.
        std::vector<int32_t> region(volumes_.size() + 1, 0), flag(volumes_.size() + 1, active(0));
        for (std::size_t v = 0; v < volumes_.size(); ++v) {
            region[v + 1] = volumes_[v].region;
            flag[v + 1] = active(volumes_[v].region);
        }
        auto slot = [](int32_t side) { return static_cast<std::size_t>(side < 0 ? 0 : side + 1); };
        out.triangles.resize(m_.triangle_surface.size());
        for (std::size_t t = 0; t < out.triangles.size(); ++t) {
            const std::size_t a = slot(side_a_[t]), b = slot(side_b_[t]);
            out.triangles[t] = {m_.triangle_surface[t],
                                region[a],
                                region[b],
                                kind[static_cast<std::size_t>(surface_of_[t])],
                                flag[a],
                                flag[b]};
        }
    }

    [[noreturn]] void fail_open(const volume_info &vol, int32_t h) const {
        std::string message = "the boundary of volume " + std::to_string(vol.tag) +
                              " is not closed: the mesh edge between nodes " +
                              std::to_string(m_.node_tags[static_cast<std::size_t>(ix_.rank_at(h, 0))]) +
                              " and " +
                              std::to_string(m_.node_tags[static_cast<std::size_t>(ix_.rank_at(h, 1))]) +
                              " has only one triangle of its surfaces (on surface " +
                              std::to_string(m_.triangle_surface[static_cast<std::size_t>(h / 3)]) + ")";
        std::vector<int32_t> empty;
        for (int32_t s : vol.surfaces)
            if (st_.size(s) == 0) empty.push_back(st_.tags[static_cast<std::size_t>(s)]);
        for (const volume_entity &v : m_.volumes)
            if (v.tag == vol.tag)
                for (int32_t tag : v.surfaces)
                    if (st_.index(tag) < 0) empty.push_back(tag);
        if (!empty.empty())
            message += "; surface" + std::string(empty.size() > 1 ? "s " : " ") + words::joined(empty) +
                       (empty.size() > 1 ? " have" : " has") +
                       " no triangles (Gmsh saves only the elements of physical groups: put "
                       "every surface in one)";
        throw model_error(message);
    }

    // Triangles numbered t and u, of surfaces st and su.
    [[noreturn]] static void fail_unorientable(const volume_info &vol, int64_t t, int64_t u, int32_t st,
                                               int32_t su) {
        throw model_error("the boundary of volume " + std::to_string(vol.tag) +
                          " cannot be oriented: triangles " + std::to_string(t) + " and " +
                          std::to_string(u) + " (surfaces " + std::to_string(st) + " and " +
                          std::to_string(su) +
                          ") disagree across their shared edge however they are turned");
    }

    [[noreturn]] void fail_overlap(int32_t first, int32_t second, int32_t t) const {
        throw model_error("volumes " + std::to_string(volumes_[static_cast<std::size_t>(first)].tag) +
                          " and " + std::to_string(volumes_[static_cast<std::size_t>(second)].tag) +
                          " lie on the same side of surface " +
                          std::to_string(m_.triangle_surface[static_cast<std::size_t>(t)]) +
                          ": they overlap (fragment the model so that they only touch)");
    }

    const model &m_;
    const mesh_index &ix_;
    const options &opts_;
    const progress &report_;
    side_exchange *x_;  // null for a whole mesh
    surface_table st_;
    std::vector<int32_t> surface_of_;  // T: dense surface index
    std::vector<volume_info> volumes_;
    std::vector<int32_t> metal_regions_;
    std::vector<int32_t> side_a_, side_b_;  // T: volume index, outside or unset
    std::vector<int32_t> in_volume_;        // per surface: the volume being oriented
    std::vector<int32_t> state_;            // per triangle, while a volume is oriented
};

}  // namespace

void work_out_sides(const model &m, const mesh_index &ix, const options &opts, const progress &report,
                    prepared_mesh &out, side_exchange *exchange) {
    side_finder(m, ix, opts, report, exchange).run(out);
}

}  // namespace kestrom::prep
