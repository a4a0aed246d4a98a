#include "scatter.hpp"

#include "kestrom.hpp"
#include "together.hpp"

#include <algorithm>

namespace kestrom::mpi::detail {

namespace {

std::size_t at(int64_t i) { return static_cast<std::size_t>(i); }

// Every field of a part, by the bytes it holds, in one order for both ends.
template <class Part, class Visit>
void each_field(Part &p, Visit &&visit) {
    visit(p.own_triangles);
    visit(p.edges);
    visit(p.edge_rows);
    visit(p.triangles);
    visit(p.triangle_ranks);
    visit(p.records);
    visit(p.triangle_nodes);
    visit(p.node_tags);
    visit(p.node_coordinates);
}
constexpr int field_count = 9;

// A message of any size, in pieces that MPI's int counts can carry.
constexpr int64_t piece = int64_t{1} << 30;

void send_bytes(MPI_Comm comm, const void *data, int64_t bytes, int to) {
    const auto *p = static_cast<const char *>(data);
    for (int64_t done = 0; done < bytes; done += piece)
        MPI_Send(p + done, static_cast<int>(std::min(piece, bytes - done)), MPI_BYTE, to, 0, comm);
}

void receive_bytes(MPI_Comm comm, void *data, int64_t bytes) {
    auto *p = static_cast<char *>(data);
    for (int64_t done = 0; done < bytes; done += piece)
        MPI_Recv(p + done, static_cast<int>(std::min(piece, bytes - done)), MPI_BYTE, 0, 0, comm,
                 MPI_STATUS_IGNORE);
}

}  // namespace

std::vector<double> coordinates_of(const std::vector<int64_t> &tags, const std::vector<int64_t> &all_tags,
                                   const std::vector<double> &all_coordinates) {
    std::vector<double> xyz;
    xyz.reserve(3 * tags.size());
    // Both tag lists ascend: one walk finds every node.
    std::size_t i = 0;
    for (int64_t tag : tags) {
        while (all_tags[i] < tag) ++i;
        xyz.insert(xyz.end(), &all_coordinates[3 * i], &all_coordinates[3 * i + 3]);
    }
    return xyz;
}

surface_mesh mesh_part::describe() const {
    const auto edge_count = static_cast<int64_t>(edges.size());
    return {kestrom::describe(records.data(), 1, static_cast<int64_t>(records.size())),
            kestrom::describe(edge_rows.data(), 1, edge_count, 0, edge_columns, order::row_major)};
}

mesh_part cut_part(const prep::prepared_mesh &mesh, const std::vector<int32_t> &owner,
                   std::vector<int32_t> edges_of_rank, int k, std::vector<int32_t> &local) {
    mesh_part p;
    for (std::size_t t = 0; t < owner.size(); ++t)
        if (owner[t] == k) p.own_triangles.push_back(static_cast<int32_t>(t + 1));
    p.edges = std::move(edges_of_rank);
    p.edge_columns = mesh.edge_columns;
    const auto columns = static_cast<std::size_t>(mesh.edge_columns);
    auto row_of = [&](int32_t e) { return &mesh.edges[at(e - 1) * columns]; };

    // The ring's triangles marked, then numbered in ascending order.
    local.assign(mesh.triangles.size(), 0);
    for (int32_t e : p.edges) {
        const int32_t *row = row_of(e);
        for (int32_t j = 0; j < row[EDGE_TRI_COUNT]; ++j) local[at(row[EDGE_FIRST_TRIANGLE + 2 * j] - 1)] = 1;
    }
    for (std::size_t t = 0; t < local.size(); ++t)
        if (local[t] != 0) {
            p.triangles.push_back(static_cast<int32_t>(t + 1));
            local[t] = static_cast<int32_t>(p.triangles.size());
        }

    p.edge_rows.reserve(p.edges.size() * columns);
    for (int32_t e : p.edges) {
        const int32_t *row = row_of(e);
        const std::size_t first = p.edge_rows.size();
        p.edge_rows.insert(p.edge_rows.end(), row, row + columns);
        for (int32_t j = 0; j < row[EDGE_TRI_COUNT]; ++j) {
            int32_t &cell = p.edge_rows[first + at(EDGE_FIRST_TRIANGLE + 2 * j)];
            cell = local[at(cell - 1)];
        }
    }

    p.triangle_ranks.reserve(p.triangles.size());
    p.records.reserve(p.triangles.size());
    p.triangle_nodes.reserve(p.triangles.size());
    p.node_tags.reserve(3 * p.triangles.size());
    for (int32_t t : p.triangles) {
        p.triangle_ranks.push_back(owner[at(t - 1)]);
        p.records.push_back(mesh.triangles[at(t - 1)]);
        p.triangle_nodes.push_back(mesh.triangle_nodes[at(t - 1)]);
        for (int64_t tag : mesh.triangle_nodes[at(t - 1)]) p.node_tags.push_back(tag);
    }
    std::sort(p.node_tags.begin(), p.node_tags.end());
    p.node_tags.erase(std::unique(p.node_tags.begin(), p.node_tags.end()), p.node_tags.end());
    p.node_tags.shrink_to_fit();
    p.node_coordinates = coordinates_of(p.node_tags, mesh.node_tags, mesh.node_coordinates);
    return p;
}

mesh_part whole_part(prep::prepared_mesh &&mesh) {
    mesh_part p;
    const auto triangles = static_cast<int32_t>(mesh.triangles.size());
    p.own_triangles.resize(at(triangles));
    for (int32_t t = 1; t <= triangles; ++t) p.own_triangles[at(t - 1)] = t;
    p.triangles = p.own_triangles;
    p.triangle_ranks.assign(at(triangles), 0);
    p.edge_columns = mesh.edge_columns;
    const int64_t edge_count = mesh.edge_count();
    const auto columns = static_cast<std::size_t>(mesh.edge_columns);
    for (int64_t e = 1; e <= edge_count; ++e)
        if (mesh.edges[at(e - 1) * columns + EDGE_TRI_COUNT] >= 1) p.edges.push_back(static_cast<int32_t>(e));
    if (static_cast<int64_t>(p.edges.size()) == edge_count) {
        p.edge_rows = std::move(mesh.edges);
    } else {
        for (int32_t e : p.edges)
            p.edge_rows.insert(p.edge_rows.end(), &mesh.edges[at(e - 1) * columns],
                               &mesh.edges[at(e) * columns]);
    }
    p.records = std::move(mesh.triangles);
    p.triangle_nodes = std::move(mesh.triangle_nodes);
    p.node_tags = std::move(mesh.node_tags);
    p.node_coordinates = std::move(mesh.node_coordinates);
    return p;
}

mesh_part scatter_parts(MPI_Comm comm, const std::function<mesh_part(int k)> &cut) {
    int rank = 0, ranks = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &ranks);
    mesh_part mine;
    for (int k = 1; k < ranks; ++k) {
        if (rank != 0 && rank != k) {
            // Only the two steps that can fail, for the other ranks.
            together(comm, [] {});
            together(comm, [] {});
            continue;
        }
        mesh_part theirs;
        together(comm, [&] {
            if (rank == 0) theirs = cut(k);
        });
        // The sizes first, so that rank k makes room (or fails) before any
        // payload is on its way.
        int64_t sizes[field_count + 1] = {};
        mesh_part &part = rank == 0 ? theirs : mine;
        if (rank == 0) {
            int i = 0;
            each_field(part, [&](const auto &v) { sizes[i++] = static_cast<int64_t>(v.size()); });
            sizes[field_count] = part.edge_columns;
            MPI_Send(sizes, field_count + 1, MPI_INT64_T, k, 0, comm);
        } else {
            MPI_Recv(sizes, field_count + 1, MPI_INT64_T, 0, 0, comm, MPI_STATUS_IGNORE);
        }
        together(comm, [&] {
            if (rank != k) return;
            int i = 0;
            each_field(part, [&](auto &v) { v.resize(at(sizes[i++])); });
            part.edge_columns = static_cast<int32_t>(sizes[field_count]);
        });
        each_field(part, [&](auto &v) {
            const auto bytes = static_cast<int64_t>(v.size() * sizeof(v[0]));
            if (rank == 0) send_bytes(comm, v.data(), bytes, k);
            else receive_bytes(comm, v.data(), bytes);
        });
    }
    together(comm, [&] {
        if (rank == 0) mine = cut(0);
    });
    return mine;
}

}  // namespace kestrom::mpi::detail
