/* Both passes over a dielectric tetrahedron (region 2) in free space
 * (region 1) with a metal fin on its edge 1-2, called from C. */
#include <kestrom.h>
#include <stdio.h>
#include <stdlib.h>

#define EDGES 6
#define COLUMNS 9 /* columns 0..8: up to three triangles at an edge */

int main(void) {
    mesh_triangle tris[5] = {/* surface_tag, region_a, region_b, face_kind, active_a, active_b */
                             {10, 2, 1, FACE_INTERFACE, 1, 1},
                             {10, 2, 1, FACE_INTERFACE, 1, 1},
                             {10, 2, 1, FACE_INTERFACE, 1, 1},
                             {10, 2, 1, FACE_INTERFACE, 1, 1},
                             {20, 1, 1, FACE_METAL, 1, 1}};
    /* One row per edge: tri_count, nodes, then triangle and free vertex. */
    const int32_t rows[EDGES][COLUMNS] = {{3, 1, 2, 1, 3, 5, 5, 2, 4}, {2, 1, 3, 1, 2, 3, 4},
                                          {2, 1, 4, 2, 2, 3, 3},       {2, 2, 3, 1, 1, 4, 4},
                                          {2, 2, 4, 2, 1, 4, 3},       {2, 3, 4, 3, 1, 4, 2}};
    surface_mesh mesh = {
        {tris, {{1, 5, sizeof(mesh_triangle)}}},
        /* edges 1..6 by columns 0..8, stored row by row */
        {(void *)rows, {{1, EDGES, COLUMNS * sizeof(int32_t)}, {0, COLUMNS, sizeof(int32_t)}}}};
    region_basis regions[2] = {{0}, {0}}; /* regions 1 and 2 */
    region_set set = {NULL, {regions, {{1, 2, sizeof(region_basis)}}}, 0};
    int32_t seen[3] = {0, 0, 0}, seq[3] = {0, 0, 0}, source = 1;
    int32_t e, r;

    for (e = 1; e <= EDGES; ++e) /* counting pass */
        if (rows[e - 1][0] == 2) KESTROM_2_0(&e, &mesh, &set);
        else KESTROM_3_0(&e, &mesh, &set);

    for (r = 0; r < 2; ++r) { /* lists of rows 1..count, columns 0..10 */
        region_basis *b = &regions[r];
        bounded_array_2 *lists[2] = {&b->list_1, &b->list_2};
        int32_t counts[2] = {b->count_1, b->count_2}, k;
        for (k = 0; k < 2; ++k) {
            bounded_array_2 list = {
                calloc(counts[k] + 1, sizeof(basis_row)),
                {{1, counts[k], sizeof(basis_row)}, {0, BASIS_ROW_COLUMNS, sizeof(int32_t)}}};
            *lists[k] = list;
        }
        b->count_1 = b->count_2 = 0;
    }

    for (e = 1; e <= EDGES; ++e) /* filling pass */
        if (rows[e - 1][0] == 2) KESTROM_2(&e, &mesh, &set, &source, seen, seq);
        else KESTROM_3(&e, &mesh, &set, &source, seen, seq);

    printf("%d basis functions\n", set.basis_total);
    for (r = 0; r < 2; ++r) {
        const basis_row *list_1 = regions[r].list_1.base;
        int32_t k;
        for (k = 0; k < regions[r].count_1; ++k)
            printf("region %d row %d: edge %d, triangles %d -> %d, basis function %d\n", r + 1, k + 1,
                   list_1[k].edge, list_1[k].tri_plus, list_1[k].tri_minus, list_1[k].global_index);
        free(regions[r].list_1.base);
        free(regions[r].list_2.base);
    }
    return 0;
}
