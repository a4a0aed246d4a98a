/* Both passes over a Gmsh model that the preparation reads, from C:
 *
 *   prepare_c MODEL [METAL_NAME]...
 *
 * MODEL is a .msh, or a .geo, .step or .brep model; every METAL_NAME is a
 * physical-surface name taken as metal besides "metal". Prints the number
 * of basis functions and every region's list sizes. */
#include <kestrom_prep.h>

#include <stdio.h>
#include <stdlib.h>

/* Rows 1..count of a list, stored as compact basis rows. */
static bounded_array_2 rows_for(int32_t count) {
    bounded_array_2 list = {calloc((size_t)count + 1, sizeof(basis_row)),
                            {{1, count, sizeof(basis_row)}, {0, BASIS_ROW_COLUMNS, sizeof(int32_t)}}};
    return list;
}

int main(int argc, char **argv) {
    kestrom_prep_options options = {0};
    kestrom_prepared_model m;
    region_basis *regions;
    region_set set = {0};
    int32_t *seen, *seq, e, r, source = 1;
    int64_t i;

    if (argc < 2) {
        fprintf(stderr, "usage: prepare_c MODEL [METAL_NAME]...\n");
        return 2;
    }
    options.metal_names = (const char *const *)argv + 2;
    options.metal_name_count = argc - 2;
    if (kestrom_prepare(argv[1], &options, &m) != KESTROM_PREP_OK) {
        fprintf(stderr, "%s\n", m.message); /* kestrom: cannot open ... */
        kestrom_prep_free(&m);
        return 1;
    }
    for (i = 0; i < m.note_count; ++i) fprintf(stderr, "note: %s\n", m.notes[i]);

    /* Regions 0..last_region; m.mesh describes triangles 1..T and edges 1..E. */
    regions = calloc((size_t)m.last_region + 1, sizeof *regions);
    seen = calloc((size_t)m.last_region + 1, sizeof *seen);
    seq = calloc((size_t)m.last_region + 1, sizeof *seq);
    set.regions.base = regions;
    set.regions.dim[0].lower_bound = 0;
    set.regions.dim[0].extent = m.last_region + 1;
    set.regions.dim[0].stride = sizeof(region_basis);

    for (e = 1; e <= m.edge_count; ++e) { /* counting pass */
        const int32_t n = m.edges[(e - 1) * m.edge_columns + EDGE_TRI_COUNT];
        if (n == 2) KESTROM_2_0(&e, &m.mesh, &set);
        else if (n > 2) KESTROM_3_0(&e, &m.mesh, &set);
    }
    for (r = 0; r <= m.last_region; ++r) { /* lists from the counts */
        regions[r].list_1 = rows_for(regions[r].count_1);
        regions[r].list_2 = rows_for(regions[r].count_2);
        regions[r].count_1 = regions[r].count_2 = 0;
    }
    for (e = 1; e <= m.edge_count; ++e) { /* filling pass */
        const int32_t n = m.edges[(e - 1) * m.edge_columns + EDGE_TRI_COUNT];
        if (n == 2) KESTROM_2(&e, &m.mesh, &set, &source, seen, seq);
        else if (n > 2) KESTROM_3(&e, &m.mesh, &set, &source, seen, seq);
    }

    printf("%lld edges, %lld triangles, %d basis functions\n", (long long)m.edge_count,
           (long long)m.triangle_count, set.basis_total);
    for (r = 0; r <= m.last_region; ++r) {
        printf("region %d list_1: %d row%s\n", r, regions[r].count_1, regions[r].count_1 == 1 ? "" : "s");
        printf("region %d list_2: %d row%s\n", r, regions[r].count_2, regions[r].count_2 == 1 ? "" : "s");
        free(regions[r].list_1.base);
        free(regions[r].list_2.base);
    }
    free(regions);
    free(seen);
    free(seq);
    kestrom_prep_free(&m);
    return 0;
}
