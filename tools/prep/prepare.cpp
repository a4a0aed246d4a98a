#include "kestrom/prep.hpp"

#include "curve_check.hpp"
#include "edge_table.hpp"
#include "kestrom.hpp"
#include "mesh_index.hpp"
#include "sides.hpp"

namespace kestrom::prep {

surface_mesh prepared_mesh::describe() const {
    return {kestrom::describe(triangles.data(), 1, static_cast<int64_t>(triangles.size())),
            kestrom::describe(edges.data(), 1, edge_count(), 0, edge_columns, order::row_major)};
}

prepared_mesh prepare_model(model m, const options &opts, const progress &report) {
    if (report.stage) report.stage("sides");
    sort_nodes(m);
    const mesh_index ix = index_mesh(m);
    check_curves(m, ix, report);
    prepared_mesh out;
    work_out_sides(m, ix, opts, report, out);

    if (report.stage) report.stage("edge table");
    build_edge_table(m, ix, out, report);
    out.node_tags = std::move(m.node_tags);
    out.node_coordinates = std::move(m.node_coordinates);
    out.triangle_nodes = std::move(m.triangle_nodes);
    return out;
}

prepared_mesh prepare(const std::string &path, const options &opts, const progress &report) {
    return prepare_model(read_model(path, opts, report), opts, report);
}

}  // namespace kestrom::prep
