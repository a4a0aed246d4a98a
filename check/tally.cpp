#include "tally.hpp"

#include "kestrom/node_lookup.hpp"
#include "passes/slices.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>

namespace kestrom::check {

namespace {

// A sliver: quality 2 r_in / r_circ (1 for an equilateral triangle) below
// this, or a smallest angle below sliver_angle degrees.
constexpr double sliver_quality = 0.1;
constexpr double sliver_angle = 5.0;

double distance(const double *p, const double *q) {
    const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The distinct values met at one edge, few as a rule: kept inline, with a
// vector for the junctions of many triangles.
class small_set {
public:
    void clear() {
        size_ = 0;
        spill_.clear();
    }
    void add(int32_t v) {
        for (int i = 0; i < size_; ++i)
            if (inline_[i] == v) return;
        if (std::find(spill_.begin(), spill_.end(), v) != spill_.end()) return;
        if (size_ < inline_size) inline_[size_++] = v;
        else spill_.push_back(v);
    }
    template <class Visit>
    void each(Visit &&visit) const {
        for (int i = 0; i < size_; ++i) visit(inline_[i]);
        for (int32_t v : spill_) visit(v);
    }

private:
    static constexpr int inline_size = 8;
    int32_t inline_[inline_size];
    int size_ = 0;
    std::vector<int32_t> spill_;
};

}  // namespace

double wavelength_in(const material &m, double frequency_hz) {
    // The square roots apart, so that |ε| |μ| cannot overflow on its own.
    return light_speed / frequency_hz / (std::sqrt(std::abs(m.eps)) * std::sqrt(std::abs(m.mu)));
}

namespace {

// Regions, by number in ascending order for the lookups, each with its
// material and wavelength.
std::vector<region_stat> region_table(const mesh_arrays &mesh, const settings &s) {
    const double f = s.frequency_hz;
    std::vector<region_stat> regions;
    for (const region_entry &r : mesh.regions) {
        region_stat st;
        st.entry = r;
        if (auto it = s.materials.find(r.region); it != s.materials.end()) {
            st.m = it->second;
            st.given = true;
        }
        if (!r.metal_filled) st.wavelength = wavelength_in(st.m, f);
        regions.push_back(st);
    }
    std::sort(regions.begin(), regions.end(),
              [](const region_stat &a, const region_stat &b) { return a.entry.region < b.entry.region; });
    return regions;
}

// Surfaces: those with triangles, in ascending tag order, with their names.
std::vector<surface_stat> surface_list(const mesh_arrays &mesh) {
    std::unordered_map<int32_t, std::string> names;
    for (const surface_entry &e : mesh.surfaces) names[e.surface] = e.name;
    std::vector<surface_stat> surfaces;
    {
        std::vector<int32_t> tags;
        for (int64_t t = 0; t < mesh.triangle_count; ++t)
            if (tags.empty() || tags.back() != mesh.triangles[t].surface_tag)
                tags.push_back(mesh.triangles[t].surface_tag);
        std::sort(tags.begin(), tags.end());
        tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
        for (int32_t tag : tags) {
            surface_stat st;
            st.tag = tag;
            if (auto it = names.find(tag); it != names.end()) st.name = it->second;
            surfaces.push_back(st);
        }
    }

    return surfaces;
}

// What the edge pass needs of each triangle.
struct triangle_facts {
    std::vector<double> wavelength;               // the shortest of its active sides' regions
    std::vector<int32_t> surface;                 // index into the surface list
    std::vector<std::array<int32_t, 2>> regions;  // region indices of active sides, else -1
};

// Triangles: their regions' wavelength, their longest side, their shape,
// into out's regions' and surfaces' figures, triangle ratios and slivers.
// Slices of triangles, then of edges, go to threads, each with tallies of
// its own that are added up in slice order, so that every "first" and
// every tie is that of one pass in order.
triangle_facts triangle_pass(const mesh_arrays &mesh, const settings &s, const node_lookup &node,
                             tally &out) {
    const double unit = s.unit_m;
    const std::vector<region_stat> &regions = out.regions;
    std::vector<surface_stat> &surfaces = out.surfaces;
    auto region_index = [&](int32_t region, int64_t t) {
        const auto it = std::lower_bound(regions.begin(), regions.end(), region,
                                         [](const region_stat &r, int32_t v) { return r.entry.region < v; });
        if (it == regions.end() || it->entry.region != region)
            throw input_error("triangle " + std::to_string(t + 1) + " names region " +
                              std::to_string(region) + ", which the region table lacks");
        return static_cast<int32_t>(it - regions.begin());
    };

    const auto T = static_cast<std::size_t>(mesh.triangle_count);
    triangle_facts facts;
    std::vector<double> &triangle_wavelength = facts.wavelength;
    std::vector<int32_t> &triangle_surface = facts.surface;
    std::vector<std::array<int32_t, 2>> &triangle_regions = facts.regions;
    triangle_wavelength.resize(T);
    triangle_surface.resize(T);
    triangle_regions.resize(T);
    out.triangle_ratio.assign(T, 0.0f);
    const double cos_limit = std::cos(sliver_angle * M_PI / 180);
    struct triangle_tally {
        std::vector<surface_stat> surfaces;
        std::vector<int64_t> first_triangle;  // per surface, T when none
        std::vector<int32_t> slivers;
    };
    const int64_t triangle_slices = core::slice_count(mesh.triangle_count);
    std::vector<triangle_tally> triangle_tallies(static_cast<std::size_t>(triangle_slices));
    core::run_slices(triangle_slices, [&](int64_t slice) {
        triangle_tally &tally = triangle_tallies[static_cast<std::size_t>(slice)];
        tally.surfaces = surfaces;
        tally.first_triangle.assign(surfaces.size(), mesh.triangle_count);
        int32_t surface_at = 0;
        bool cached = false;
        int32_t last_a = 0, last_b = 0, last_index_a = 0, last_index_b = 0;
        for (auto t = static_cast<std::size_t>(mesh.triangle_count * slice / triangle_slices),
                  end = static_cast<std::size_t>(mesh.triangle_count * (slice + 1) / triangle_slices);
             t < end; ++t) {
            const mesh_triangle &tri = mesh.triangles[t];
            // Triangles come grouped by surface: the last surface is the likely one.
            if (surfaces[static_cast<std::size_t>(surface_at)].tag != tri.surface_tag)
                surface_at = static_cast<int32_t>(
                    std::lower_bound(surfaces.begin(), surfaces.end(), tri.surface_tag,
                                     [](const surface_stat &x, int32_t v) { return x.tag < v; }) -
                    surfaces.begin());
            triangle_surface[t] = surface_at;
            surface_stat &surface = tally.surfaces[static_cast<std::size_t>(surface_at)];
            if (surface.triangles++ == 0) {
                tally.first_triangle[static_cast<std::size_t>(surface_at)] = static_cast<int64_t>(t);
                surface.region_a = tri.region_a;
                surface.region_b = tri.region_b;
            }
            // The sides whose regions take basis functions: a side flag of 0
            // (an inactive region, or one filled with metal) takes none.
            double wavelength = infinite;
            int32_t shortest_region = -1;
            // Neighbouring triangles have the same regions, as a rule.
            if (!cached || tri.region_a != last_a)
                last_index_a = region_index(last_a = tri.region_a, static_cast<int64_t>(t));
            if (!cached || tri.region_b != last_b)
                last_index_b = region_index(last_b = tri.region_b, static_cast<int64_t>(t));
            cached = true;
            const int32_t ra = last_index_a, rb = last_index_b;
            triangle_regions[t] = {tri.active_a ? ra : -1, tri.active_b ? rb : -1};
            for (int32_t r : triangle_regions[t]) {
                if (r >= 0 && regions[static_cast<std::size_t>(r)].wavelength < wavelength) {
                    wavelength = regions[static_cast<std::size_t>(r)].wavelength;
                    shortest_region = regions[static_cast<std::size_t>(r)].entry.region;
                }
            }
            triangle_wavelength[t] = wavelength;
            if (wavelength < surface.wavelength) {
                surface.wavelength = wavelength;
                surface.wavelength_region = shortest_region;
            }

            const int64_t *tags = mesh.triangle_nodes + 3 * t;
            const double *p0 = node(tags[0]), *p1 = node(tags[1]), *p2 = node(tags[2]);
            double a = distance(p1, p2), b = distance(p2, p0), c = distance(p0, p1);
            if (std::isfinite(wavelength))
                out.triangle_ratio[t] = static_cast<float>(std::max({a, b, c}) * unit / (wavelength / 10));
            // 2 r_in / r_circ = 8 A² / (s a b c), with Heron's 16 A².
            const double quality = (b + c - a) * (c + a - b) * (a + b - c) / (a * b * c);
            if (a > b) std::swap(a, b);
            if (a > c) std::swap(a, c);  // a is now the shortest side, opposite the smallest angle
            const double cos_smallest = (b * b + c * c - a * a) / (2 * b * c);
            if (!(quality >= sliver_quality) || !(cos_smallest <= cos_limit)) {
                const auto number = static_cast<int32_t>(t + 1);
                tally.slivers.push_back(number);
                if (surface.slivers++ < static_cast<int64_t>(slivers_named))
                    surface.first_slivers.push_back(number);
            }
        }
    });
    {
        std::vector<int64_t> first(surfaces.size(), mesh.triangle_count);
        for (const triangle_tally &tally : triangle_tallies) {
            out.slivers.insert(out.slivers.end(), tally.slivers.begin(), tally.slivers.end());
            for (std::size_t i = 0; i < surfaces.size(); ++i) {
                surface_stat &st = surfaces[i];
                const surface_stat &part = tally.surfaces[i];
                if (tally.first_triangle[i] < first[i]) {
                    first[i] = tally.first_triangle[i];
                    st.region_a = part.region_a;
                    st.region_b = part.region_b;
                }
                st.triangles += part.triangles;
                if (part.wavelength < st.wavelength) {
                    st.wavelength = part.wavelength;
                    st.wavelength_region = part.wavelength_region;
                }
                for (int32_t t : part.first_slivers)
                    if (st.first_slivers.size() < slivers_named) st.first_slivers.push_back(t);
                st.slivers += part.slivers;
            }
        }
    }
    return facts;
}

// Edges: against the shortest wavelength among the regions that take basis
// functions on their triangles' sides, into out's figures.
void edge_pass(const mesh_arrays &mesh, const settings &s, const node_lookup &node,
               const triangle_facts &facts, tally &out) {
    const double unit = s.unit_m;
    const std::vector<double> &triangle_wavelength = facts.wavelength;
    const std::vector<int32_t> &triangle_surface = facts.surface;
    const std::vector<std::array<int32_t, 2>> &triangle_regions = facts.regions;
    const int64_t edge_slices = core::slice_count(mesh.edge_count);
    std::vector<tally> edge_tallies(static_cast<std::size_t>(edge_slices));
    core::run_slices(edge_slices, [&](int64_t slice) {
        tally &sum = edge_tallies[static_cast<std::size_t>(slice)];
        sum.regions = out.regions;
        sum.surfaces = out.surfaces;
        sum.shortest = infinite;
        small_set edge_regions, edge_surfaces;
        for (int64_t e = mesh.edge_count * slice / edge_slices,
                     end = mesh.edge_count * (slice + 1) / edge_slices;
             e < end; ++e) {
            const int32_t *row = mesh.edges + e * mesh.edge_columns;
            const int32_t n = row[EDGE_TRI_COUNT];
            if (n < 0 || n > (mesh.edge_columns - EDGE_FIRST_TRIANGLE) / 2)
                throw input_error("edge " + std::to_string(e + 1) + " has " + std::to_string(n) +
                                  " triangles, more than its row holds");
            const double length = distance(node(row[EDGE_NODE_1]), node(row[EDGE_NODE_2])) * unit;
            double wavelength = infinite;
            edge_regions.clear();
            edge_surfaces.clear();
            for (int32_t k = 0; k < n; ++k) {
                const int32_t t = row[EDGE_FIRST_TRIANGLE + 2 * k];
                if (t < 1 || t > mesh.triangle_count)
                    throw input_error("edge " + std::to_string(e + 1) + " names triangle " +
                                      std::to_string(t) + ", which the mesh lacks");
                const auto i = static_cast<std::size_t>(t - 1);
                wavelength = std::min(wavelength, triangle_wavelength[i]);
                for (int32_t r : triangle_regions[i])
                    if (r >= 0) edge_regions.add(r);
                edge_surfaces.add(triangle_surface[i]);
            }
            edge_regions.each([&](int32_t r) {
                region_stat &st = sum.regions[static_cast<std::size_t>(r)];
                ++st.edges;
                st.over_tenth += length > st.wavelength / 10;
                if (length > st.longest) {
                    st.longest = length;
                    st.longest_edge = e + 1;
                }
            });
            edge_surfaces.each([&](int32_t i) {
                surface_stat &st = sum.surfaces[static_cast<std::size_t>(i)];
                ++st.edges;
                st.over_tenth += length > st.wavelength / 10;
                st.over_fifth += length > st.wavelength / 5;
                st.longest = std::max(st.longest, length);
            });
            if (!std::isfinite(wavelength)) continue;  // no basis function can lie on it
            ++sum.measured;
            sum.over_tenth += length > wavelength / 10;
            sum.over_fifth += length > wavelength / 5;
            sum.under_thousandth += length < wavelength / 1000;
            if (length / wavelength > sum.longest_wavelengths) {
                sum.longest_wavelengths = length / wavelength;
                sum.longest = length;
                sum.longest_edge = e + 1;
            }
            if (length < sum.shortest) {
                sum.shortest = length;
                sum.shortest_wavelengths = length / wavelength;
                sum.shortest_edge = e + 1;
            }
        }
    });
    double shortest = infinite;
    for (const tally &sum : edge_tallies) {
        out.measured += sum.measured;
        out.over_tenth += sum.over_tenth;
        out.over_fifth += sum.over_fifth;
        out.under_thousandth += sum.under_thousandth;
        if (sum.longest_wavelengths > out.longest_wavelengths) {
            out.longest_wavelengths = sum.longest_wavelengths;
            out.longest = sum.longest;
            out.longest_edge = sum.longest_edge;
        }
        if (sum.shortest < shortest) {
            shortest = sum.shortest;
            out.shortest_wavelengths = sum.shortest_wavelengths;
            out.shortest_edge = sum.shortest_edge;
        }
        for (std::size_t r = 0; r < out.regions.size(); ++r) {
            region_stat &st = out.regions[r];
            const region_stat &part = sum.regions[r];
            st.edges += part.edges;
            st.over_tenth += part.over_tenth;
            if (part.longest > st.longest) {
                st.longest = part.longest;
                st.longest_edge = part.longest_edge;
            }
        }
        for (std::size_t i = 0; i < out.surfaces.size(); ++i) {
            surface_stat &st = out.surfaces[i];
            const surface_stat &part = sum.surfaces[i];
            st.edges += part.edges;
            st.over_tenth += part.over_tenth;
            st.over_fifth += part.over_fifth;
            st.longest = std::max(st.longest, part.longest);
        }
    }
    out.shortest = std::isfinite(shortest) ? shortest : 0;
}

}  // namespace

tally tally_mesh(const mesh_arrays &mesh, const settings &s) {
    tally out;
    out.regions = region_table(mesh, s);
    out.surfaces = surface_list(mesh);
    const node_lookup node(mesh.node_tags, mesh.node_count, mesh.node_coordinates);
    const triangle_facts facts = triangle_pass(mesh, s, node, out);
    edge_pass(mesh, s, node, facts, out);
    return out;
}

}  // namespace kestrom::check
