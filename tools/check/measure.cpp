/*
 * Measures a triangle mesh against the wavelength in each region at one frequency and judges
 * whether it is fine enough. measure first calls validate, which refuses unusable settings, then
 * works out the region wavelengths, passes over the triangles and only then over the edges, since
 * an edge takes its wavelength from its triangles. Both passes count in per-slice tallies that are
 * merged in slice order. The resulting measurement holds the verdict, its reasons, notes, a text
 * table and partial JSON; report completes that JSON with the number of unknowns, and verdict_line
 * condenses it to one line.
 */
#include "kestrom/check.hpp"

#include "words.hpp"

#include "../prep/slices.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <limits>
#include <unordered_map>

namespace kestrom::check {

namespace {

constexpr double light_speed = 299792458.0;  // m/s
// Stands for "no wavelength". A test such as length > infinite / 10 is then false, so nothing
// counts as too long; length < infinite / 1000 would be true, which is why measure skips such
// edges before it looks for short ones.
constexpr double infinite = std::numeric_limits<double>::infinity();
// A sliver: quality 2 r_in / r_circ (1 for an equilateral triangle) below
// this, or a smallest angle below sliver_angle degrees.
constexpr double sliver_quality = 0.1;
// The reasons built in measure spell out the limits 0.1, 5° and 5% as text, so a change to these
// constants has to be made there as well.
constexpr double sliver_angle = 5.0;
// The verdict: no edge over λ/5, at most this share over λ/10.
constexpr double share_over_tenth = 0.05;
constexpr std::size_t slivers_listed = 100;  // in check.json
// Applied per surface. Each triangle slice keeps up to this many, because the first five of a
// surface may all fall in one slice, and the merge cuts the list back to five.
constexpr std::size_t slivers_named = 5;     // in a reason
constexpr std::size_t surfaces_named = 10;   // reasons of one kind

// Node coordinates by tag, straight from an index where the tags are dense.
class node_lookup {
public:
    // Needs node_tags in ascending order: the last tag is taken as the largest to size the table,
    // and the fallback is a binary search. The object keeps a reference to the mesh, which must
    // outlive it.
    explicit node_lookup(const mesh_arrays &m) : m_(m) {
        const int64_t last = m.node_count ? m.node_tags[m.node_count - 1] : 0;
        // The table is built only while it stays in proportion to the mesh: with 1000 nodes, a
        // last tag up to 5024 gets one, a larger one leaves dense_ empty and so selects the binary
        // search.
        if (last >= 0 && last <= 4 * m.node_count + 1024) {
            dense_.assign(static_cast<std::size_t>(last) + 1, -1);
            for (int64_t i = 0; i < m.node_count; ++i)
                if (m.node_tags[i] >= 0) dense_[static_cast<std::size_t>(m.node_tags[i])] = i;
        }
    }
    // Returns a pointer to the node's three coordinates inside the mesh's own array, in model
    // units. It changes nothing in the object, so the slices can share one lookup.
    const double *operator()(int64_t tag) const {
        int64_t i = -1;
        if (!dense_.empty()) {
            if (tag >= 0 && tag < static_cast<int64_t>(dense_.size())) i = dense_[static_cast<std::size_t>(tag)];
        } else {
            const int64_t *end = m_.node_tags + m_.node_count;
            const int64_t *at = std::lower_bound(m_.node_tags, end, tag);
            if (at != end && *at == tag) i = at - m_.node_tags;
        }
        // Reached for a tag outside the table, for a gap in it (still -1) and for a failed search
        // alike, so the caller never gets a null pointer.
        if (i < 0) throw std::runtime_error("node " + std::to_string(tag) + " has no coordinates");
        return m_.node_coordinates + 3 * i;
    }

private:
    const mesh_arrays &m_;
    std::vector<int64_t> dense_;
};

double distance(const double *p, const double *q) {
    const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The entry, material and wavelength are settled before the edge pass; the remaining fields are
// its tallies. They must still be zero when the slices copy the struct, or the merge would add the
// starting values once per slice. Edge numbers count from 1, and 0 means none.
struct region_stat {
    region_entry entry;
    material m;
    bool given = false;
    double wavelength = infinite;  // metres; infinite when metal-filled
    int64_t edges = 0, over_tenth = 0;
    double longest = 0;
    int64_t longest_edge = 0;
};

// Filled in two stages: the triangle pass settles the regions, the wavelength, the triangle count
// and the slivers, then the edge pass compares lengths with that wavelength. wavelength_region
// stays -1 for as long as the wavelength is infinite.
struct surface_stat {
    int32_t tag;
    std::string name;
    int32_t region_a = 0, region_b = 0;  // of its first triangle
    double wavelength = infinite;        // the shortest of its sides' regions that take basis functions
    int32_t wavelength_region = -1;
    int64_t triangles = 0, edges = 0, over_tenth = 0, over_fifth = 0, slivers = 0;
    double longest = 0;
    std::vector<int32_t> first_slivers;
};

// The distinct values met at one edge, few as a rule: kept inline, with a
// vector for the junctions of many triangles.
class small_set {
public:
    // Resetting the size is enough, as entries past size_ are not read. Clearing the vector keeps
    // its capacity, so one set can serve a whole slice of edges without allocating for each.
    void clear() {
        size_ = 0;
        spill_.clear();
    }
    // Both stores are searched before anything is added, so a value is visited once however many
    // triangles bring it. The ninth distinct value is the first to go to the vector.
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

// Written as an array of two numbers, real part first.
nlohmann::ordered_json complex_json(std::complex<double> z) { return {z.real(), z.imag()}; }

// JSON has no infinity, so a missing wavelength becomes null, which is what a default-constructed
// json value is.
nlohmann::ordered_json length_or_null(double metres) {
    return std::isfinite(metres) ? nlohmann::ordered_json(metres) : nlohmann::ordered_json();
}

// μ is mentioned only when it differs from exactly 1.
std::string material_words(const material &m) {
    std::string words = "ε = " + complex_words(m.eps);
    if (m.mu != std::complex<double>(1, 0)) words += ", μ = " + complex_words(m.mu);
    return words;
}

// Gives, for example, "surface 7 (`lid`, region 1 | region 2)", or "surface 7 (region 1 | region
// 2)" when the surface has no name.
std::string surface_words(const surface_stat &s) {
    return "surface " + std::to_string(s.tag) + " (" + (s.name.empty() ? "" : "`" + s.name + "`, ") +
           "region " + std::to_string(s.region_a) + " | region " + std::to_string(s.region_b) + ")";
}

// The total may exceed the numbers passed in: five numbers with a total of 12 end in ", ...", five
// with a total of 5 do not.
std::string list_words(const std::vector<int32_t> &numbers, int64_t total) {
    std::string words;
    for (std::size_t i = 0; i < numbers.size(); ++i) words += (i ? ", " : "") + std::to_string(numbers[i]);
    if (total > static_cast<int64_t>(numbers.size())) words += ", ...";
    return words;
}

// The element size to ask Gmsh for, in model units, two significant digits
// rounded down: 0.8 of the limit, as Gmsh's edges come out longer than the
// size asked (on a sphere meshed at λ/10, 10 % of its edges were over it;
// at 0.8 λ/10, 0.1 %).
std::string mesh_size_words(double limit_m, double unit_m) {
    // For a limit of 0.02998 m in a model drawn in millimetres this is 0.8 * 0.02998 / 0.001 =
    // 23.98. The step is then 10^(1 - 1) = 1 and the text "23". Rounding to nearest would give 24,
    // above the size aimed at.
    const double size = 0.8 * limit_m / unit_m;
    const double step = std::pow(10.0, std::floor(std::log10(size)) - 1);
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", std::floor(size / step) * step);
    return text;
}

}  // namespace

// Throws input_error on the first setting that cannot be used and returns nothing otherwise.
// measure relies on it for a positive, finite frequency and unit, by which it later divides or
// scales.
void validate(const mesh_arrays &mesh, const settings &s) {
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too; isfinite then catches infinity.
    if (!(s.frequency_hz > 0) || !std::isfinite(s.frequency_hz))
        throw input_error("the frequency must be above 0 Hz, not " + number_words(s.frequency_hz));
    if (!(s.unit_m > 0) || !std::isfinite(s.unit_m))
        throw input_error("the unit must be a length above 0 metres, not " + number_words(s.unit_m));
    for (const auto &[region, m] : s.materials) {
        const bool known = std::any_of(mesh.regions.begin(), mesh.regions.end(),
                                       [&](const region_entry &r) { return r.region == region; });
        // A material for a region the model lacks is an error instead of being ignored, since the
        // region it was meant for would otherwise be measured as vacuum. The message lists the
        // regions there are.
        if (!known) {
            std::string regions;
            for (const region_entry &r : mesh.regions)
                regions += (regions.empty() ? "" : ", ") + std::to_string(r.region);
            throw input_error("a material is given for region " + std::to_string(region) +
                              ", which is not in the model (its regions: " + regions + ")");
        }
        const bool metal = std::any_of(mesh.regions.begin(), mesh.regions.end(), [&](const region_entry &r) {
            return r.region == region && r.metal_filled;
        });
        if (metal)
            throw input_error("a material is given for region " + std::to_string(region) +
                              ", which is filled with metal and takes none");
        // With ε μ real and zero or negative, as for ε = -2 and μ = 1, the square root has no real
        // part and the wavelength formula in measure would divide by zero. A product with an
        // imaginary part passes, whatever the sign of its real part.
        const std::complex<double> product = m.eps * m.mu;
        if (product.imag() == 0 && product.real() <= 0)
            throw input_error("region " + std::to_string(region) + ": " + material_words(m) +
                              " gives ε μ = " + number_words(product.real()) +
                              ", no propagating wave, so no wavelength to measure the mesh against");
    }
}

// Leaves the mesh unchanged and returns the findings; bad settings or a mesh that contradicts
// itself end in an exception, while a mesh that is merely too coarse is reported through fit and
// reasons.
measurement measure(const mesh_arrays &mesh, const settings &s) {
    validate(mesh, s);
    measurement out;
    const double f = s.frequency_hz, unit = s.unit_m;

    // Regions, by number in ascending order for the lookups.
    std::vector<region_stat> regions;
    for (const region_entry &r : mesh.regions) {
        region_stat st;
        st.entry = r;
        // A region without an entry keeps the default material, and given stays false so that the
        // notes and the table can say that vacuum was assumed.
        if (auto it = s.materials.find(r.region); it != s.materials.end()) {
            st.m = it->second;
            st.given = true;
        }
        // The wavelength is c / (f * Re √(ε μ)): at 1 GHz about 0.2998 m for ε μ = 1 and half
        // that, 0.1499 m, for ε μ = 4. Metal-filled regions keep infinity.
        if (!r.metal_filled) st.wavelength = light_speed / (f * std::sqrt(st.m.eps * st.m.mu).real());
        regions.push_back(st);
    }
    std::sort(regions.begin(), regions.end(),
              [](const region_stat &a, const region_stat &b) { return a.entry.region < b.entry.region; });
    // Turns a region number into its position in the sorted vector, so it may only be called after
    // the sort and while the vector keeps its order. The triangle index t serves the error message
    // alone, where it is shown counting from 1.
    auto region_index = [&](int32_t region, int64_t t) {
        const auto it = std::lower_bound(regions.begin(), regions.end(), region,
                                         [](const region_stat &r, int32_t v) { return r.entry.region < v; });
        if (it == regions.end() || it->entry.region != region)
            throw input_error("triangle " + std::to_string(t + 1) + " names region " +
                              std::to_string(region) + ", which the region table lacks");
        return static_cast<int32_t>(it - regions.begin());
    };

    // Surfaces: those with triangles, in ascending tag order.
    std::unordered_map<int32_t, std::string> names;
    // If the table names a surface twice, the later name wins.
    for (const surface_entry &e : mesh.surfaces) names[e.surface] = e.name;
    std::vector<surface_stat> surfaces;
    {
        std::vector<int32_t> tags;
        // Skipping repeats of the previous tag keeps the list short for triangles grouped by
        // surface. The sort and unique that follow remove the repeats that remain, so the grouping
        // affects speed and not the result.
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

    // Triangles: their regions' wavelength, their longest side, their
    // shape. Slices of triangles, then of edges, go to threads, each with
    // tallies of its own that are added up in slice order, so that every
    // "first" and every tie is that of one pass in order.
    const node_lookup node(mesh);
    // The vectors below have one element per triangle. The first three carry results into the edge
    // pass, which finds a triangle's wavelength, surface and regions there without looking them up
    // again.
    const auto T = static_cast<std::size_t>(mesh.triangle_count);
    std::vector<double> triangle_wavelength(T);
    std::vector<int32_t> triangle_surface(T);
    std::vector<std::array<int32_t, 2>> triangle_regions(T);  // region indices of active sides, else -1
    // The longest side over λ/10: 1 means exactly λ/10 and 2 means λ/5. It stays 0 for a triangle
    // without a finite wavelength.
    out.triangle_ratio.assign(T, 0.0f);
    // Comparing cosines avoids an acos per triangle. The cosine falls as the angle grows, so an
    // angle below 5° shows as a cosine above this limit, about 0.9962.
    const double cos_limit = std::cos(sliver_angle * M_PI / 180);
    struct triangle_tally {
        std::vector<surface_stat> surfaces;
        std::vector<int64_t> first_triangle;  // per surface, T when none
        std::vector<int32_t> slivers;
    };
    const int64_t triangle_slices = prep::slice_count(mesh.triangle_count);
    std::vector<triangle_tally> triangle_tallies(static_cast<std::size_t>(triangle_slices));
    // A slice writes to its own tally and to the per-triangle elements in its range; regions,
    // surfaces and the mesh are only read here. Writing to a shared surface_stat instead would be
    // a data race.
    prep::run_slices(triangle_slices, [&](int64_t slice) {
        triangle_tally &tally = triangle_tallies[static_cast<std::size_t>(slice)];
        // The copy brings the tags and names with counters still at zero and wavelengths still
        // infinite, so positions in the tally match those in the shared vector.
        tally.surfaces = surfaces;
        tally.first_triangle.assign(surfaces.size(), mesh.triangle_count);
        int32_t surface_at = 0;
        // Needed because last_a and last_b start at 0, which could be a real region number;
        // without the flag the first triangle might use an index that was never looked up.
        bool cached = false;
        int32_t last_a = 0, last_b = 0, last_index_a = 0, last_index_b = 0;
        // One slice's end is computed as the next one's start, so the slices neither overlap nor
        // leave gaps: 10 triangles in 3 slices give 0 to 3, 3 to 6 and 6 to 10, the end excluded.
        for (auto t = static_cast<std::size_t>(mesh.triangle_count * slice / triangle_slices),
                  end = static_cast<std::size_t>(mesh.triangle_count * (slice + 1) / triangle_slices);
             t < end; ++t) {
            // The search cannot miss: the surfaces were built from these same triangles' tags and
            // sorted by tag.
            const mesh_triangle &tri = mesh.triangles[t];
            // Triangles come grouped by surface: the last surface is the likely one.
            if (surfaces[static_cast<std::size_t>(surface_at)].tag != tri.surface_tag)
                surface_at = static_cast<int32_t>(
                    std::lower_bound(surfaces.begin(), surfaces.end(), tri.surface_tag,
                                     [](const surface_stat &x, int32_t v) { return x.tag < v; }) -
                    surfaces.begin());
            triangle_surface[t] = surface_at;
            surface_stat &surface = tally.surfaces[static_cast<std::size_t>(surface_at)];
            // Remembers the regions of the surface's first triangle in this slice along with its
            // index, by which the merge finds the first one overall.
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
            // Both regions have been looked up by now, active or not, so a region missing from the
            // table is an error even on a side that takes no basis functions.
            triangle_regions[t] = {tri.active_a ? ra : -1, tri.active_b ? rb : -1};
            for (int32_t r : triangle_regions[t]) {
                // A metal-filled region is never picked, as infinity is not below infinity. With
                // equal wavelengths the first side stays, because the comparison is strict.
                if (r >= 0 && regions[static_cast<std::size_t>(r)].wavelength < wavelength) {
                    wavelength = regions[static_cast<std::size_t>(r)].wavelength;
                    shortest_region = regions[static_cast<std::size_t>(r)].entry.region;
                }
            }
            triangle_wavelength[t] = wavelength;
            // A surface may border several regions; the shortest wavelength on it is kept together
            // with the region it belongs to, which the reasons later name.
            if (wavelength < surface.wavelength) {
                surface.wavelength = wavelength;
                surface.wavelength_region = shortest_region;
            }

            const int64_t *tags = mesh.triangle_nodes + 3 * t;
            const double *p0 = node(tags[0]), *p1 = node(tags[1]), *p2 = node(tags[2]);
            double a = distance(p1, p2), b = distance(p2, p0), c = distance(p0, p1);
            // Sides are in model units, so they are scaled to metres first: with λ = 0.3 m, a 45
            // mm side in a millimetre model gives 45 * 0.001 / 0.03 = 1.5.
            if (std::isfinite(wavelength))
                out.triangle_ratio[t] = static_cast<float>(std::max({a, b, c}) * unit / (wavelength / 10));
            // 2 r_in / r_circ = 8 A² / (s a b c), with Heron's 16 A².
            const double quality = (b + c - a) * (c + a - b) * (a + b - c) / (a * b * c);
            // The two swaps bring only the shortest side to a; the order of b and c does not
            // matter to the cosine rule. Sides 5, 4, 3 become a = 3, b = 5, c = 4, and the cosine
            // is (25 + 16 - 9) / 40 = 0.8. The quality above is symmetric in the sides and comes
            // to 48 / 60 = 0.8.
            if (a > b) std::swap(a, b);
            if (a > c) std::swap(a, c);  // a is now the shortest side, opposite the smallest angle
            const double cos_smallest = (b * b + c * c - a * a) / (2 * b * c);
            // The negated tests matter for collapsed triangles: a side of length 0 makes the
            // quality 0 / 0, and NaN fails every comparison, so the triangle still counts as a
            // sliver.
            if (!(quality >= sliver_quality) || !(cos_smallest <= cos_limit)) {
                const auto number = static_cast<int32_t>(t + 1);
                tally.slivers.push_back(number);
                if (surface.slivers++ < static_cast<int64_t>(slivers_named)) surface.first_slivers.push_back(number);
            }
        }
    });
    {
        // Merges the slices in ascending order, which keeps out.slivers ascending and lets strict
        // comparisons settle ties in favour of the earliest triangle.
        std::vector<int64_t> first(surfaces.size(), mesh.triangle_count);
        for (const triangle_tally &tally : triangle_tallies) {
            out.slivers.insert(out.slivers.end(), tally.slivers.begin(), tally.slivers.end());
            for (std::size_t i = 0; i < surfaces.size(); ++i) {
                surface_stat &st = surfaces[i];
                const surface_stat &part = tally.surfaces[i];
                // A slice without triangles on this surface holds the triangle count here, which
                // is never smaller, so its unset regions of 0 do not overwrite real ones.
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

    // Edges: against the shortest wavelength among the regions that take
    // basis functions on their triangles' sides.
    struct edge_tally {
        std::vector<region_stat> regions;
        std::vector<surface_stat> surfaces;
        int64_t measured = 0, over_tenth = 0, over_fifth = 0, under_thousandth = 0;
        double shortest = infinite, shortest_wavelengths = 0, longest = 0, longest_wavelengths = 0;
        int64_t shortest_edge = 0, longest_edge = 0;
    };
    const int64_t edge_slices = prep::slice_count(mesh.edge_count);
    std::vector<edge_tally> edge_tallies(static_cast<std::size_t>(edge_slices));
    prep::run_slices(edge_slices, [&](int64_t slice) {
        edge_tally &tally = edge_tallies[static_cast<std::size_t>(slice)];
        // Copied after the triangle merge, because the comparisons below need the finished surface
        // wavelengths. The copies also carry triangle and sliver counts, which the edge merge must
        // leave alone or they would be added again.
        tally.regions = regions;
        tally.surfaces = surfaces;
        small_set edge_regions, edge_surfaces;
        for (int64_t e = mesh.edge_count * slice / edge_slices, end = mesh.edge_count * (slice + 1) / edge_slices;
             e < end; ++e) {
            const int32_t *row = mesh.edges + e * mesh.edge_columns;
            const int32_t n = row[EDGE_TRI_COUNT];
            // Each triangle takes two columns of the row, hence the division by 2. Without this
            // check a wrong count would make the loop below read into the next edge's row.
            if (n < 0 || n > (mesh.edge_columns - EDGE_FIRST_TRIANGLE) / 2)
                throw input_error("edge " + std::to_string(e + 1) + " has " + std::to_string(n) +
                                  " triangles, more than its row holds");
            const double length = distance(node(row[EDGE_NODE_1]), node(row[EDGE_NODE_2])) * unit;
            double wavelength = infinite;
            edge_regions.clear();
            edge_surfaces.clear();
            for (int32_t k = 0; k < n; ++k) {
                const int32_t t = row[EDGE_FIRST_TRIANGLE + 2 * k];
                // Triangle numbers in an edge row count from 1; the check comes before the number
                // is turned into an index into the per-triangle vectors.
                if (t < 1 || t > mesh.triangle_count)
                    throw input_error("edge " + std::to_string(e + 1) + " names triangle " + std::to_string(t) +
                                      ", which the mesh lacks");
                const auto i = static_cast<std::size_t>(t - 1);
                // The strictest triangle decides: an edge between one at λ = 0.3 m and one at λ =
                // 0.15 m is held to 0.15 m.
                wavelength = std::min(wavelength, triangle_wavelength[i]);
                for (int32_t r : triangle_regions[i])
                    if (r >= 0) edge_regions.add(r);
                edge_surfaces.add(triangle_surface[i]);
            }
            // Each region is visited once per edge, however many of its triangles meet there. An
            // edge between two regions counts in both, so the region counts can add up to more
            // than the number of measured edges.
            edge_regions.each([&](int32_t r) {
                region_stat &st = tally.regions[static_cast<std::size_t>(r)];
                ++st.edges;
                st.over_tenth += length > st.wavelength / 10;
                if (length > st.longest) {
                    st.longest = length;
                    st.longest_edge = e + 1;
                }
            });
            // Compares with the wavelength of the surface, not of the edge. Where two surfaces
            // meet, an edge may be too long for one and short enough for the other, and only the
            // first should be told to refine.
            edge_surfaces.each([&](int32_t i) {
                surface_stat &st = tally.surfaces[static_cast<std::size_t>(i)];
                ++st.edges;
                st.over_tenth += length > st.wavelength / 10;
                st.over_fifth += length > st.wavelength / 5;
                st.longest = std::max(st.longest, length);
            });
            // The region and surface tallies above include such an edge; the totals that decide
            // the verdict do not.
            if (!std::isfinite(wavelength)) continue;  // no basis function can lie on it
            ++tally.measured;
            tally.over_tenth += length > wavelength / 10;
            tally.over_fifth += length > wavelength / 5;
            tally.under_thousandth += length < wavelength / 1000;
            // The longest edge is chosen by its length in wavelengths: 20 mm at λ = 100 mm (0.2)
            // beats 30 mm at λ = 300 mm (0.1).
            if (length / wavelength > tally.longest_wavelengths) {
                tally.longest_wavelengths = length / wavelength;
                tally.longest = length;
                tally.longest_edge = e + 1;
            }
            // The shortest edge, in contrast, is chosen by its length in metres, and its length in
            // wavelengths is recorded with it.
            if (length < tally.shortest) {
                tally.shortest = length;
                tally.shortest_wavelengths = length / wavelength;
                tally.shortest_edge = e + 1;
            }
        }
    });
    int64_t measured = 0, over_tenth = 0, over_fifth = 0, under_thousandth = 0;
    double shortest = infinite, shortest_wavelengths = 0, longest = 0, longest_wavelengths = 0;
    int64_t shortest_edge = 0, longest_edge = 0;
    // Runs in slice order with strict comparisons, so that of equally long or equally short edges
    // the one with the lowest number is reported.
    for (const edge_tally &tally : edge_tallies) {
        measured += tally.measured;
        over_tenth += tally.over_tenth;
        over_fifth += tally.over_fifth;
        under_thousandth += tally.under_thousandth;
        if (tally.longest_wavelengths > longest_wavelengths) {
            longest_wavelengths = tally.longest_wavelengths;
            longest = tally.longest;
            longest_edge = tally.longest_edge;
        }
        if (tally.shortest < shortest) {
            shortest = tally.shortest;
            shortest_wavelengths = tally.shortest_wavelengths;
            shortest_edge = tally.shortest_edge;
        }
        for (std::size_t r = 0; r < regions.size(); ++r) {
            region_stat &st = regions[r];
            const region_stat &part = tally.regions[r];
            st.edges += part.edges;
            st.over_tenth += part.over_tenth;
            if (part.longest > st.longest) {
                st.longest = part.longest;
                st.longest_edge = part.longest_edge;
            }
        }
        for (std::size_t i = 0; i < surfaces.size(); ++i) {
            surface_stat &st = surfaces[i];
            const surface_stat &part = tally.surfaces[i];
            st.edges += part.edges;
            st.over_tenth += part.over_tenth;
            st.over_fifth += part.over_fifth;
            st.longest = std::max(st.longest, part.longest);
        }
    }
    // No edge was measured; the report then shows 0 for the shortest edge, as it does for the
    // longest.
    if (!std::isfinite(shortest)) shortest = 0;

    // The verdict and what to do about it.
    const auto sliver_count = static_cast<int64_t>(out.slivers.size());
    // Of 1000 measured edges, 50 may be longer than λ/10 and 51 are too many. With none measured
    // the test is 0 > 0, so the limit holds.
    const bool too_many_over_tenth = static_cast<double>(over_tenth) > share_over_tenth * static_cast<double>(measured);
    out.fit = over_fifth == 0 && !too_many_over_tenth && sliver_count == 0;
    // An empty whole gives 0%, which avoids dividing by zero for a region without edges.
    auto percent = [](int64_t part, int64_t whole) {
        return number_words(whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0, 3) + "%";
    };
    if (over_fifth > 0)
        out.reasons.push_back(thousands(over_fifth) + " of " + thousands(measured) +
                              " edges are longer than λ/5 in the regions on their sides; none may be");
    if (too_many_over_tenth)
        out.reasons.push_back(thousands(over_tenth) + " of " + thousands(measured) + " edges (" +
                              percent(over_tenth, measured) +
                              ") are longer than λ/10 in the regions on their sides; at most 5% may be");
    if (over_fifth > 0 || too_many_over_tenth) {
        // Holds pointers into surfaces, which must not grow or be reordered while they are in use.
        std::vector<const surface_stat *> coarse;
        for (const surface_stat &st : surfaces)
            if (st.over_tenth > 0) coarse.push_back(&st);
        // The worst surfaces come first; the stable sort keeps ascending tags among those with
        // equal counts.
        std::stable_sort(coarse.begin(), coarse.end(),
                         [](const surface_stat *a, const surface_stat *b) { return a->over_tenth > b->over_tenth; });
        for (std::size_t i = 0; i < coarse.size() && i < surfaces_named; ++i) {
            const surface_stat &st = *coarse[i];
            // Safe from the -1 that marks an unset region: only surfaces with edges over λ/10 get
            // here, which takes a finite wavelength, and that is stored together with its region.
            const region_stat &r = regions[static_cast<std::size_t>(region_index(st.wavelength_region, -1))];
            out.reasons.push_back(surface_words(st) + ": " + thousands(st.over_tenth) + " of " +
                                  thousands(st.edges) + " edges longer than λ/10 = " +
                                  length_words(st.wavelength / 10) + " in region " +
                                  std::to_string(st.wavelength_region) + " (" + material_words(r.m) +
                                  "); longest " + length_words(st.longest) + ": refine to --mesh-size " +
                                  mesh_size_words(st.wavelength / 10, unit));
        }
        if (coarse.size() > surfaces_named)
            out.reasons.push_back("and " + thousands(static_cast<int64_t>(coarse.size() - surfaces_named)) +
                                  " more surfaces with edges longer than λ/10 (check.json lists them all)");
    }
    if (sliver_count > 0) {
        std::size_t named = 0;
        int64_t others = 0;
        for (const surface_stat &st : surfaces) {
            if (st.slivers == 0) continue;
            if (named++ == surfaces_named) {
                ++others;
                continue;
            }
            out.reasons.push_back(surface_words(st) + ": " + thousands(st.slivers) + " sliver triangle" +
                                  (st.slivers > 1 ? "s" : "") + " (" + list_words(st.first_slivers, st.slivers) +
                                  ") with quality 2·r_in/r_circ below 0.1 or an angle below 5°: "
                                  "remesh it with elements no longer than its narrowest part is wide");
        }
        if (others > 0)
            out.reasons.push_back("and " + thousands(others) +
                                  " more surfaces with slivers (check.json lists the first 100 slivers)");
    }

    std::vector<std::string> vacuum;
    // Metal-filled regions are left out, as they take no material.
    for (const region_stat &r : regions) {
        if (!r.entry.metal_filled && !r.given)
            vacuum.push_back(std::to_string(r.entry.region));
    }
    if (!vacuum.empty()) {
        std::string list;
        // Gives "1", "1 and 2" or "1, 2 and 3".
        for (std::size_t i = 0; i < vacuum.size(); ++i)
            list += (i == 0 ? "" : i + 1 == vacuum.size() ? " and " : ", ") + vacuum[i];
        out.notes.push_back((vacuum.size() > 1 ? "regions " : "region ") + list + " ha" +
                            (vacuum.size() > 1 ? "ve" : "s") + " no material: vacuum (ε = 1, μ = 1)");
    }
    if (under_thousandth > 0)
        out.notes.push_back(thousands(under_thousandth) + " edge" + (under_thousandth > 1 ? "s are" : " is") +
                            " shorter than λ/1000 (the shortest, edge " + std::to_string(shortest_edge) + ", " +
                            length_words(shortest) + " = " + number_words(shortest_wavelengths) +
                            " λ): electric-field equations lose accuracy there at this frequency");

    // check.json, but for the unknowns.
    nlohmann::ordered_json &j = out.partial;
    // The keys keep the order in which they are inserted. report looks for "notes" to place the
    // unknowns after it, and verdict_line reads several of the counts by name, so renaming a key
    // here means changing those functions too.
    j["frequency_hz"] = f;
    j["unit_m"] = unit;
    j["fit"] = out.fit;
    j["reasons"] = out.reasons;
    j["notes"] = out.notes;
    // Counts the measured edges only, not every row of the mesh's edge table.
    j["edges"] = measured;
    j["edges_over_tenth"] = over_tenth;
    j["edges_over_fifth"] = over_fifth;
    j["longest_edge"] = longest_edge;
    j["longest_edge_m"] = longest;
    j["longest_edge_wavelengths"] = longest_wavelengths;
    j["shortest_edge"] = shortest_edge;
    j["shortest_edge_m"] = shortest;
    j["shortest_edge_wavelengths"] = shortest_wavelengths;
    j["edges_under_thousandth"] = under_thousandth;
    j["sliver_count"] = sliver_count;
    // Only the start of the list goes into the JSON, while sliver_count above gives the full
    // number and out.slivers keeps them all.
    j["slivers"] = std::vector<int32_t>(out.slivers.begin(),
                                        out.slivers.begin() + std::min(out.slivers.size(), slivers_listed));
    nlohmann::ordered_json region_list = nlohmann::ordered_json::array();
    for (const region_stat &r : regions) {
        nlohmann::ordered_json o;
        o["region"] = r.entry.region;
        o["name"] = r.entry.name;
        o["metal_filled"] = r.entry.metal_filled;
        o["material_given"] = r.given;
        o["eps"] = r.entry.metal_filled ? nlohmann::ordered_json() : complex_json(r.m.eps);
        o["mu"] = r.entry.metal_filled ? nlohmann::ordered_json() : complex_json(r.m.mu);
        o["wavelength_m"] = length_or_null(r.wavelength);
        o["edges"] = r.edges;
        o["longest_edge"] = r.longest_edge;
        o["longest_edge_m"] = r.longest;
        // Without a finite wavelength the ratio is written as 0, while wavelength_m is null.
        o["longest_edge_wavelengths"] = std::isfinite(r.wavelength) ? r.longest / r.wavelength : 0.0;
        o["edges_over_tenth"] = r.over_tenth;
        region_list.push_back(std::move(o));
    }
    j["regions"] = std::move(region_list);
    nlohmann::ordered_json surface_list = nlohmann::ordered_json::array();
    for (const surface_stat &st : surfaces) {
        nlohmann::ordered_json o;
        o["surface"] = st.tag;
        o["name"] = st.name;
        o["regions"] = {st.region_a, st.region_b};
        o["triangles"] = st.triangles;
        o["wavelength_m"] = length_or_null(st.wavelength);
        o["edges"] = st.edges;
        o["longest_edge_m"] = st.longest;
        o["longest_edge_wavelengths"] = std::isfinite(st.wavelength) ? st.longest / st.wavelength : 0.0;
        o["edges_over_tenth"] = st.over_tenth;
        o["edges_over_fifth"] = st.over_fifth;
        o["slivers"] = st.slivers;
        surface_list.push_back(std::move(o));
    }
    j["surfaces"] = std::move(surface_list);

    // The per-region table for standard error: every column as wide as its
    // widest cell, counted in characters (λ and ε take two bytes).
    std::vector<std::vector<std::string>> cells{
        {"region", "name", "material", "wavelength", "edges", "longest edge", "over λ/10"}};
    for (const region_stat &r : regions) {
        // The ratio in the "longest edge" cell needs both an edge and a finite wavelength;
        // otherwise the cell is a dash.
        const bool measured_any = r.edges > 0 && std::isfinite(r.wavelength);
        cells.push_back(
            {std::to_string(r.entry.region), r.entry.name.empty() ? "-" : r.entry.name,
             r.entry.metal_filled ? "metal" : material_words(r.m) + (r.given ? "" : " (vacuum)"),
             std::isfinite(r.wavelength) ? length_words(r.wavelength) : "-", thousands(r.edges),
             measured_any ? length_words(r.longest) + " = " + number_words(r.longest / r.wavelength, 2) + " λ" : "-",
             thousands(r.over_tenth) + " (" + percent(r.over_tenth, r.edges) + ")"});
    }
    auto width = [](const std::string &text) {
        std::size_t n = 0;
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "λ/10" counts as 4
        // although it takes 5 bytes. Padding by size() would shift the columns.
        for (unsigned char c : text) n += (c & 0xC0) != 0x80;
        return n;
    };
    std::vector<std::size_t> widths(cells[0].size(), 0);
    for (const auto &row : cells)
        for (std::size_t k = 0; k < row.size(); ++k) widths[k] = std::max(widths[k], width(row[k]));
    for (const auto &row : cells) {
        std::string line;
        for (std::size_t k = 0; k < row.size(); ++k) {
            // Cannot go below zero, since widths[k] is the maximum over this same column, the
            // heading included.
            const std::string gap(widths[k] - width(row[k]), ' ');
            // Names and materials to the left, numbers to the right.
            line += (k ? "  " : "") + (k == 1 || k == 2 ? row[k] + gap : gap + row[k]);
        }
        out.table.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    }
    return out;
}

// Copies the partial JSON key by key instead of appending to it, because the unknowns belong in
// the middle, straight after the notes. If "notes" were absent, neither the unknowns nor the
// matrix size would be written. For 1000 unknowns the size is 16,000,000 bytes.
nlohmann::ordered_json report(const measurement &m, int64_t unknowns) {
    nlohmann::ordered_json j;
    for (auto it = m.partial.begin(); it != m.partial.end(); ++it) {
        j[it.key()] = it.value();
        if (it.key() == "notes") {
            j["unknowns"] = unknowns;
            // 16 N² bytes fits 64 bits for N below 2^30; beyond, a double.
            if (unknowns < (int64_t{1} << 30))
                j["dense_matrix_bytes"] = static_cast<uint64_t>(16) * static_cast<uint64_t>(unknowns) *
                                          static_cast<uint64_t>(unknowns);
            else
                j["dense_matrix_bytes"] = 16.0 * static_cast<double>(unknowns) * static_cast<double>(unknowns);
        }
    }
    return j;
}

// Takes its numbers from the same JSON that report extends, so the line and the file cannot
// disagree.
std::string verdict_line(const measurement &m, int64_t unknowns, double frequency_hz) {
    // The reference is const, and operator[] on a const json object requires the key to exist; the
    // keys read below must therefore be among those that measure writes.
    const nlohmann::ordered_json &j = m.partial;
    std::string line = std::string("check: ") + (m.fit ? "fit" : "unfit") + " at " + frequency_words(frequency_hz) + ": ";
    line += "longest edge " + number_words(j["longest_edge_wavelengths"].get<double>(), 2) + " λ, " +
            thousands(j["edges_over_tenth"].get<int64_t>()) + " of " + thousands(j["edges"].get<int64_t>()) +
            " edges over λ/10, " + thousands(j["edges_over_fifth"].get<int64_t>()) + " over λ/5, " +
            thousands(j["sliver_count"].get<int64_t>()) + " slivers; " + thousands(unknowns) +
            " unknowns, a dense matrix of " + bytes_words(16.0 * static_cast<double>(unknowns) * static_cast<double>(unknowns));
    return line;
}

}  // namespace kestrom::check
