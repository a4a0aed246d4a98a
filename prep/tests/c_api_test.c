/* kestrom_prep.h from plain C99.
 *
 *   c_api_test refusals     every failure is a status and the program's
 *                           message, with nothing printed and nothing left
 *                           allocated; so is a prepared model's reading
 *   c_api_test threads MODEL   eight threads prepare MODEL at once, three
 *                           times each, and every one gets the same records
 *   c_api_test figures MODEL [--metal NAME]... [--inactive REGION]...
 *                      [--start N] [--source-id N] [--mesh-size H] [--order hilbert]
 *                           prepares MODEL, runs both passes over its
 *                           records and prints the figures that
 *                           c_api_figures.cmake compares with the model's
 *                           hand-derived ones
 */
#define _GNU_SOURCE /* dlvsym */
#include <kestrom_prep.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <math.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "c_check.h"

/* ---- figures ---------------------------------------------------------- */

static int figures(int argc, char **argv) {
    const char *names[8];
    int32_t inactive[8];
    kestrom_prep_options options = {0};
    kestrom_prepared_model m;
    region_basis *records;
    int32_t *seen, *seq, e, r, source = 1, start = 0;
    int i;

    options.metal_names = names;
    options.inactive_regions = inactive;
    for (i = 3; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--metal") == 0 && options.metal_name_count < 8)
            names[options.metal_name_count++] = argv[i + 1];
        else if (strcmp(argv[i], "--inactive") == 0 && options.inactive_region_count < 8)
            inactive[options.inactive_region_count++] = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--start") == 0) start = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--source-id") == 0) source = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--mesh-size") == 0) options.mesh_size = atof(argv[i + 1]);
        else if (strcmp(argv[i], "--order") == 0 && strcmp(argv[i + 1], "hilbert") == 0)
            options.order = KESTROM_PREP_ORDER_HILBERT;
    }
    if (kestrom_prepare(argv[2], &options, &m) != KESTROM_PREP_OK) {
        fprintf(stderr, "%s\n", m.message);
        kestrom_prep_free(&m);
        return 1;
    }

    /* With an order, both passes take the edges in it: every edge once. */
    if (options.order == KESTROM_PREP_ORDER_HILBERT) {
        char *taken = calloc((size_t)m.edge_count + 1, 1);
        int permutation = m.edge_order != NULL;
        for (i = 0; permutation && i < m.edge_count; ++i) {
            e = m.edge_order[i];
            permutation = e >= 1 && e <= m.edge_count && !taken[e];
            if (permutation) taken[e] = 1;
        }
        free(taken);
        if (!permutation) {
            fprintf(stderr, "edge_order is not a permutation of the edges\n");
            kestrom_prep_free(&m);
            return 1;
        }
    } else if (m.edge_order != NULL) {
        fprintf(stderr, "edge_order given for the edge table's order\n");
        kestrom_prep_free(&m);
        return 1;
    }

    /* The region set spans 0..last_region, every list sized from its count. */
    records = calloc((size_t)m.last_region + 1, sizeof *records);
    seen = calloc((size_t)m.last_region + 1, sizeof *seen);
    seq = calloc((size_t)m.last_region + 1, sizeof *seq);
    {
        region_set set = {NULL, {records, {{0, m.last_region + 1, sizeof(region_basis)}}}, 0};
        for (i = 0; i < m.edge_count; ++i) {
            int32_t n;
            e = m.edge_order ? m.edge_order[i] : (int32_t)(i + 1);
            n = m.edges[(e - 1) * m.edge_columns + EDGE_TRI_COUNT];
            if (n == 2) KESTROM_2_0(&e, &m.mesh, &set);
            else if (n > 2) KESTROM_3_0(&e, &m.mesh, &set);
        }
        for (r = 0; r <= m.last_region; ++r) {
            region_basis *b = &records[r];
            bounded_array_2 *lists[2];
            int32_t counts[2], k;
            lists[0] = &b->list_1;
            lists[1] = &b->list_2;
            counts[0] = b->count_1;
            counts[1] = b->count_2;
            for (k = 0; k < 2; ++k) {
                bounded_array_2 list = {
                    calloc((size_t)counts[k] + 1, sizeof(basis_row)),
                    {{1, counts[k], sizeof(basis_row)}, {0, BASIS_ROW_COLUMNS, sizeof(int32_t)}}};
                *lists[k] = list;
            }
            b->count_1 = b->count_2 = 0;
        }
        set.basis_total = start;
        for (i = 0; i < m.edge_count; ++i) {
            int32_t n;
            e = m.edge_order ? m.edge_order[i] : (int32_t)(i + 1);
            n = m.edges[(e - 1) * m.edge_columns + EDGE_TRI_COUNT];
            if (n == 2) KESTROM_2(&e, &m.mesh, &set, &source, seen, seq);
            else if (n > 2) KESTROM_3(&e, &m.mesh, &set, &source, seen, seq);
        }
        fflush(stdout);
        printf("%lld triangles, %lld edges, %d basis functions\n", (long long)m.triangle_count,
               (long long)m.edge_count, set.basis_total);
    }
    for (i = 0; i < m.region_count; ++i) {
        const region_basis *b = &records[m.regions[i].region];
        printf("region %d \"%s\"%s list_1: %d list_2: %d\n", m.regions[i].region, m.regions[i].name,
               m.regions[i].metal_filled ? " metal" : "", b->count_1, b->count_2);
    }
    for (i = 0; i < m.unknown_name_count; ++i) printf("unknown name: %s\n", m.unknown_names[i]);
    for (r = 0; r <= m.last_region; ++r) {
        free(records[r].list_1.base);
        free(records[r].list_2.base);
    }
    free(records);
    free(seen);
    free(seq);
    kestrom_prep_free(&m);
    return 0;
}

/* ---- refusals --------------------------------------------------------- */

static char folder[64];

/* The path of name in the scratch folder, with text written to it unless
 * text is null; each path stays valid to the end. */
static const char *scratch(const char *name, const char *text) {
    static char path[64][128];
    static int next = 0;
    char *p = path[next++ % 64];
    snprintf(p, 128, "%s/%s", folder, name);
    if (text) {
        FILE *f = fopen(p, "w");
        fputs(text, f);
        fclose(f);
    }
    return p;
}

/* kestrom_prepare with standard output and error caught in a file; what
 * they received goes to printed. */
static int32_t prepare_quietly(const char *path, const kestrom_prep_options *options,
                               kestrom_prepared_model *m, char *printed, size_t size) {
    const char *log = scratch("printed.txt", NULL);
    const int fd = open(log, O_RDWR | O_CREAT | O_TRUNC, 0600);
    const int out = dup(1), err = dup(2);
    int32_t status;
    ssize_t n;
    fflush(stdout);
    fflush(stderr);
    dup2(fd, 1);
    dup2(fd, 2);
    status = kestrom_prepare(path, options, m);
    fflush(stdout);
    fflush(stderr);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    lseek(fd, 0, SEEK_SET);
    n = read(fd, printed, size - 1);
    printed[n > 0 ? n : 0] = '\0';
    close(fd);
    return status;
}

static int refused_empty(const kestrom_prepared_model *m) {
    return m->triangles == NULL && m->edges == NULL && m->node_tags == NULL && m->node_coordinates == NULL &&
           m->triangle_nodes == NULL && m->regions == NULL && m->triangle_count == 0 && m->edge_count == 0 &&
           m->node_count == 0 && m->region_count == 0 && m->note_count == 0 && m->mesh.triangles.base == NULL;
}

/* The entry points that callers built against the records before the edge
 * order reach: they read and write those records only as far as they
 * went then. */
int32_t prepare_before_order(const char *path, const void *options, void *model);
void free_before_order(void *model);
__asm__(".symver prepare_before_order,kestrom_prepare@KESTROM_PREP_1");
__asm__(".symver free_before_order,kestrom_prep_free@KESTROM_PREP_1");
/* The entry point that callers built against the options before threads
 * reach. */
int32_t prepare_before_threads(const char *path, const void *options, kestrom_prepared_model *model);
__asm__(".symver prepare_before_threads,kestrom_prepare@KESTROM_PREP_2");

/* An earlier caller's records, each with bytes of its own right after it
 * that the library must leave alone. */
static int earlier_callers_keep_working(const char *path) {
    enum { filler = 0x5a };
    const size_t options_size = offsetof(kestrom_prep_options, order);
    const size_t model_size = offsetof(kestrom_prepared_model, edge_order);
    unsigned char options[sizeof(kestrom_prep_options) + 16], model[sizeof(kestrom_prepared_model) + 16];
    kestrom_prepared_model seen;
    size_t i;
    int untouched = 1;
    memset(options, filler, sizeof options); /* an order of 0x5a5a5a5a, were it read */
    memset(options, 0, options_size);
    memset(model, filler, sizeof model);
    CHECK("earlier layout prepares", prepare_before_order(path, options, model) == KESTROM_PREP_OK);
    memcpy(&seen, model, model_size);
    CHECK("earlier layout prepares", seen.triangle_count > 0 && seen.triangles != NULL);
    for (i = model_size; i < sizeof model; ++i) untouched = untouched && model[i] == filler;
    CHECK("nothing written past the earlier model", untouched);
    free_before_order(model);
    memcpy(&seen, model, model_size);
    CHECK("earlier layout freed", seen.owner == NULL && seen.triangles == NULL);
    for (i = model_size; i < sizeof model; ++i) untouched = untouched && model[i] == filler;
    CHECK("nothing cleared past the earlier model", untouched);
    /* Options that end before threads, followed by bytes that would be
     * threads of 0x5a5a5a5a, refused, were they read. */
    memset(options, filler, sizeof options);
    memset(options, 0, offsetof(kestrom_prep_options, threads));
    CHECK("options before threads prepare",
          prepare_before_threads(path, options, &seen) == KESTROM_PREP_OK && seen.triangle_count > 0);
    kestrom_prep_free(&seen);
    return untouched;
}

static int refusals(void) {
    /* A node tag of 2^31 makes Gmsh's reader die of a signal. */
    const char *dies =
        "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n"
        "$Nodes\n1 3 1 2147483648\n2 1 0 3\n1\n2\n2147483648\n0 0 0\n1 0 0\n0 1 0\n$EndNodes\n"
        "$Elements\n1 1 1 1\n2 1 2 1\n1 1 2 2147483648\n$EndElements\n";
    /* A triangle with a node at NaN, and a box whose faces are "ground". */
    const char *nan_node =
        "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n"
        "$Nodes\n1 3 1 3\n2 1 0 3\n1\n2\n3\n0 0 0\nnan 0 0\n0 1 0\n$EndNodes\n"
        "$Elements\n1 1 1 1\n2 1 2 1\n1 1 2 3\n$EndElements\n";
    const char *grounded =
        "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
        "Physical Volume(1) = {1};\nPhysical Surface(\"ground\") = {1:6};\n"
        "Mesh.MeshSizeMax = 0.5;\n";
    const char *const no_name[] = {NULL}, *const typed[] = {"gnd"};
    kestrom_prep_options mistyped = {0};
    const int32_t below_zero[] = {-1};
    kestrom_prep_options names_missing = {0}, count_below_zero = {0}, region_below_zero = {0},
                         size_below_zero = {0}, size_not_a_number = {0}, time_below_zero = {0},
                         time_not_a_number = {0}, triangles_below_zero = {0}, no_such_order = {0},
                         threads_below_zero = {0}, tolerance_below_zero = {0};
    struct refusal {
        const char *what, *path;
        const kestrom_prep_options *options;
        int32_t status;
        const char *message_start, *message_also;
    };
    char missing[160], words_start[160];
    struct refusal cases[17];
    kestrom_prepared_model m;
    char printed[4096];
    size_t i;

    strcpy(folder, "/tmp/kestrom-prep-c-XXXXXX");
    if (!mkdtemp(folder)) return 1;
    snprintf(missing, sizeof missing, "kestrom: cannot open %s: No such file or directory",
             scratch("nowhere.msh", NULL));
    snprintf(words_start, sizeof words_start, "kestrom: Gmsh cannot read %s", scratch("words.msh", NULL));
    mistyped.metal_name_count = 1;
    mistyped.metal_names = typed;
    names_missing.metal_name_count = 1;
    names_missing.metal_names = no_name;
    count_below_zero.inactive_region_count = -2;
    region_below_zero.inactive_regions = below_zero;
    region_below_zero.inactive_region_count = 1;
    size_below_zero.mesh_size = -0.5;
    size_not_a_number.mesh_size = nan("");
    no_such_order.order = 2;
    time_below_zero.timeout_seconds = -1;
    time_not_a_number.timeout_seconds = nan("");
    triangles_below_zero.max_triangles = -5;
    threads_below_zero.threads = -1;
    tolerance_below_zero.merge_tolerance = -1e-6;
    {
        const struct refusal table[17] = {
            {"missing file", scratch("nowhere.msh", NULL), NULL, KESTROM_PREP_MODEL_ERROR, missing, ""},
            {"not a mesh", scratch("words.msh", "these are words\n"), NULL, KESTROM_PREP_MODEL_ERROR,
             words_start, ""},
            {"reader dies", scratch("huge.msh", dies), NULL, KESTROM_PREP_MODEL_ERROR,
             "kestrom: Gmsh's reader died on ", "the file is damaged"},
            {"a node at NaN", scratch("nan.msh", nan_node), NULL, KESTROM_PREP_MODEL_ERROR,
             "kestrom: node 2 is at (nan, 0, 0), not a point of space", ""},
            {"a metal name the model lacks", scratch("grounded.geo", grounded), &mistyped,
             KESTROM_PREP_BAD_ARGUMENT,
             "kestrom: metal name \"gnd\" matches no physical surface of the model",
             "the model's physical surfaces are \"ground\""},
            {"null path", NULL, NULL, KESTROM_PREP_BAD_ARGUMENT, "kestrom_prepare: path is a null pointer",
             ""},
            {"null metal name", "any.msh", &names_missing, KESTROM_PREP_BAD_ARGUMENT,
             "kestrom_prepare: metal_names[0] is a null pointer", ""},
            {"count below 0", "any.msh", &count_below_zero, KESTROM_PREP_BAD_ARGUMENT,
             "kestrom_prepare: inactive_region_count is -2, below 0", ""},
            {"region below 0", "any.msh", &region_below_zero, KESTROM_PREP_BAD_ARGUMENT,
             "kestrom_prepare: inactive_regions: a region number from 0 to 2147483647, not -1", ""},
            {"mesh size below 0", "any.msh", &size_below_zero, KESTROM_PREP_BAD_ARGUMENT,
             "kestrom_prepare: mesh_size: a length above 0, not -0.5 (or 0 for Gmsh's own)", ""},
            {"mesh size not a number", "any.msh", &size_not_a_number, KESTROM_PREP_BAD_ARGUMENT,
             "kestrom_prepare: mesh_size: a length above 0, not nan", ""},
            {"no such order", "any.msh", &no_such_order, KESTROM_PREP_BAD_ARGUMENT,
             "kestrom_prepare: order is 2, neither KESTROM_PREP_ORDER_TABLE (0) nor", ""},
            {"time limit below 0", "any.msh", &time_below_zero, KESTROM_PREP_BAD_ARGUMENT,
             "kestrom_prepare: timeout_seconds: a time in seconds above 0, not -1 (or 0 for no limit)", ""},
            {"time limit not a number", "any.msh", &time_not_a_number, KESTROM_PREP_BAD_ARGUMENT,
             "kestrom_prepare: timeout_seconds: a time in seconds above 0, not nan", ""},
            {"triangle limit below 0", "any.msh", &triangles_below_zero, KESTROM_PREP_BAD_ARGUMENT,
             "kestrom_prepare: max_triangles: a whole number above 0, not -5 (or 0 for the default)", ""},
            {"threads below 0", "any.msh", &threads_below_zero, KESTROM_PREP_BAD_ARGUMENT,
             "kestrom_prepare: threads: a whole number of threads from 0 (one per core) to 4096, not -1", ""},
            {"merge tolerance below 0", "any.msh", &tolerance_below_zero, KESTROM_PREP_BAD_ARGUMENT,
             "kestrom_prepare: merge_tolerance: a number from 0 up, not -1e-06 (or 0 for the default, 1e-8)",
             ""},
        };
        memcpy(cases, table, sizeof table);
    }
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const struct refusal *c = &cases[i];
        const int32_t status = prepare_quietly(c->path, c->options, &m, printed, sizeof printed);
        CHECK(c->what, status == c->status);
        CHECK(c->what, m.status == c->status);
        CHECK(c->what, strncmp(m.message, c->message_start, strlen(c->message_start)) == 0);
        CHECK(c->what, strstr(m.message, c->message_also) != NULL);
        CHECK(c->what, strchr(m.message, '\n') == NULL);
        CHECK(c->what, refused_empty(&m));
        CHECK(c->what, m.gmsh_output != NULL);
        CHECK(c->what, printed[0] == '\0');
        if (printed[0] || strncmp(m.message, c->message_start, strlen(c->message_start)) != 0)
            fprintf(stderr, "  %s: message \"%s\", printed \"%s\"\n", c->what, m.message, printed);
        kestrom_prep_free(&m);
        CHECK(c->what, m.owner == NULL && m.message == NULL);
        kestrom_prep_free(&m); /* a second free does nothing */
    }
    CHECK("null model", kestrom_prepare("any.msh", NULL, NULL) == KESTROM_PREP_BAD_ARGUMENT);
    kestrom_prep_free(NULL);

    /* What Gmsh prints while it reads is kept for the caller, not printed:
     * Gmsh's error on the file of words, and a model's own warning. */
    prepare_quietly(cases[1].path, NULL, &m, printed, sizeof printed);
    CHECK("Gmsh's error kept", strstr(m.gmsh_output, "Error") != NULL);
    kestrom_prep_free(&m);
    {
        const char *geo = scratch("said.geo",
                                  "SetFactory(\"OpenCASCADE\");\nRectangle(1) = {0, 0, 0, 1, 1};\n"
                                  "Physical Surface(\"metal\") = {1};\n"
                                  "Warning(\"a word from the model\");\n");
        kestrom_prep_options coarse = {0};
        coarse.mesh_size = 0.5;
        CHECK("model read", prepare_quietly(geo, &coarse, &m, printed, sizeof printed) == KESTROM_PREP_OK);
        CHECK("model read", strcmp(m.message, "") == 0);
        CHECK("model's line kept", strstr(m.gmsh_output, "a word from the model") != NULL);
        CHECK("nothing printed", printed[0] == '\0');
        /* The records as the routines read them, and the arrays beside them. */
        CHECK("triangles", m.triangle_count > 0 && m.mesh.triangles.base == m.triangles);
        CHECK("triangles",
              m.mesh.triangles.dim[0].lower_bound == 1 && m.mesh.triangles.dim[0].extent == m.triangle_count);
        CHECK("edge table", m.mesh.edges.base == m.edges && m.mesh.edges.dim[0].lower_bound == 1 &&
                                m.mesh.edges.dim[1].lower_bound == 0 &&
                                m.mesh.edges.dim[0].stride == m.edge_columns * 4 &&
                                m.mesh.edges.dim[1].extent == m.edge_columns);
        CHECK("one region", m.region_count == 1 && m.regions[0].region == 0 && m.last_region == 0);
        CHECK("nodes", m.node_count >= 4 && m.node_tags[0] < m.node_tags[m.node_count - 1]);
        for (i = 0; i < (size_t)m.triangle_count; ++i)
            CHECK("metal sheet", m.triangles[i].face_kind == FACE_METAL);
        for (i = 0; i < (size_t)m.node_count; ++i)
            CHECK("in the plane z = 0", m.node_coordinates[3 * i + 2] == 0);
        {
            /* A finer element size reaches the mesher. */
            const int64_t coarse_triangles = m.triangle_count;
            kestrom_prep_free(&m);
            CHECK("freed", m.triangles == NULL && m.owner == NULL);
            coarse.mesh_size = 0.25;
            CHECK("finer", kestrom_prepare(geo, &coarse, &m) == KESTROM_PREP_OK);
            CHECK("finer", m.triangle_count > 2 * coarse_triangles);
            kestrom_prep_free(&m);
            /* The triangle limit, one below the count and at it. */
            coarse.max_triangles = m.triangle_count;
            CHECK("finer", kestrom_prepare(geo, &coarse, &m) == KESTROM_PREP_OK);
            coarse.max_triangles = m.triangle_count - 1;
            kestrom_prep_free(&m);
            CHECK("over the triangle limit", kestrom_prepare(geo, &coarse, &m) == KESTROM_PREP_MODEL_ERROR);
            CHECK("over the triangle limit",
                  strstr(m.message, "more than the limit of") != NULL && refused_empty(&m));
            kestrom_prep_free(&m);
        }
        {
            /* Version 1 of kestrom_prepare, which callers built before the
             * limits call, reads the shorter options and nothing past
             * them: here a triangle limit of 1 and trust_geo that a
             * reading past the end would take. */
            typedef int32_t (*prepare_1)(const char *, const void *, kestrom_prepared_model *);
            const prepare_1 first =
                (prepare_1)(uintptr_t)dlvsym(RTLD_DEFAULT, "kestrom_prepare", "KESTROM_PREP_1");
            kestrom_prep_options longer = {0};
            longer.mesh_size = 0.5;
            longer.max_triangles = 1;
            longer.timeout_seconds = -1;
            CHECK("version 1 exported", first != NULL);
            if (first) {
                CHECK("version 1", first(geo, &longer, &m) == KESTROM_PREP_OK);
                CHECK("version 1", m.triangle_count > 1);
                kestrom_prep_free(&m);
            }
        }
        earlier_callers_keep_working(geo);
    }
    {
        /* A tetrahedron whose last facet has a corner 1e-5 off the others'
         * copy of it: open for the default tolerance, closed for 1e-4. */
        const char *stl = scratch("gap.stl",
                                  "solid glass\n"
                                  "facet normal 0 0 -1\nouter loop\nvertex 0 0 0\nvertex 0 1 0\n"
                                  "vertex 1 0 0\nendloop\nendfacet\n"
                                  "facet normal 0 -1 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                                  "vertex 0 0 1\nendloop\nendfacet\n"
                                  "facet normal -1 0 0\nouter loop\nvertex 0 0 0\nvertex 0 0 1\n"
                                  "vertex 0 1 0\nendloop\nendfacet\n"
                                  "facet normal 1 1 1\nouter loop\nvertex 1.00001 0 0\nvertex 0 1 0\n"
                                  "vertex 0 0 1\nendloop\nendfacet\n"
                                  "endsolid glass\n");
        kestrom_prep_options joined = {0};
        joined.merge_tolerance = 1e-4;
        CHECK("a gap over the default tolerance",
              prepare_quietly(stl, NULL, &m, printed, sizeof printed) == KESTROM_PREP_MODEL_ERROR &&
                  strstr(m.message, "\"glass\" is not closed") != NULL &&
                  strstr(m.message, "merge_tolerance") == NULL);
        kestrom_prep_free(&m);
        CHECK("the gap joined by merge_tolerance",
              prepare_quietly(stl, &joined, &m, printed, sizeof printed) == KESTROM_PREP_OK &&
                  m.triangle_count == 4 && m.edge_count == 6);
        kestrom_prep_free(&m);
    }
    {
        const char *all[] = {"nowhere.msh", "words.msh",    "huge.msh", "said.geo",
                             "printed.txt", "grounded.geo", "nan.msh",  "gap.stl"};
        for (i = 0; i < sizeof all / sizeof all[0]; ++i) remove(scratch(all[i], NULL));
        rmdir(folder);
    }
    if (failures == 0) printf("all refusals as expected\n");
    return failures != 0;
}

/* ---- threads ---------------------------------------------------------- */

struct preparer {
    const char *path;
    int64_t triangles[3], edges[3];
    int32_t status[3];
};

static void *prepare_three_times(void *arg) {
    struct preparer *p = arg;
    int k;
    for (k = 0; k < 3; ++k) {
        kestrom_prepared_model m;
        p->status[k] = kestrom_prepare(p->path, NULL, &m);
        p->triangles[k] = m.triangle_count;
        p->edges[k] = m.edge_count;
        kestrom_prep_free(&m);
    }
    return NULL;
}

/* The reader is a program of its own, so threads that prepare at once
 * neither share Gmsh nor wait on one another's locks in a forked copy. */
static int threads(const char *path) {
    enum { count = 8 };
    pthread_t ids[count];
    struct preparer work[count];
    int i, k;
    for (i = 0; i < count; ++i) {
        work[i].path = path;
        CHECK("thread started", pthread_create(&ids[i], NULL, prepare_three_times, &work[i]) == 0);
    }
    for (i = 0; i < count; ++i) pthread_join(ids[i], NULL);
    for (i = 0; i < count; ++i)
        for (k = 0; k < 3; ++k) {
            CHECK("prepared", work[i].status[k] == KESTROM_PREP_OK);
            CHECK("the same records",
                  work[i].triangles[k] == work[0].triangles[0] && work[i].triangles[k] > 0);
            CHECK("the same records", work[i].edges[k] == work[0].edges[0]);
        }
    if (failures == 0) printf("%d threads prepared %s alike\n", count, path);
    return failures != 0;
}

int main(int argc, char **argv) {
    if (argc == 3 && strcmp(argv[1], "threads") == 0) return threads(argv[2]);
    if (argc >= 3 && strcmp(argv[1], "figures") == 0) return figures(argc, argv);
    if (argc == 2 && strcmp(argv[1], "refusals") == 0) return refusals();
    fprintf(stderr, "usage: c_api_test refusals | threads MODEL | figures MODEL [OPTIONS]\n");
    return 2;
}
