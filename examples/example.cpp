// Both passes over the same tetrahedron with a fin, from C++, with the
// caller's own triangle records and a row-major edge table.
#include <kestrom.hpp>

#include <cstdio>
#include <vector>

struct solver_triangle {
    int id;  // the solver's own data, never read
    double area;
    mesh_triangle physics;  // the six fields the library reads
};

int main() {
    std::vector<solver_triangle> tris(5);
    for (int t = 0; t < 4; ++t) tris[t] = {t, 0.5, {10, 2, 1, FACE_INTERFACE, 1, 1}};
    tris[4] = {4, 0.5, {20, 1, 1, FACE_METAL, 1, 1}};
    std::vector<int32_t> table = {// 6 edges by columns 0..8, row by row
                                  3, 1, 2, 1, 3, 5, 5, 2, 4, 2, 1, 3, 1, 2, 3, 4, 0, 0,
                                  2, 1, 4, 2, 2, 3, 3, 0, 0, 2, 2, 3, 1, 1, 4, 4, 0, 0,
                                  2, 2, 4, 2, 1, 4, 3, 0, 0, 2, 3, 4, 3, 1, 4, 2, 0, 0};

    surface_mesh mesh;
    mesh.triangles = kestrom::describe_triangles(tris.data(), 1, 5, &solver_triangle::physics);
    mesh.edges = kestrom::describe(table.data(), 1, 6, 0, 9, kestrom::order::row_major);

    kestrom::basis_lists lists(1, 2);  // regions 1 and 2
    lists.build(mesh, std::vector<int32_t>{1, 2, 3, 4, 5, 6}, /*source_id=*/1);

    std::printf("%d basis functions\n", lists.set().basis_total);
    for (int32_t region = 1; region <= 2; ++region)
        for (int32_t k = 1; k <= lists.count(region, 1); ++k) {
            const basis_row &r = lists.row(region, 1, k);
            std::printf("region %d row %d: edge %d, triangles %d -> %d, basis function %d\n", region, k,
                        r.edge, r.tri_plus, r.tri_minus, r.global_index);
        }
}
