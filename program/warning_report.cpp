#include "warning_report.hpp"

#include "option_names.hpp"

#include <algorithm>
#include <map>
#include <tuple>

namespace kestrom::program {

namespace {

struct edge_faces {
    const mesh_triangle *first;  // the triangle whose regions and flags decide
    const mesh_triangle *second;
};

edge_faces faces_of(const prep::prepared_mesh &mesh, int32_t edge) {
    const int32_t *row = mesh.edges.data() + static_cast<std::size_t>(edge - 1) * mesh.edge_columns;
    return {&mesh.triangles[static_cast<std::size_t>(row[EDGE_FIRST_TRIANGLE] - 1)],
            &mesh.triangles[static_cast<std::size_t>(row[EDGE_FIRST_TRIANGLE + 2] - 1)]};
}

std::string region_words(const prep::prepared_mesh &mesh, int32_t region) {
    std::string words = "region " + std::to_string(region);
    for (const prep::region_info &r : mesh.regions)
        if (r.region == region && !r.name.empty()) words += " (\"" + r.name + "\")";
    return words;
}

std::string edge_list(const std::vector<int32_t> &edges) {
    const std::size_t shown = 8;
    std::string words = edges.size() == 1 ? "edge " : std::to_string(edges.size()) + " edges (";
    for (std::size_t i = 0; i < edges.size() && i < shown; ++i)
        words += (i ? ", " : "") + std::to_string(edges[i]);
    if (edges.size() > shown) words += ", ...";
    if (edges.size() != 1) words += ")";
    return words;
}

bool is_metal(const mesh_triangle &t) { return t.face_kind == FACE_METAL || t.face_kind == FACE_METAL_QUIET; }

// Edges that share surfaces, regions and flags share one explanation.
using group_key = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;

group_key key_of(const edge_faces &f) {
    return {f.first->surface_tag, f.second->surface_tag, f.first->region_a,
            f.first->region_b,    f.first->active_a,     f.first->active_b};
}

template <class Explain>
void describe_kind(const prep::prepared_mesh &mesh, const std::vector<int32_t> &edges, Explain &&explain,
                   std::vector<std::pair<int32_t, std::string>> &lines) {
    std::map<group_key, std::vector<int32_t>> groups;
    for (int32_t e : edges) groups[key_of(faces_of(mesh, e))].push_back(e);
    for (const auto &[key, members] : groups)
        lines.emplace_back(members.front(), explain(faces_of(mesh, members.front()), members));
}

}  // namespace

std::vector<std::string> describe_warnings(const prep::prepared_mesh &mesh,
                                           const core::warning_log &warnings) {
    std::vector<std::pair<int32_t, std::string>> lines;
    describe_kind(
        mesh, warnings.superfluous_metal,
        [&](edge_faces f, const std::vector<int32_t> &edges) {
            const mesh_triangle &metal = is_metal(*f.first) ? *f.first : *f.second;
            const mesh_triangle &face = is_metal(*f.first) ? *f.second : *f.first;
            const int32_t active = f.first->active_a == 1 ? f.first->region_a : f.first->region_b;
            const int32_t inactive = f.first->active_a == 1 ? f.first->region_b : f.first->region_a;
            return "superfluous metal face at " + edge_list(edges) + ": metal surface " +
                   std::to_string(metal.surface_tag) + " meets interface surface " +
                   std::to_string(face.surface_tag) + " where only " + region_words(mesh, active) +
                   " takes basis functions (" + region_words(mesh, inactive) +
                   " is inactive), so the metal face adds nothing there";
        },
        lines);
    describe_kind(
        mesh, warnings.redundant_interface,
        [&](edge_faces f, const std::vector<int32_t> &edges) {
            const std::string region = region_words(mesh, f.first->region_a);
            std::string surfaces = "surface " + std::to_string(f.first->surface_tag) + " has ";
            if (f.second->surface_tag != f.first->surface_tag)
                surfaces = "surfaces " + std::to_string(f.first->surface_tag) + " and " +
                           std::to_string(f.second->surface_tag) + " have ";
            return "redundant interface at " + edge_list(edges) + ": " + surfaces + region +
                   " on both sides, an interface between a region and itself";
        },
        lines);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto &l : lines) out.push_back(std::move(l.second));
    return out;
}

std::string no_metal_note(const prep::prepared_mesh &mesh, const core::warning_log &warnings,
                          bool physical_surfaces) {
    if (warnings.redundant_interface.empty() ||
        std::any_of(mesh.triangles.begin(), mesh.triangles.end(), is_metal))
        return "";
    return std::string("no surface of the model is metal") +
           (physical_surfaces ? "" : " (it has no physical surfaces)") +
           ": if the redundant interfaces above are sheets meant as metal, they are taken as "
           "interfaces between a region and itself, with basis functions of their own; to make "
           "a surface metal, put it in a physical surface named \"metal\" (in a .geo: "
           "Physical Surface(\"metal\") = {...};), or name its physical surface with " +
           flag_words(prep::option::metal_names);
}

}  // namespace kestrom::program
