#include "kestrom/check.hpp"

#include "tally.hpp"
#include "words.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace kestrom::check {

namespace {

// The verdict: no edge over λ/5, at most this share over λ/10.
constexpr double share_over_tenth = 0.05;
constexpr std::size_t slivers_listed = 100;  // in check.json
constexpr std::size_t surfaces_named = 10;   // reasons of one kind

nlohmann::ordered_json complex_json(std::complex<double> z) { return {z.real(), z.imag()}; }

nlohmann::ordered_json length_or_null(double metres) {
    return std::isfinite(metres) ? nlohmann::ordered_json(metres) : nlohmann::ordered_json();
}

std::string material_words(const material &m) {
    std::string words = "ε = " + complex_words(m.eps);
    if (m.mu != std::complex<double>(1, 0)) words += ", μ = " + complex_words(m.mu);
    return words;
}

std::string surface_words(const surface_stat &s) {
    return "surface " + std::to_string(s.tag) + " (" + (s.name.empty() ? "" : "`" + s.name + "`, ") +
           "region " + std::to_string(s.region_a) + " | region " + std::to_string(s.region_b) + ")";
}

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
    const double size = 0.8 * limit_m / unit_m;
    const double step = std::pow(10.0, std::floor(std::log10(size)) - 1);
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", std::floor(size / step) * step);
    return text;
}

}  // namespace

void validate(const mesh_arrays &mesh, const settings &s) {
    if (!(s.frequency_hz > 0) || !std::isfinite(s.frequency_hz))
        throw input_error("the frequency must be above 0 Hz, not " + number_words(s.frequency_hz));
    if (!(s.unit_m > 0) || !std::isfinite(s.unit_m))
        throw input_error("the unit must be a length above 0 metres, not " + number_words(s.unit_m));
    for (const auto &given : s.materials) {
        const int32_t region = given.first;  // a plain name, for the lambdas
        const bool known = std::any_of(mesh.regions.begin(), mesh.regions.end(),
                                       [&](const region_entry &r) { return r.region == region; });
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
    }
    // Every region with basis functions is measured against its wavelength,
    // which must come out a length: a frequency of 1e-300 Hz, or ε and μ
    // near the limits of a double, give none.
    for (const region_entry &r : mesh.regions) {
        if (r.metal_filled) continue;
        const auto given = s.materials.find(r.region);
        const material m = given == s.materials.end() ? material{} : given->second;
        const double wavelength = wavelength_in(m, s.frequency_hz);
        if (!std::isfinite(wavelength) || !(wavelength > 0))
            throw input_error("region " + std::to_string(r.region) + " (" + material_words(m) + ") at " +
                              number_words(s.frequency_hz) + " Hz has a wavelength of " +
                              number_words(wavelength) +
                              " m, past the range of a double: no mesh can be measured against it");
    }
}

namespace {

// Refuses a measured figure that is not a finite number: an edge length
// that overflows in metres, or a length in wavelengths past a double's
// range. A verdict built on one would be no verdict.
void require_finite(const settings &s, double value, const std::string &what) {
    if (!std::isfinite(value))
        throw input_error(what + " comes out as " + number_words(value) +
                          ", not a finite number: the model's lengths, " + s.name_option(prep::option::unit, "") +
                          " and the wavelengths are too far apart for the check to measure");
}

}  // namespace

namespace {

// part of whole as a percentage: "4.2%".
std::string percent(int64_t part, int64_t whole) {
    return number_words(whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0, 3) + "%";
}

// Refuses the tally's figures that a verdict would stand on when one is not
// a finite number.
void require_finite_figures(const tally &t, const settings &s) {
    require_finite(s, t.longest, "the longest measured edge in metres");
    require_finite(s, t.longest_wavelengths, "the longest edge in wavelengths");
    for (const region_stat &r : t.regions) {
        require_finite(s, r.longest,
                       "the longest edge of region " + std::to_string(r.entry.region) + " in metres");
        if (!r.entry.metal_filled)
            require_finite(s, r.longest / r.wavelength, "the longest edge of region " +
                                                         std::to_string(r.entry.region) + " in wavelengths");
    }
    for (const surface_stat &st : t.surfaces)
        require_finite(s, st.longest, "the longest edge of surface " + std::to_string(st.tag) + " in metres");
}

// Whether the mesh is fit for the frequency, into out.fit, and what fails
// and what to do about it, into out.reasons.
void judge(const tally &t, const settings &s, measurement &out) {
    const double unit = s.unit_m;
    auto region_of = [&](int32_t region) -> const region_stat & {
        return *std::lower_bound(t.regions.begin(), t.regions.end(), region,
                                 [](const region_stat &r, int32_t v) { return r.entry.region < v; });
    };
    const auto sliver_count = static_cast<int64_t>(out.slivers.size());
    const bool too_many_over_tenth =
        static_cast<double>(t.over_tenth) > share_over_tenth * static_cast<double>(t.measured);
    out.fit = t.over_fifth == 0 && !too_many_over_tenth && sliver_count == 0;
    if (t.over_fifth > 0)
        out.reasons.push_back(thousands(t.over_fifth) + " of " + thousands(t.measured) +
                              " edges are longer than λ/5 in the regions on their sides; none may be");
    if (too_many_over_tenth)
        out.reasons.push_back(thousands(t.over_tenth) + " of " + thousands(t.measured) + " edges (" +
                              percent(t.over_tenth, t.measured) +
                              ") are longer than λ/10 in the regions on their sides; at most 5% may be");
    if (t.over_fifth > 0 || too_many_over_tenth) {
        std::vector<const surface_stat *> coarse;
        for (const surface_stat &st : t.surfaces)
            if (st.over_tenth > 0) coarse.push_back(&st);
        std::stable_sort(coarse.begin(), coarse.end(), [](const surface_stat *a, const surface_stat *b) {
            return a->over_tenth > b->over_tenth;
        });
        for (std::size_t i = 0; i < coarse.size() && i < surfaces_named; ++i) {
            const surface_stat &st = *coarse[i];
            const region_stat &r = region_of(st.wavelength_region);
            out.reasons.push_back(surface_words(st) + ": " + thousands(st.over_tenth) + " of " +
                                  thousands(st.edges) +
                                  " edges longer than λ/10 = " + length_words(st.wavelength / 10) +
                                  " in region " + std::to_string(st.wavelength_region) + " (" +
                                  material_words(r.m) + "); longest " + length_words(st.longest) +
                                  ": refine to " +
                                  s.name_option(prep::option::mesh_size, mesh_size_words(st.wavelength / 10, unit)));
        }
        if (coarse.size() > surfaces_named)
            out.reasons.push_back("and " + thousands(static_cast<int64_t>(coarse.size() - surfaces_named)) +
                                  " more surfaces with edges longer than λ/10 (check.json lists them all)");
    }
    if (sliver_count > 0) {
        std::size_t named = 0;
        int64_t others = 0;
        for (const surface_stat &st : t.surfaces) {
            if (st.slivers == 0) continue;
            if (named++ == surfaces_named) {
                ++others;
                continue;
            }
            out.reasons.push_back(surface_words(st) + ": " + thousands(st.slivers) + " sliver triangle" +
                                  (st.slivers > 1 ? "s" : "") + " (" +
                                  list_words(st.first_slivers, st.slivers) +
                                  ") with quality 2·r_in/r_circ below 0.1 or an angle below 5°: "
                                  "remesh it with elements no longer than its narrowest part is wide");
        }
        if (others > 0)
            out.reasons.push_back("and " + thousands(others) +
                                  " more surfaces with slivers (check.json lists the first 100 slivers)");
    }
}

// What the user should know that is no failure, into out.notes.
void add_notes(const tally &t, measurement &out) {
    std::vector<std::string> vacuum;
    for (const region_stat &r : t.regions) {
        if (!r.entry.metal_filled && !r.given) vacuum.push_back(std::to_string(r.entry.region));
    }
    if (!vacuum.empty()) {
        out.notes.push_back((vacuum.size() > 1 ? "regions " : "region ") + words::joined(vacuum) + " ha" +
                            (vacuum.size() > 1 ? "ve" : "s") + " no material: vacuum (ε = 1, μ = 1)");
    }
    if (t.under_thousandth > 0)
        out.notes.push_back(thousands(t.under_thousandth) + " edge" +
                            (t.under_thousandth > 1 ? "s are" : " is") +
                            " shorter than λ/1000 (the shortest, edge " + std::to_string(t.shortest_edge) +
                            ", " + length_words(t.shortest) + " = " + number_words(t.shortest_wavelengths) +
                            " λ): electric-field equations lose accuracy there at this frequency");
}

// check.json but for the unknowns, into out.partial.
void write_partial(const tally &t, const settings &s, measurement &out) {
    const auto sliver_count = static_cast<int64_t>(out.slivers.size());
    nlohmann::ordered_json &j = out.partial;
    j["frequency_hz"] = s.frequency_hz;
    j["unit_m"] = s.unit_m;
    j["fit"] = out.fit;
    j["reasons"] = out.reasons;
    j["notes"] = out.notes;
    j["edges"] = t.measured;
    j["edges_over_tenth"] = t.over_tenth;
    j["edges_over_fifth"] = t.over_fifth;
    j["longest_edge"] = t.longest_edge;
    j["longest_edge_m"] = t.longest;
    j["longest_edge_wavelengths"] = t.longest_wavelengths;
    j["shortest_edge"] = t.shortest_edge;
    j["shortest_edge_m"] = t.shortest;
    j["shortest_edge_wavelengths"] = t.shortest_wavelengths;
    j["edges_under_thousandth"] = t.under_thousandth;
    j["sliver_count"] = sliver_count;
    j["slivers"] = std::vector<int32_t>(out.slivers.begin(),
                                        out.slivers.begin() + std::min(out.slivers.size(), slivers_listed));
    nlohmann::ordered_json region_list = nlohmann::ordered_json::array();
    for (const region_stat &r : t.regions) {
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
        o["longest_edge_wavelengths"] = std::isfinite(r.wavelength) ? r.longest / r.wavelength : 0.0;
        o["edges_over_tenth"] = r.over_tenth;
        region_list.push_back(std::move(o));
    }
    j["regions"] = std::move(region_list);
    nlohmann::ordered_json surface_list = nlohmann::ordered_json::array();
    for (const surface_stat &st : t.surfaces) {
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
}

// The per-region table for standard error, into out.table.
void write_table(const tally &t, measurement &out) {
    // Every column as wide as its widest cell, counted in characters (λ and
    // ε take two bytes).
    std::vector<std::vector<std::string>> cells{
        {"region", "name", "material", "wavelength", "edges", "longest edge", "over λ/10"}};
    for (const region_stat &r : t.regions) {
        const bool measured_any = r.edges > 0 && std::isfinite(r.wavelength);
        cells.push_back({std::to_string(r.entry.region), r.entry.name.empty() ? "-" : r.entry.name,
                         r.entry.metal_filled ? "metal" : material_words(r.m) + (r.given ? "" : " (vacuum)"),
                         std::isfinite(r.wavelength) ? length_words(r.wavelength) : "-", thousands(r.edges),
                         measured_any ? length_words(r.longest) + " = " +
                                            wavelength_words(r.longest / r.wavelength) + " λ"
                                      : "-",
                         thousands(r.over_tenth) + " (" + percent(r.over_tenth, r.edges) + ")"});
    }
    auto width = [](const std::string &text) {
        std::size_t n = 0;
        for (unsigned char c : text) n += (c & 0xC0) != 0x80;
        return n;
    };
    std::vector<std::size_t> widths(cells[0].size(), 0);
    for (const auto &row : cells)
        for (std::size_t k = 0; k < row.size(); ++k) widths[k] = std::max(widths[k], width(row[k]));
    for (const auto &row : cells) {
        std::string line;
        for (std::size_t k = 0; k < row.size(); ++k) {
            const std::string gap(widths[k] - width(row[k]), ' ');
            // Names and materials to the left, numbers to the right.
            line += (k ? "  " : "") + (k == 1 || k == 2 ? row[k] + gap : gap + row[k]);
        }
        out.table.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    }
}

}  // namespace

measurement measure(const mesh_arrays &mesh, const settings &s) {
    validate(mesh, s);
    tally counted = tally_mesh(mesh, s);
    require_finite_figures(counted, s);
    measurement out;
    out.triangle_ratio = std::move(counted.triangle_ratio);
    out.slivers = std::move(counted.slivers);
    judge(counted, s, out);
    add_notes(counted, out);
    write_partial(counted, s, out);
    write_table(counted, out);
    return out;
}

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
                j["dense_matrix_bytes"] =
                    16.0 * static_cast<double>(unknowns) * static_cast<double>(unknowns);
        }
    }
    return j;
}

std::string verdict_line(const measurement &m, int64_t unknowns, double frequency_hz) {
    const nlohmann::ordered_json &j = m.partial;
    std::string line =
        std::string("check: ") + (m.fit ? "fit" : "unfit") + " at " + frequency_words(frequency_hz) + ": ";
    line += "longest edge " + wavelength_words(j["longest_edge_wavelengths"].get<double>()) + " λ, " +
            thousands(j["edges_over_tenth"].get<int64_t>()) + " of " + thousands(j["edges"].get<int64_t>()) +
            " edges over λ/10, " + thousands(j["edges_over_fifth"].get<int64_t>()) + " over λ/5, " +
            thousands(j["sliver_count"].get<int64_t>()) + " slivers; " + thousands(unknowns) +
            " unknowns, a dense matrix of " +
            bytes_words(16.0 * static_cast<double>(unknowns) * static_cast<double>(unknowns));
    return line;
}

}  // namespace kestrom::check
