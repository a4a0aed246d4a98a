// Runs the counting and the filling pass over a mesh given as a text file and
// prints every region's basis lists.
//
//   basis_lists MESH_FILE
//
// The file holds, after '#' comments:
//   triangles FIRST      then one line per triangle, numbered from FIRST:
//                        surface_tag region_a region_b face_kind active_a active_b
//   edges FIRST          then one line per edge, numbered from FIRST:
//                        tri_count node_1 node_2, then triangle and free vertex
//                        of each triangle (in cyclic order at a junction)
//   regions FIRST LAST   the region numbers the lists are built for
#include "kestrom.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct text_mesh {
    int64_t first_triangle = 1, first_edge = 1;
    int32_t first_region = 1, last_region = 1;
    std::vector<mesh_triangle> triangles;
    std::vector<std::vector<int32_t>> edge_rows;
};

bool read_mesh(std::istream &in, text_mesh &m, std::string &error) {
    std::string line, section;
    int line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;
        if (first == "triangles" || first == "edges" || first == "regions") {
            section = first;
            bool ok = first == "triangles" ? static_cast<bool>(words >> m.first_triangle)
                      : first == "edges"   ? static_cast<bool>(words >> m.first_edge)
                                           : static_cast<bool>(words >> m.first_region >> m.last_region);
            if (!ok) return error = "line " + std::to_string(line_number) + ": bad header", false;
            continue;
        }
        std::istringstream values(line);
        std::vector<int32_t> v;
        for (long long x; values >> x;) v.push_back(static_cast<int32_t>(x));
        if (!values.eof()) return error = "line " + std::to_string(line_number) + ": not a number", false;
        if (section == "triangles" && v.size() == 6) {
            m.triangles.push_back({v[0], v[1], v[2], v[3], v[4], v[5]});
        } else if (section == "edges" && v.size() >= 3 && v[0] >= 0 &&
                   v.size() == 3 + 2 * static_cast<std::size_t>(v[0])) {
            m.edge_rows.push_back(v);
        } else {
            return error = "line " + std::to_string(line_number) + ": unexpected line", false;
        }
    }
    if (m.last_region < m.first_region || m.first_region < 0)
        return error = "regions: need 0 <= FIRST <= LAST", false;
    return true;
}

void print_list(const kestrom::basis_lists &lists, int32_t region, int list) {
    const int32_t count = lists.count(region, list);
    std::printf("region %d list_%d: %d row%s\n", region, list, count, count == 1 ? "" : "s");
    if (count == 0) return;
    std::printf("  %4s %5s %6s %6s %8s %6s %8s %6s %5s %6s %6s %4s\n", "row", "edge", "node_1", "node_2",
                "tri_plus", "v_plus", "tri_minus", "v_minus", "local", "global", "source", "seq");
    for (int32_t k = 1; k <= count; ++k) {
        const basis_row &r = lists.row(region, list, k);
        std::printf("  %4d %5d %6d %6d %8d %6d %8d %6d %5d %6d %6d %4d\n", k, r.edge, r.node_1, r.node_2,
                    r.tri_plus, r.vertex_plus, r.tri_minus, r.vertex_minus, r.local_index, r.global_index,
                    r.source_id, r.region_seq);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MESH_FILE\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file) {
        std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
        return 1;
    }
    text_mesh m;
    std::string error;
    if (!read_mesh(file, m, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], error.c_str());
        return 1;
    }

    // The edge table, column-major as a Fortran solver would store it, with
    // columns 0..2n+2 for the largest n.
    std::size_t columns = 7;
    for (const auto &row : m.edge_rows) columns = std::max(columns, row.size());
    const std::size_t edge_count = m.edge_rows.size();
    std::vector<int32_t> table(edge_count * columns, 0);
    for (std::size_t e = 0; e < edge_count; ++e)
        for (std::size_t c = 0; c < m.edge_rows[e].size(); ++c) table[c * edge_count + e] = m.edge_rows[e][c];

    surface_mesh mesh;
    mesh.triangles =
        kestrom::describe(m.triangles.data(), m.first_triangle, static_cast<int64_t>(m.triangles.size()));
    mesh.edges = kestrom::describe(table.data(), m.first_edge, static_cast<int64_t>(edge_count), 0,
                                   static_cast<int64_t>(columns), kestrom::order::column_major);

    // Every edge number must name a triangle of the mesh; the library trusts
    // its input, so the reader checks what the file claims.
    for (std::size_t e = 0; e < edge_count; ++e)
        for (int32_t k = 1; k <= m.edge_rows[e][0]; ++k) {
            const int64_t t = m.edge_rows[e][static_cast<std::size_t>(2 * k + 1)];
            if (t < m.first_triangle || t >= m.first_triangle + static_cast<int64_t>(m.triangles.size())) {
                std::fprintf(stderr, "%s: edge %lld names triangle %lld, which is not in the mesh\n", argv[0],
                             static_cast<long long>(m.first_edge + static_cast<int64_t>(e)),
                             static_cast<long long>(t));
                return 1;
            }
        }
    for (const mesh_triangle &t : m.triangles)
        for (int32_t r : {t.region_a, t.region_b})
            if (r < m.first_region || r > m.last_region) {
                std::fprintf(stderr, "%s: region %d is outside regions %d..%d\n", argv[0], r, m.first_region,
                             m.last_region);
                return 1;
            }

    std::vector<int32_t> edges(edge_count);
    std::iota(edges.begin(), edges.end(), static_cast<int32_t>(m.first_edge));
    kestrom::basis_lists lists(m.first_region, m.last_region);
    lists.build(mesh, edges, /*source_id=*/1);

    std::printf("%zu edges, %zu triangles, %d basis functions\n", edge_count, m.triangles.size(),
                lists.set().basis_total);
    for (int32_t r = m.first_region; r <= m.last_region; ++r) {
        print_list(lists, r, 1);
        print_list(lists, r, 2);
    }
    return 0;
}
