/* kestrom_prep_solver_arrays() from plain C99.
 *
 *   c_solver_arrays_test MODEL DIR START
 *       prepares MODEL with the Hilbert order, runs both passes along
 *       edge_order from basis_total START, and fails unless the unknowns'
 *       places and every region's incidence equal the files that the
 *       program wrote into DIR with --order hilbert --solver-arrays
 *       --start START, every row of a region is there exactly twice, once
 *       on each of its triangles with its half, and the refusals are a
 *       status and a message with every array null.
 */
#include <kestrom_prep.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "c_check.h"

/* The data of a .npy file (version 1 or 2) and its size in bytes; exits
 * on a file that is not one. */
struct npy {
    char *file;
    const void *data;
    size_t bytes;
};

static struct npy read_npy(const char *dir, const char *name) {
    struct npy n = {NULL, NULL, 0};
    char path[4096];
    long size;
    size_t header;
    FILE *f;
    snprintf(path, sizeof path, "%s/%s", dir, name);
    f = fopen(path, "rb");
    if (!f || fseek(f, 0, SEEK_END) != 0 || (size = ftell(f)) < 12 || fseek(f, 0, SEEK_SET) != 0) {
        fprintf(stderr, "cannot read %s\n", path);
        exit(2);
    }
    n.file = malloc((size_t)size);
    if (!n.file || fread(n.file, 1, (size_t)size, f) != (size_t)size || memcmp(n.file, "\x93NUMPY", 6) != 0) {
        fprintf(stderr, "%s is not a .npy file\n", path);
        exit(2);
    }
    fclose(f);
    if (n.file[6] == 1)
        header = 10 + (size_t)(unsigned char)n.file[8] + 256 * (size_t)(unsigned char)n.file[9];
    else
        header = 12 + (size_t)(unsigned char)n.file[8] + 256 * (size_t)(unsigned char)n.file[9] +
                 65536 * (size_t)(unsigned char)n.file[10];
    n.data = n.file + header;
    n.bytes = (size_t)size - header;
    return n;
}

/* Both passes over the model along edge_order into records, each list
 * sized from its count; returns the set. */
static region_set both_passes(const kestrom_prepared_model *m, region_basis *records, int32_t start) {
    region_set set = {NULL, {NULL, {{0, 0, sizeof(region_basis)}}}, 0};
    int32_t *seen = calloc((size_t)m->last_region + 1, sizeof *seen);
    int32_t *seq = calloc((size_t)m->last_region + 1, sizeof *seq);
    int32_t e, r, source = 1;
    int64_t i;
    set.regions.base = records;
    set.regions.dim[0].extent = m->last_region + 1;
    for (i = 0; i < m->edge_count; ++i) {
        e = m->edge_order[i];
        if (m->edges[(e - 1) * m->edge_columns + EDGE_TRI_COUNT] == 2) KESTROM_2_0(&e, &m->mesh, &set);
        else if (m->edges[(e - 1) * m->edge_columns + EDGE_TRI_COUNT] > 2) KESTROM_3_0(&e, &m->mesh, &set);
    }
    for (r = 0; r <= m->last_region; ++r) {
        /* list_2 column-major, to read through strides other than the rows' */
        region_basis *b = &records[r];
        bounded_array_2 list_1 = {calloc((size_t)b->count_1 + 1, sizeof(basis_row)),
                                  {{1, b->count_1, sizeof(basis_row)}, {0, BASIS_ROW_COLUMNS, 4}}};
        bounded_array_2 list_2 = {calloc((size_t)(b->count_2 + 1) * BASIS_ROW_COLUMNS, 4),
                                  {{1, b->count_2, 4}, {0, BASIS_ROW_COLUMNS, 4 * (int64_t)b->count_2}}};
        b->list_1 = list_1;
        b->list_2 = list_2;
        b->count_1 = b->count_2 = 0;
    }
    set.basis_total = start;
    for (i = 0; i < m->edge_count; ++i) {
        e = m->edge_order[i];
        if (m->edges[(e - 1) * m->edge_columns + EDGE_TRI_COUNT] == 2)
            KESTROM_2(&e, &m->mesh, &set, &source, seen, seq);
        else if (m->edges[(e - 1) * m->edge_columns + EDGE_TRI_COUNT] > 2)
            KESTROM_3(&e, &m->mesh, &set, &source, seen, seq);
    }
    fflush(stdout);
    free(seen);
    free(seq);
    return set;
}

/* Cell c of row k (from 1) of a list. */
static int32_t *cell(const bounded_array_2 *list, int32_t k, int c) {
    return (int32_t *)((char *)list->base + (k - 1) * list->dim[0].stride + c * list->dim[1].stride);
}

/* Each region's incidence as the program wrote it, and each row of the
 * region twice, once on its plus triangle with +1 and once on its minus
 * triangle with -1. */
static void check_incidence(const kestrom_prepared_model *m, const region_basis *records,
                            const kestrom_solver_arrays *a, const char *dir) {
    const struct npy offsets = read_npy(dir, "incidence_offsets.npy"), rows = read_npy(dir, "incidence_rows.npy"),
                     halves = read_npy(dir, "incidence_halves.npy"),
                     numbers = read_npy(dir, "incidence_numbers.npy");
    const int64_t *o = offsets.data, width = m->triangle_count + 1;
    int64_t i, t, k;
    CHECK("a record per region", a->region_count == m->region_count && a->incidence != NULL);
    CHECK("the program's offsets", offsets.bytes == (size_t)(m->region_count * width) * 8);
    for (i = 0; i < a->region_count && offsets.bytes == (size_t)(m->region_count * width) * 8; ++i) {
        const kestrom_prep_incidence *in = &a->incidence[i];
        const region_basis *b = &records[m->regions[i].region];
        const int64_t first = o[i * width], rows_here = (int64_t)b->count_1 + b->count_2;
        int64_t *plus = calloc((size_t)rows_here + 1, sizeof *plus), *minus = calloc((size_t)rows_here + 1, 8);
        int equal = 1;
        CHECK("region", in->region == m->regions[i].region);
        CHECK("rows and entries", in->row_count == rows_here && in->entry_count == 2 * rows_here);
        for (t = 0; t < width; ++t) equal = equal && in->offsets[t] == o[i * width + t] - first;
        CHECK("offsets equal the program's from 0", equal);
        if (in->entry_count > 0) {
            CHECK("rows equal the program's",
                  memcmp(in->rows, (const int32_t *)rows.data + first, (size_t)in->entry_count * 4) == 0);
            CHECK("halves equal the program's",
                  memcmp(in->halves, (const int8_t *)halves.data + first, (size_t)in->entry_count) == 0);
            CHECK("numbers equal the program's",
                  memcmp(in->numbers, (const int32_t *)numbers.data + first, (size_t)in->entry_count * 4) == 0);
        }
        for (t = 1; t < width; ++t)
            for (k = in->offsets[t - 1]; k < in->offsets[t]; ++k) {
                const int32_t row = in->rows[k];
                const int in_1 = row < b->count_1;
                const bounded_array_2 *list = in_1 ? &b->list_1 : &b->list_2;
                const int32_t at = in_1 ? row + 1 : row - b->count_1 + 1;
                CHECK("a row of the region", row >= 0 && row < rows_here);
                if (row < 0 || row >= rows_here) continue;
                CHECK("the row's number", in->numbers[k] == *cell(list, at, BASIS_GLOBAL_INDEX));
                if (in->halves[k] == 1) {
                    ++plus[row];
                    CHECK("plus half on its triangle", *cell(list, at, BASIS_TRI_PLUS) == t);
                } else {
                    ++minus[row];
                    CHECK("minus half on its triangle", in->halves[k] == -1 && *cell(list, at, BASIS_TRI_MINUS) == t);
                }
            }
        for (k = 0, equal = 1; k < rows_here; ++k) equal = equal && plus[k] == 1 && minus[k] == 1;
        CHECK("every row twice, once per half", equal);
        free(plus);
        free(minus);
    }
    free(offsets.file);
    free(rows.file);
    free(halves.file);
    free(numbers.file);
}

static int refused_empty(const kestrom_solver_arrays *a, int32_t status, const char *words) {
    return a->status == status && a->unknowns == NULL && a->unknown_count == 0 && a->incidence == NULL &&
           a->region_count == 0 && strstr(a->message, words) != NULL;
}

/* Faults of the arguments and of the rows: each a status and a message. */
static void check_refusals(kestrom_prepared_model *m, region_set *set, region_basis *records, int32_t start) {
    kestrom_solver_arrays a;
    kestrom_prepared_model unprepared = {0};
    region_basis *b = records;
    int32_t *number, *triangle, kept_number, kept_triangle;
    struct {
        const char *what, *words;
        const kestrom_prepared_model *model;
        const region_set *set;
        int32_t start, number, triangle;
    } cases[6];
    size_t i;
    unprepared.status = KESTROM_PREP_MODEL_ERROR;
    while (b->count_1 == 0) ++b; /* a region with rows: the model has basis functions */
    number = cell(&b->list_1, 1, BASIS_GLOBAL_INDEX);
    triangle = cell(&b->list_1, 1, BASIS_TRI_MINUS);
    kept_number = *number;
    kept_triangle = *triangle;
#define REFUSAL(i, w, text, mm, ss, st, nn, tt) \
    cases[i].what = w;                          \
    cases[i].words = text;                      \
    cases[i].model = mm;                        \
    cases[i].set = ss;                          \
    cases[i].start = st;                        \
    cases[i].number = nn;                       \
    cases[i].triangle = tt
    REFUSAL(0, "null model", "model is a null pointer", NULL, set, start, kept_number, kept_triangle);
    REFUSAL(1, "null set", "set is a null pointer", m, NULL, start, kept_number, kept_triangle);
    REFUSAL(2, "unprepared model", "the model was not prepared", &unprepared, set, start, kept_number,
            kept_triangle);
    REFUSAL(3, "start above basis_total", "is below start", m, set, set->basis_total + 1, kept_number,
            kept_triangle);
    REFUSAL(4, "number outside", "outside", m, set, start, start, kept_triangle);
    REFUSAL(5, "triangle outside", "names triangle", m, set, start, kept_number, (int32_t)m->triangle_count + 1);
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        *number = cases[i].number;
        *triangle = cases[i].triangle;
        CHECK(cases[i].what, kestrom_prep_solver_arrays(cases[i].model, cases[i].set, cases[i].start, &a) ==
                                 KESTROM_PREP_BAD_ARGUMENT);
        CHECK(cases[i].what, refused_empty(&a, KESTROM_PREP_BAD_ARGUMENT, cases[i].words));
        if (!refused_empty(&a, KESTROM_PREP_BAD_ARGUMENT, cases[i].words))
            fprintf(stderr, "  %s: \"%s\"\n", cases[i].what, a.message);
        kestrom_prep_free_solver_arrays(&a);
        CHECK(cases[i].what, a.owner == NULL && a.message == NULL);
        kestrom_prep_free_solver_arrays(&a); /* a second free does nothing */
    }
    *number = kept_number;
    *triangle = kept_triangle;
    CHECK("null arrays", kestrom_prep_solver_arrays(m, set, start, NULL) == KESTROM_PREP_BAD_ARGUMENT);
    kestrom_prep_free_solver_arrays(NULL);
}

int main(int argc, char **argv) {
    kestrom_prep_options options = {0};
    kestrom_prepared_model m;
    kestrom_solver_arrays a;
    region_basis *records;
    region_set set;
    int32_t start, r;
    if (argc != 4) {
        fprintf(stderr, "usage: c_solver_arrays_test MODEL DIR START\n");
        return 2;
    }
    start = atoi(argv[3]);
    options.order = KESTROM_PREP_ORDER_HILBERT;
    if (kestrom_prepare(argv[1], &options, &m) != KESTROM_PREP_OK) {
        fprintf(stderr, "%s\n", m.message);
        kestrom_prep_free(&m);
        return 1;
    }
    records = calloc((size_t)m.last_region + 1, sizeof *records);
    set = both_passes(&m, records, start);

    CHECK("made", kestrom_prep_solver_arrays(&m, &set, start, &a) == KESTROM_PREP_OK);
    CHECK("made", a.status == KESTROM_PREP_OK && strcmp(a.message, "") == 0);
    {
        const struct npy unknowns = read_npy(argv[2], "unknowns.npy");
        CHECK("one place per unknown", a.unknown_count == set.basis_total - start);
        CHECK("places equal the program's", unknowns.bytes == (size_t)a.unknown_count * 32 &&
                                                memcmp(a.unknowns, unknowns.data, unknowns.bytes) == 0);
        free(unknowns.file);
    }
    check_incidence(&m, records, &a, argv[2]);
    kestrom_prep_free_solver_arrays(&a);
    CHECK("freed", a.owner == NULL && a.unknowns == NULL && a.incidence == NULL);
    check_refusals(&m, &set, records, start);

    for (r = 0; r <= m.last_region; ++r) {
        free(records[r].list_1.base);
        free(records[r].list_2.base);
    }
    free(records);
    kestrom_prep_free(&m);
    if (failures == 0) printf("the solver arrays of %s equal the program's\n", argv[1]);
    return failures != 0;
}
