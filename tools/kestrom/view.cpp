#include "view.hpp"

#include <gmsh.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

namespace kestrom::cli {

std::vector<std::pair<int32_t, int32_t>> region_pairs(const prep::prepared_mesh &mesh) {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const mesh_triangle &t : mesh.triangles) {
        const std::pair<int32_t, int32_t> p{t.region_a, t.region_b};
        if (pairs.empty() || pairs.back() != p) pairs.push_back(p);
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

namespace {

// View names carry no blanks: Gmsh drops them when it reads a view back.

// Node coordinates by Gmsh node tag; tags may have gaps.
class node_lookup {
public:
    explicit node_lookup(const prep::prepared_mesh &mesh) : mesh_(mesh) {
        int64_t max_tag = 0;
        for (int64_t t : mesh.node_tags) max_tag = std::max(max_tag, t);
        const auto n = static_cast<int64_t>(mesh.node_tags.size());
        if (max_tag <= 4 * n + 1024) {
            dense_.assign(static_cast<std::size_t>(max_tag) + 1, -1);
            for (int64_t i = 0; i < n; ++i) dense_[static_cast<std::size_t>(mesh.node_tags[i])] = i;
        } else {
            for (int64_t i = 0; i < n; ++i) sparse_[mesh.node_tags[i]] = i;
        }
    }
    const double *operator()(int64_t tag) const {
        int64_t i = -1;
        if (!dense_.empty()) {
            if (tag >= 0 && tag < static_cast<int64_t>(dense_.size())) i = dense_[static_cast<std::size_t>(tag)];
        } else if (auto it = sparse_.find(tag); it != sparse_.end()) {
            i = it->second;
        }
        if (i < 0) throw std::runtime_error("node " + std::to_string(tag) + " has no coordinates");
        return &mesh_.node_coordinates[static_cast<std::size_t>(3 * i)];
    }

private:
    const prep::prepared_mesh &mesh_;
    std::vector<int64_t> dense_;
    std::unordered_map<int64_t, int64_t> sparse_;
};

// Gmsh's list data: all x, then all y, then all z of the element's nodes,
// then one value per node.
template <std::size_t Nodes>
void append_element(std::vector<double> &data, const double *const (&p)[Nodes], double value) {
    for (int axis = 0; axis < 3; ++axis)
        for (std::size_t k = 0; k < Nodes; ++k) data.push_back(p[k][axis]);
    for (std::size_t k = 0; k < Nodes; ++k) data.push_back(value);
}

struct gmsh_session {
    gmsh_session() {
        gmsh::initialize(0, nullptr, false);
        gmsh::option::setNumber("General.Terminal", 0);
        // Binary list data: a million triangles are written in a fraction
        // of the time their text takes, and Gmsh reads both.
        gmsh::option::setNumber("PostProcessing.Format", 1);
    }
    ~gmsh_session() { gmsh::finalize(); }
};

void add_lines(const std::string &name, const prep::prepared_mesh &mesh,
               const node_lookup &node, const std::vector<std::pair<int32_t, double>> &edges,
               std::vector<int> &views) {
    if (edges.empty()) return;
    std::vector<double> data;
    data.reserve(edges.size() * 8);
    for (const auto &[edge, value] : edges) {
        const int32_t *row = mesh.edges.data() + static_cast<std::size_t>(edge - 1) * mesh.edge_columns;
        const double *const p[2] = {node(row[EDGE_NODE_1]), node(row[EDGE_NODE_2])};
        append_element(data, p, value);
    }
    const int view = gmsh::view::add(name);
    gmsh::view::addListData(view, "SL", static_cast<int>(edges.size()), data);
    views.push_back(view);
}

}  // namespace

void write_view(const std::string &path, const prep::prepared_mesh &mesh,
                const std::vector<core::classified_junction> &junctions,
                const core::warning_log &warnings) {
    const node_lookup node(mesh);
    const auto pairs = region_pairs(mesh);
    std::string pair_names;
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pair_names += "_" + std::to_string(i) + "=" + std::to_string(pairs[i].first) + "|" +
                      std::to_string(pairs[i].second);

    try {
        gmsh_session session;
        std::vector<int> views;
        {
            std::vector<double> data;
            data.reserve(mesh.triangles.size() * 12);
            for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
                const mesh_triangle &tri = mesh.triangles[t];
                const auto pair = std::lower_bound(pairs.begin(), pairs.end(),
                                                   std::make_pair(tri.region_a, tri.region_b));
                const double *const p[3] = {node(mesh.triangle_nodes[t][0]),
                                            node(mesh.triangle_nodes[t][1]),
                                            node(mesh.triangle_nodes[t][2])};
                append_element(data, p, static_cast<double>(pair - pairs.begin()));
            }
            const int view = gmsh::view::add("region_pair" + pair_names);
            gmsh::view::addListData(view, "ST", static_cast<int>(mesh.triangles.size()), data);
            views.push_back(view);
        }
        std::vector<std::pair<int32_t, double>> lines;
        for (const core::classified_junction &j : junctions)
            lines.emplace_back(j.edge, static_cast<double>(j.kind));
        add_lines("junction_class_1=single_region_2=all_interface_3=mixed", mesh, node, lines,
                  views);
        lines.clear();
        for (int32_t e : warnings.superfluous_metal) lines.emplace_back(e, 1.0);
        for (int32_t e : warnings.redundant_interface) lines.emplace_back(e, 2.0);
        add_lines("warned_edge_1=superfluous_metal_2=redundant_interface", mesh, node,
                  lines, views);
        for (std::size_t i = 0; i < views.size(); ++i) gmsh::view::write(views[i], path, i > 0);
    } catch (const std::runtime_error &) {
        throw;
    } catch (...) {
        throw std::runtime_error("Gmsh could not write " + path);
    }
}

}  // namespace kestrom::cli
