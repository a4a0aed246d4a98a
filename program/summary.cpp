#include "summary.hpp"

#include "progress.hpp"
#include "words/words.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

namespace kestrom::program {

using nlohmann::ordered_json;

std::vector<std::pair<int32_t, int64_t>> edges_by_triangle_count(const prep::prepared_mesh &mesh) {
    std::map<int32_t, int64_t> counts;
    const int64_t edges = mesh.edge_count();
    for (int64_t e = 0; e < edges; ++e)
        ++counts[mesh.edges[static_cast<std::size_t>(e * mesh.edge_columns + EDGE_TRI_COUNT)]];
    return {counts.begin(), counts.end()};
}

namespace {

// The fields both summaries begin with.
ordered_json model_part(const prep::prepared_mesh &mesh) {
    ordered_json j;
    j["triangles"] = mesh.triangles.size();
    j["edges"] = mesh.edge_count();
    ordered_json by_count = ordered_json::object();
    for (const auto &[n, count] : edges_by_triangle_count(mesh)) by_count[std::to_string(n)] = count;
    j["edges_by_triangle_count"] = by_count;
    if (!mesh.bodies.empty()) {
        ordered_json bodies = ordered_json::array();
        for (const prep::surface_body &b : mesh.bodies)
            bodies.push_back({{"name", b.name},
                              {"region", b.region},
                              {"closed", b.closed},
                              {"around", b.around},
                              {"triangles", b.triangles}});
        j["bodies"] = std::move(bodies);
    }
    return j;
}

ordered_json region_object(const prep::region_info &r) {
    return ordered_json{{"region", r.region}, {"name", r.name}, {"metal_filled", r.metal_filled}};
}

ordered_json times(const stage_times &timings) {
    ordered_json j = ordered_json::object();
    for (const auto &[stage, seconds] : timings) j[stage] = seconds;
    return j;
}

}  // namespace

ordered_json run_summary(const prep::prepared_mesh &mesh, const basis_table &table,
                         const core::junction_census &junctions, const stage_times &timings) {
    ordered_json j = model_part(mesh);
    ordered_json regions = ordered_json::array();
    for (std::size_t i = 0; i < mesh.regions.size(); ++i) {
        ordered_json r = region_object(mesh.regions[i]);
        r["list_1"] = table.counts[i].list_1;
        r["list_2"] = table.counts[i].list_2;
        regions.push_back(std::move(r));
    }
    j["regions"] = std::move(regions);
    j["basis_total"] = table.basis_total;
    j["junctions_by_class"] = {{"single_region", junctions.single_region},
                               {"all_interface", junctions.all_interface},
                               {"mixed", junctions.mixed}};
    j["warnings"] = {{"superfluous_metal", table.warnings.superfluous_metal},
                     {"redundant_interface", table.warnings.redundant_interface}};
    j["unknown_names"] = mesh.unknown_names;
    j["timings"] = times(timings);
    return j;
}

ordered_json prepared_summary(const prep::prepared_mesh &mesh, const stage_times &timings) {
    ordered_json j = model_part(mesh);
    ordered_json regions = ordered_json::array();
    for (const prep::region_info &r : mesh.regions) regions.push_back(region_object(r));
    j["regions"] = std::move(regions);
    j["unknown_names"] = mesh.unknown_names;
    j["timings"] = times(timings);
    j["prepare_only"] = true;
    return j;
}

std::string body_table(const std::vector<prep::surface_body> &bodies) {
    std::size_t name_width = 20;
    for (const prep::surface_body &b : bodies) name_width = std::max(name_width, b.name.size());
    std::string text = "bodies found from the shells:\n";
    char line[256];
    std::snprintf(line, sizeof line, "  %-*s  %6s  %-6s  %6s  %10s\n", static_cast<int>(name_width), "body",
                  "region", "shell", "around", "triangles");
    text += line;
    for (const prep::surface_body &b : bodies) {
        const std::string region = b.region > 0 ? std::to_string(b.region) : "-";
        const std::string name = b.name;
        std::snprintf(line, sizeof line, "  %-*s  %6s  %-6s  %6d  %10s\n", static_cast<int>(name_width),
                      name.c_str(), region.c_str(), b.closed ? "closed" : "open", b.around,
                      words::thousands(b.triangles).c_str());
        text += line;
    }
    return text;
}

std::string region_table(const std::vector<prep::region_info> &regions,
                         const std::vector<region_counts> &counts) {
    std::vector<std::string> names;
    int region_width = 8, name_width = 20, list_width = 12;  // the least widths
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const prep::region_info &r = regions[i];
        names.push_back((r.name.empty() ? "-" : r.name) + (r.metal_filled ? " (metal)" : ""));
        name_width = std::max(name_width, static_cast<int>(names.back().size()));
        region_width = std::max(region_width, static_cast<int>(std::to_string(r.region).size()));
        for (int32_t n : {counts[i].list_1, counts[i].list_2})
            list_width = std::max(list_width, static_cast<int>(std::to_string(n).size()) + 1);
    }
    std::string table;
    auto line = [&](const char *format, auto... cells) {
        const int n = std::snprintf(nullptr, 0, format, cells...);
        std::string text(static_cast<std::size_t>(n) + 1, '\0');
        std::snprintf(text.data(), text.size(), format, cells...);
        text.pop_back();
        table += text;
    };
    line("%*s  %-*s %*s %*s\n", region_width, "region", name_width, "name", list_width, "list_1", list_width,
         "list_2");
    for (std::size_t i = 0; i < regions.size(); ++i)
        line("%*d  %-*s %*d %*d\n", region_width, regions[i].region, name_width, names[i].c_str(), list_width,
             counts[i].list_1, list_width, counts[i].list_2);
    return table;
}

}  // namespace kestrom::program
