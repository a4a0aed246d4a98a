/*
 * kestrom_prep.h - from a Gmsh model to the records the four routines read.
 *
 * kestrom_prepare() reads a mesh (.msh), a model that it meshes (.geo,
 * .step, .stp, .brep, .iges, .igs) or a surface mesh whose closed groups are
 * the bodies (.stl, .bdf, .nas), works out the regions on the two sides of
 * every triangle and builds the edge table, exactly as the kestrom
 * program does, and hands the caller the triangle records, the edge table,
 * the nodes and the triangles' nodes as plain arrays with their sizes. Its
 * field mesh describes those triangle records and that edge table for the
 * routines, ready for both passes. After the filling pass,
 * kestrom_prep_solver_arrays() gives from the caller's lists what a fast
 * solver reads beside them: each unknown's place and extent, and every
 * region's triangle incidence.
 *
 * Gmsh runs in a child process: a reader or mesher that dies of a signal on
 * a damaged file is a refusal, never a crash of the caller, and the
 * caller's own Gmsh state is untouched. The child may read files but not
 * write them or start programs. Nothing is printed and nothing
 * exits: what Gmsh prints is kept in gmsh_output, and a model that cannot
 * be prepared comes back as a status and the program's message for it.
 *
 * Link with -lkestrom_prep -lkestrom (pkg-config kestrom-prep, or the CMake
 * target kestrom::prep of find_package(kestrom COMPONENTS prep)); the
 * library needs the Gmsh SDK's shared library at run time.
 */
#ifndef KESTROM_PREP_H
#define KESTROM_PREP_H

#include "kestrom.h"

#include <stdint.h>

#if defined(__GNUC__) && __GNUC__ >= 4
#  define KESTROM_PREP_API __attribute__((visibility("default")))
#else
#  define KESTROM_PREP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What kestrom_prepare() returns, and what it leaves in status. */
enum {
    KESTROM_PREP_OK = 0,
    KESTROM_PREP_MODEL_ERROR = 1,   /* the file cannot be read, meshed or prepared */
    KESTROM_PREP_OUT_OF_MEMORY = 2, /* the arrays of this model do not fit in memory */
    KESTROM_PREP_BAD_ARGUMENT = 3   /* a null path, model or name, a count or region below 0,
                                       a mesh size, time limit or triangle limit below 0 or
                                       not a number, a metal name
                                       that no physical surface of the model has, an
                                       order other than the two */
};

/* The orders in which a prepared model's edge_order gives the edges. */
enum {
    KESTROM_PREP_ORDER_TABLE = 0,  /* 1..E, the edge table's own: edge_order is null */
    KESTROM_PREP_ORDER_HILBERT = 1 /* along a Hilbert curve through the edges' midpoints, so
                                      that both passes give nearby basis functions nearby
                                      global numbers */
};

/* The caller's choices; all zero (or a null pointer for options) takes the
 * defaults: no metal names beyond "metal", every region active, Gmsh's own
 * element size, the edge table's order, no time limit, one triangle per KiB
 * of the machine's memory at most, a sandboxed reader and one meshing thread
 * per core. The arrays are
 * read during the call only. Fields are only ever added at the end; a
 * caller built against an earlier layout reaches an entry point that reads
 * no further. */
typedef struct kestrom_prep_options {
    const char *const *metal_names; /* physical-surface names taken as metal besides
                                       "metal", matched case-insensitively; each must be
                                       a physical surface's name */
    int64_t metal_name_count;
    const int32_t *inactive_regions; /* regions whose side flags are 0 */
    int64_t inactive_region_count;
    double mesh_size;       /* element size for a model meshed here; 0: Gmsh's own */
    int32_t order;          /* KESTROM_PREP_ORDER_TABLE or KESTROM_PREP_ORDER_HILBERT */
    double timeout_seconds; /* the longest Gmsh may take to read and mesh the model;
                               0: no limit */
    int64_t max_triangles;  /* the most triangles taken; 0: one per KiB of memory */
    int32_t trust_geo;      /* nonzero: read a .geo as it is, unsandboxed, so that its
                               commands may run programs and write files; 0: a sandboxed
                               reader, and where none can be set up, a .geo with such
                               commands is refused */
    int32_t threads;        /* meshing threads for a model meshed here, 0 to 4096; 0: one
                               per core, up to 16; the mesh is the same on any number */
    double merge_tolerance; /* for a surface mesh (STL, NASTRAN): corners closer than this
                               fraction of the model's size are one node; 0: 1e-8. A value
                               below every distance between distinct corners, such as
                               1e-300, joins only corners at the very same place */
} kestrom_prep_options;

/* One region of the prepared model. */
typedef struct kestrom_prep_region {
    int32_t region;       /* the physical volume's tag; 0 for everything outside every volume */
    int32_t metal_filled; /* 1 for a volume named "pec" or "metal": no basis functions inside */
    const char *name;     /* the physical group's name, "" when it has none */
} kestrom_prep_region;

/* A prepared model. Every pointer is the model's own, valid until
 * kestrom_prep_free(); on a failure every array is null and every count 0. */
typedef struct kestrom_prepared_model {
    int32_t status;           /* as returned by kestrom_prepare() */
    const char *message;      /* on a failure the program's line for it, such as
                                 "kestrom: cannot open a.msh: No such file or directory";
                                 "" on success */
    int64_t triangle_count;   /* T */
    mesh_triangle *triangles; /* T records; triangle t is triangles[t - 1] */
    int64_t *triangle_nodes;  /* 3T node tags, triangle t's three at 3(t - 1), in Gmsh's order */
    int64_t edge_count;       /* E */
    int32_t edge_columns;     /* C = 3 + 2n for the most triangles n at an edge */
    int32_t *edges;           /* E rows of C cells, row by row: column c of edge e at
                                 edges[(e - 1) * C + c], columns from 0, unused cells 0 */
    int64_t node_count;       /* N */
    int64_t *node_tags;       /* N Gmsh node tags, ascending; the edge table names nodes by tag */
    double *node_coordinates; /* 3N: x, y, z of node_tags[i] at 3i */
    int64_t region_count;
    kestrom_prep_region *regions; /* region 0 first, then by number */
    int32_t last_region;          /* the highest region number of any triangle or region: the
                                     region set, region_seen and region_seq need 0..last_region */
    surface_mesh mesh;            /* triangles 1..T and edges 1..E by columns 0..C-1, described */
    int64_t note_count;
    const char *const *notes; /* the preparation's notes, which the program shows too:
                                 meshed surfaces in no physical surface, a model without
                                 physical volumes, curves whose surfaces do not share
                                 their mesh, a mesh size given for a .msh, names the
                                 face rules pass over that look meant as metal */
    int64_t unknown_name_count;
    const char *const *unknown_names; /* physical-surface names the face rules do not
                                         know: their surfaces are interfaces */
    const char *gmsh_output;          /* what Gmsh printed while it read and meshed (its first
                                         megabyte), "" for nothing */
    void *owner;                      /* the library's; never touched by the caller */
    int32_t *edge_order;              /* with KESTROM_PREP_ORDER_HILBERT, the E edge numbers in the
                                         order both passes should take them, each once; null for
                                         the edge table's order */
} kestrom_prepared_model;

/* Prepares the model at path with options (null for the defaults) into
 * *model, which it fills whole, and returns KESTROM_PREP_OK or the status of
 * the failure, which model->message explains in the words the kestrom
 * program prints, naming an option by its field here (trust_geo,
 * max_triangles) where the program names its flag. A missing, unreadable, damaged or truncated file, a model
 * that cannot be meshed and every model the program refuses are
 * KESTROM_PREP_MODEL_ERROR, as are a model past the time or triangle limit
 * and an unsandboxed .geo that would run programs or write files. Call
 * kestrom_prep_free() on *model afterwards, whatever the status. Gmsh runs
 * in a process of its own, the helper program kestrom-reader (found beside
 * this library, in libexec/kestrom of its installation, or at
 * $KESTROM_READER), started by posix_spawn: any number of threads may call
 * this at once, and the reader dies with the calling thread. */
KESTROM_PREP_API int32_t kestrom_prepare(const char *path, const kestrom_prep_options *options,
                                         kestrom_prepared_model *model);

/* Releases everything kestrom_prepare() put in *model and sets it to all
 * zero, so that a second call does nothing. A null model is ignored. */
KESTROM_PREP_API void kestrom_prep_free(kestrom_prepared_model *model);

/* One region's triangle incidence: compressed rows over triangles 1..T.
 * Triangle t's entries are offsets[t - 1] to offsets[t] - 1; each is a row
 * of the region whose plus or minus half lies on t, the half and the row's
 * global number. Rows count within the region from 0, its list_1 rows 1..
 * count_1 first (row k - 1 is list_1 row k) and then its list_2 rows (row
 * count_1 + k - 1 is list_2 row k); a triangle's entries come in row order,
 * and every row is there exactly twice, once per half. */
typedef struct kestrom_prep_incidence {
    int32_t region;      /* the region's number, as in the model's regions */
    int64_t row_count;   /* count_1 + count_2 of the region */
    int64_t entry_count; /* 2 row_count */
    int64_t *offsets;    /* T + 1, ascending from offsets[0] = 0 to entry_count */
    int32_t *rows;       /* entry_count rows within the region, from 0 */
    int8_t *halves;      /* entry_count: +1 for the plus half (BASIS_TRI_PLUS), -1 for the minus */
    int32_t *numbers;    /* entry_count: the row's global number (BASIS_GLOBAL_INDEX) */
} kestrom_prep_incidence;

/* What a fast solver reads beside the lists. Every pointer is the record's
 * own, valid until kestrom_prep_free_solver_arrays(); on a failure every
 * array is null and every count 0. Fields are only ever added at the end. */
typedef struct kestrom_solver_arrays {
    int32_t status;        /* as returned by kestrom_prep_solver_arrays() */
    const char *message;   /* on a failure what is wrong, "" on success */
    int64_t unknown_count; /* N = basis_total - start */
    double *unknowns;      /* 4N: for global number g, at 4 (g - start - 1), the midpoint of its
                              edge (x, y, z) and its radius, the largest distance from that
                              midpoint to a vertex of any triangle of its rows: every triangle
                              of the basis function lies in that ball */
    int64_t region_count;  /* the model's region_count */
    kestrom_prep_incidence *incidence; /* one per region, in the order of the model's regions */
    void *owner;                       /* the library's; never touched by the caller */
} kestrom_solver_arrays;

/* Fills *arrays whole from the rows of set after the filling pass over
 * model's mesh (in any edge order), start being the basis_total the
 * filling pass began from, and returns KESTROM_PREP_OK or the status of the
 * failure, which arrays->message explains. set's records are those of
 * regions 0..model->last_region, each list's rows 1..its count with
 * columns 0..10, read through their bounds and strides as the routines
 * write them. Of model it reads only status, triangle_count, node_count,
 * node_tags, node_coordinates, region_count, the regions' numbers and
 * last_region, so a caller that copied those arrays may describe its
 * copies in a record of its own. KESTROM_PREP_BAD_ARGUMENT: a null
 * argument, a model that was not prepared, a basis_total below start, a
 * count below 0 or a list with rows and a null base, a row whose global
 * number is outside start + 1..basis_total, whose triangle is outside 1..T
 * or whose node is not among the model's nodes;
 * KESTROM_PREP_OUT_OF_MEMORY: the arrays do not fit, with 52 bytes a row
 * held during the call beside them. Call kestrom_prep_free_solver_arrays()
 * on *arrays afterwards, whatever the status. The lists are only read;
 * calls on different arrays may run at once. */
KESTROM_PREP_API int32_t kestrom_prep_solver_arrays(const kestrom_prepared_model *model,
                                                    const region_set *set, int32_t start,
                                                    kestrom_solver_arrays *arrays);

/* Releases everything kestrom_prep_solver_arrays() put in *arrays and sets
 * it to all zero, so that a second call does nothing. A null arrays is
 * ignored. */
KESTROM_PREP_API void kestrom_prep_free_solver_arrays(kestrom_solver_arrays *arrays);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KESTROM_PREP_H */
