/* The whole protocol from C, over a mesh of two-triangle and junction edges:
 * a dielectric tetrahedron (region 2) in free space (region 1) with a metal
 * fin on its edge 1-2. Edge table column-major with edges from 1. */
#include "kestrom.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EDGES 6
#define COLUMNS 9

static int failures = 0, checks = 0;

static void expect(int ok, const char *what, int region, int list, int row) {
    ++checks;
    if (!ok) {
        ++failures;
        printf("FAILED: %s (region %d, list_%d, row %d)\n", what, region, list, row);
    }
}

int main(void) {
    static const int32_t rows[EDGES][COLUMNS] = {{3, 1, 2, 1, 3, 5, 5, 2, 4}, {2, 1, 3, 1, 2, 3, 4},
                                                 {2, 1, 4, 2, 2, 3, 3},       {2, 2, 3, 1, 1, 4, 4},
                                                 {2, 2, 4, 2, 1, 4, 3},       {2, 3, 4, 3, 1, 4, 2}};
    /* Expected list_1 rows of region 1 and 2: edge, tri_plus, tri_minus, global. */
    static const int32_t region_1[7][4] = {{1, 5, 2, 1}, {1, 1, 5, 1}, {2, 3, 1, 2}, {3, 3, 2, 4},
                                           {4, 4, 1, 6}, {5, 4, 2, 8}, {6, 4, 3, 10}};
    static const int32_t region_2[6][4] = {{1, 2, 1, 1}, {2, 1, 3, 2}, {3, 2, 3, 4},
                                           {4, 1, 4, 6}, {5, 2, 4, 8}, {6, 3, 4, 10}};
    mesh_triangle tris[5];
    int32_t table[COLUMNS][EDGES];
    region_basis regions[2];
    int32_t *storage[2][2];
    int32_t seen[3] = {0, 0, 0}, seq[3] = {4, 4, 4}, source = 9, e, r, c, k, list;
    surface_mesh mesh;
    region_set set;

    for (k = 0; k < 4; ++k) {
        mesh_triangle t = {10, 2, 1, FACE_INTERFACE, 1, 1};
        tris[k] = t;
    }
    {
        mesh_triangle fin = {20, 1, 1, FACE_METAL, 1, 1};
        tris[4] = fin;
    }
    memset(table, 0, sizeof table);
    for (e = 0; e < EDGES; ++e)
        for (c = 0; c < COLUMNS; ++c) table[c][e] = rows[e][c];

    mesh.triangles.base = tris;
    mesh.triangles.dim[0].lower_bound = 1;
    mesh.triangles.dim[0].extent = 5;
    mesh.triangles.dim[0].stride = sizeof(mesh_triangle);
    mesh.edges.base = table;
    mesh.edges.dim[0].lower_bound = 1;
    mesh.edges.dim[0].extent = EDGES;
    mesh.edges.dim[0].stride = sizeof(int32_t);
    mesh.edges.dim[1].lower_bound = 0;
    mesh.edges.dim[1].extent = COLUMNS;
    mesh.edges.dim[1].stride = EDGES * sizeof(int32_t);

    memset(regions, 0, sizeof regions);
    set.caller_data = NULL;
    set.regions.base = regions;
    set.regions.dim[0].lower_bound = 1;
    set.regions.dim[0].extent = 2;
    set.regions.dim[0].stride = sizeof(region_basis);
    set.basis_total = 0;

    for (e = 1; e <= EDGES; ++e)
        if (rows[e - 1][0] == 2) KESTROM_2_0(&e, &mesh, &set);
        else KESTROM_3_0(&e, &mesh, &set);
    expect(regions[0].count_1 == 7 && regions[0].count_2 == 5, "region 1 counts", 1, 0, 0);
    expect(regions[1].count_1 == 6 && regions[1].count_2 == 5, "region 2 counts", 2, 0, 0);
    expect(set.basis_total == 0, "counting leaves basis_total", 0, 0, 0);

    /* Lists column-major, rows from 1, columns 0..10, sized to the counts. */
    for (r = 0; r < 2; ++r)
        for (list = 0; list < 2; ++list) {
            bounded_array_2 *d = list == 0 ? &regions[r].list_1 : &regions[r].list_2;
            int32_t n = list == 0 ? regions[r].count_1 : regions[r].count_2;
            storage[r][list] = calloc((size_t)n * BASIS_ROW_COLUMNS, sizeof(int32_t));
            d->base = storage[r][list];
            d->dim[0].lower_bound = 1;
            d->dim[0].extent = n;
            d->dim[0].stride = sizeof(int32_t);
            d->dim[1].lower_bound = 0;
            d->dim[1].extent = BASIS_ROW_COLUMNS;
            d->dim[1].stride = n * (int64_t)sizeof(int32_t);
        }
    for (r = 0; r < 2; ++r) regions[r].count_1 = regions[r].count_2 = 0;

    for (e = 1; e <= EDGES; ++e)
        if (rows[e - 1][0] == 2) KESTROM_2(&e, &mesh, &set, &source, seen, seq);
        else KESTROM_3(&e, &mesh, &set, &source, seen, seq);

    expect(set.basis_total == 11, "basis_total after filling", 0, 0, 0);
    expect(regions[0].count_1 == 7 && regions[1].count_1 == 6, "list_1 filled exactly", 0, 1, 0);
    expect(regions[0].count_2 == 5 && regions[1].count_2 == 5, "list_2 filled exactly", 0, 2, 0);
    for (r = 0; r < 2; ++r) {
        int32_t n = regions[r].count_1;
        for (k = 0; k < n; ++k) {
            const int32_t *want = r == 0 ? region_1[k] : region_2[k];
            const int32_t *col = storage[r][0];
#define CELL(column) col[(column)*n + k]
            expect(CELL(BASIS_EDGE) == want[0], "edge", r + 1, 1, k + 1);
            expect(CELL(BASIS_NODE_1) == rows[want[0] - 1][1], "node_1", r + 1, 1, k + 1);
            expect(CELL(BASIS_TRI_PLUS) == want[1], "tri_plus", r + 1, 1, k + 1);
            expect(CELL(BASIS_TRI_MINUS) == want[2], "tri_minus", r + 1, 1, k + 1);
            expect(CELL(BASIS_LOCAL_INDEX) == k + 1, "local_index", r + 1, 1, k + 1);
            expect(CELL(BASIS_GLOBAL_INDEX) == want[3], "global_index", r + 1, 1, k + 1);
            expect(CELL(BASIS_SOURCE_ID) == 9, "source_id", r + 1, 1, k + 1);
            expect(CELL(BASIS_REGION_SEQ) == 5, "region_seq", r + 1, 1, k + 1);
#undef CELL
        }
    }
    expect(seen[1] == 1 && seen[2] == 1 && seen[0] == 0, "region_seen", 0, 0, 0);
    expect(seq[1] == 5 && seq[2] == 5 && seq[0] == 4, "region_seq", 0, 0, 0);

    for (r = 0; r < 2; ++r)
        for (list = 0; list < 2; ++list) free(storage[r][list]);
    printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
