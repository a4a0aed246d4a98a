#include "model_check.hpp"

#include <cstdio>
#include <map>

namespace kestrom::program {

std::vector<check::surface_entry> surface_names(const std::vector<prep::physical_group> &groups,
                                                const std::vector<prep::surface_entity> &surfaces) {
    std::map<int32_t, std::string> name_of;
    for (const prep::physical_group &g : groups)
        if (g.dim == 2) name_of[g.tag] = g.name;
    std::vector<check::surface_entry> named;
    for (const prep::surface_entity &s : surfaces) {
        std::string name;
        for (int32_t g : s.physical_tags) {
            const std::string &n = name_of[g];
            if (!n.empty() && (", " + name + ", ").find(", " + n + ", ") == std::string::npos)
                name += (name.empty() ? "" : ", ") + n;
        }
        named.push_back({s.tag, name});
    }
    return named;
}

check::mesh_arrays check_arrays(const prep::prepared_mesh &mesh, std::vector<check::surface_entry> surfaces) {
    check::mesh_arrays m;
    m.triangles = mesh.triangles.data();
    m.triangle_count = static_cast<int64_t>(mesh.triangles.size());
    m.triangle_nodes = mesh.triangle_nodes.empty() ? nullptr : mesh.triangle_nodes[0].data();
    m.edges = mesh.edges.data();
    m.edge_count = mesh.edge_count();
    m.edge_columns = mesh.edge_columns;
    m.node_tags = mesh.node_tags.data();
    m.node_coordinates = mesh.node_coordinates.data();
    m.node_count = static_cast<int64_t>(mesh.node_tags.size());
    for (const prep::region_info &r : mesh.regions) m.regions.push_back({r.region, r.name, r.metal_filled});
    m.surfaces = std::move(surfaces);
    return m;
}

void tell_check(stage_progress &stages, const check::measurement &m, int64_t unknowns, double frequency_hz,
                bool quiet) {
    if (!quiet)
        for (const std::string &line : m.table) std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    stages.note(check::verdict_line(m, unknowns, frequency_hz));
    for (const std::string &reason : m.reasons) stages.note("unfit: " + reason);
    for (const std::string &note : m.notes) stages.note("check: " + note);
}

}  // namespace kestrom::program
