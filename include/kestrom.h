/*
 * kestrom.h - RWG basis-function lists for surface-integral-equation solvers.
 *
 * A solver that meshes metal faces and interfaces between homogeneous regions
 * into triangles calls these four routines, one edge per call, to learn which
 * regions receive the RWG basis function of each edge, in which of their two
 * lists, and which rows of different regions are one basis function.
 *
 * Protocol, for every region set:
 *   1. set count_1 and count_2 of every region to 0;
 *   2. counting pass: for every edge call KESTROM_2_0 (tri_count 2) or
 *      KESTROM_3_0 (tri_count > 2);
 *   3. give list_1 of every region rows 1..count_1 and list_2 rows 1..count_2,
 *      each with columns 0..10;
 *   4. set every count back to 0, set basis_total to the number after which
 *      global numbering continues, and set region_seen to 0 for the regions
 *      whose sequence numbers are to advance;
 *   5. filling pass: the same edges, calling KESTROM_2 or KESTROM_3.
 * Every list is then filled exactly and every count ends where step 2 left it.
 *
 * The caller owns all memory. The routines never allocate, resize or free a
 * list, never read an extent and validate nothing: indices outside the
 * caller's arrays are the caller's fault (a build configured with
 * KESTROM_CHECKED=ON checks them and aborts with a message).
 * No routine keeps state between calls; calls that share a region set or the
 * per-region arrays must not run concurrently, calls that share only a mesh may.
 *
 * Layout: LP64. Every integer the routines read or write is int32_t; only
 * array bounds and strides are int64_t.
 */
#ifndef KESTROM_H
#define KESTROM_H

#include <stdint.h>

#define KESTROM_VERSION_MAJOR 1
#define KESTROM_VERSION_MINOR 0
#define KESTROM_VERSION_PATCH 0
/* MAJOR*10000 + MINOR*100 + PATCH; the shared library's soname is MAJOR. */
#define KESTROM_VERSION_NUMBER \
  (KESTROM_VERSION_MAJOR * 10000 + KESTROM_VERSION_MINOR * 100 + KESTROM_VERSION_PATCH)
#define KESTROM_VERSION_STRING "1.0.0"

#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(KESTROM_BUILDING_LIBRARY)
#    define KESTROM_API __declspec(dllexport)
#  elif defined(KESTROM_STATIC)
#    define KESTROM_API
#  else
#    define KESTROM_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) && __GNUC__ >= 4
#  define KESTROM_API __attribute__((visibility("default")))
#else
#  define KESTROM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Arrays
 * ------------------------------------------------------------------------ */

/* One dimension of a caller's array. The routines read lower_bound and
 * stride only; extent is there for the caller (and the checked build). */
typedef struct bounded_array_dim {
    int64_t lower_bound; /* index of the first element along this dimension */
    int64_t extent;      /* number of elements along this dimension */
    int64_t stride;      /* bytes between neighbours along this dimension */
} bounded_array_dim;

/* A rank-1 array: element i lies at base + (i - lb) * stride. 32 bytes. */
typedef struct bounded_array_1 {
    void *base;
    bounded_array_dim dim[1];
} bounded_array_1;

/* A rank-2 array: element (i1, i2) lies at
 * base + (i1 - lb1) * stride1 + (i2 - lb2) * stride2. 56 bytes.
 * Any strides work: column-major, row-major or padded. */
typedef struct bounded_array_2 {
    void *base;
    bounded_array_dim dim[2];
} bounded_array_2;

/* ------------------------------------------------------------------------
 * Mesh (read only)
 * ------------------------------------------------------------------------ */

/* Face kinds. At a two-triangle edge any other value makes the edge
 * contribute nothing; at a junction edge every value but 0 and 3 is treated
 * as an interface. */
enum {
    FACE_METAL = 0,      /* a metal face */
    FACE_INTERFACE = 1,  /* an interface between two regions */
    FACE_METAL_QUIET = 3 /* a metal face never warned about as superfluous */
};

/* The six physics fields of a caller's triangle record, 24 bytes. A caller
 * whose own records carry more data in front points triangles.base at the
 * first record's surface_tag and gives its record size as the stride. */
typedef struct mesh_triangle {
    int32_t surface_tag; /* compared for equality only (junction filling) */
    int32_t region_a;    /* region on the first side */
    int32_t region_b;    /* region on the second side */
    int32_t face_kind;   /* FACE_METAL, FACE_INTERFACE or FACE_METAL_QUIET */
    int32_t active_a;    /* whether region_a takes basis functions here */
    int32_t active_b;    /* whether region_b takes basis functions here */
} mesh_triangle;

/* Columns of an edge-table row; triangle k (k = 1..tri_count) stands in
 * column 2k+1 and its free vertex in column 2k+2. Columns count from 0. */
enum { EDGE_TRI_COUNT = 0, EDGE_NODE_1 = 1, EDGE_NODE_2 = 2, EDGE_FIRST_TRIANGLE = 3 };

/* The caller's mesh. triangles is indexed by triangle number; edges by
 * (edge number, column number) with columns numbered from 0. At a junction
 * edge the triangles of a row are in their cyclic order around the edge. */
typedef struct surface_mesh {
    bounded_array_1 triangles; /* of mesh_triangle, at offset 0 */
    bounded_array_2 edges;     /* of int32_t, at offset 32 */
} surface_mesh;

/* ------------------------------------------------------------------------
 * Region lists (written)
 * ------------------------------------------------------------------------ */

/* Columns of a basis row, the 11 int32_t of one row of list_1 or list_2. */
enum {
    BASIS_EDGE = 0,         /* edge number given to the routine */
    BASIS_NODE_1 = 1,       /* edge-table column 1 */
    BASIS_NODE_2 = 2,       /* edge-table column 2 */
    BASIS_TRI_PLUS = 3,     /* triangle on the plus side */
    BASIS_VERTEX_PLUS = 4,  /* its free vertex at this edge */
    BASIS_TRI_MINUS = 5,    /* triangle on the minus side */
    BASIS_VERTEX_MINUS = 6, /* its free vertex at this edge */
    BASIS_LOCAL_INDEX = 7,  /* list_1: the row's own number; list_2: the
                               region's count_1 when the row was written */
    BASIS_GLOBAL_INDEX = 8, /* rows with equal numbers are one basis function */
    BASIS_SOURCE_ID = 9,    /* the filling routine's source_id */
    BASIS_REGION_SEQ = 10,  /* region_seq of the row's region */
    BASIS_ROW_COLUMNS = 11
};

/* A basis row stored compactly, for callers whose lists are row-major arrays
 * of 11 int32_t per row (stride 44 bytes per row, 4 per column). */
typedef struct basis_row {
    int32_t edge, node_1, node_2;
    int32_t tri_plus, vertex_plus, tri_minus, vertex_minus;
    int32_t local_index, global_index, source_id, region_seq;
} basis_row;

/* The record of one region, 128 bytes. Lists are indexed by (row, column)
 * with rows numbered from 1 (row k is written when the count becomes k) and
 * columns 0..10. */
typedef struct region_basis {
    int32_t count_1;        /* rows of list_1 in use, at offset 0 */
    bounded_array_2 list_1; /* at offset 8 */
    int32_t count_2;        /* rows of list_2 in use, at offset 64 */
    bounded_array_2 list_2; /* at offset 72; rows only from all-interface edges */
} region_basis;

/* The caller's region set, 48 bytes. The record of region r is regions(r),
 * through the array's lower bound. */
typedef struct region_set {
    void *caller_data;       /* the caller's; never read or written */
    bounded_array_1 regions; /* of region_basis, at offset 8 */
    int32_t basis_total;     /* last global number handed out, at offset 40 */
} region_set;

/* ------------------------------------------------------------------------
 * Routines. Every argument is by reference; none returns a value.
 *
 * region_seen and region_seq are plain int32_t arrays whose element r
 * belongs to region r, element 0 to region 0, whatever the lower bound of
 * regions. When a region receives a row while its region_seen is 0, the
 * routine sets region_seen to 1 and raises region_seq by one; column 10 of
 * the row holds region_seq afterwards. source_id goes into column 9.
 * ------------------------------------------------------------------------ */

/* Counting routine for an edge shared by two triangles (edge-table columns
 * 3 and 5). Raises count_1/count_2 of the regions that receive the edge's
 * basis function, exactly as KESTROM_2 does. Prints " 存在多余金属面" or
 * " 存在冗余交界面" (GBK) on standard output for a superfluous metal face or
 * a redundant interface, before it changes anything. */
KESTROM_API void KESTROM_2_0(const int32_t *edge_index, const surface_mesh *mesh, region_set *set);

/* Filling routine for an edge shared by two triangles: the same decisions,
 * warning and counts as KESTROM_2_0, with a basis row written at each new
 * count and global numbers handed out from basis_total. */
KESTROM_API void KESTROM_2(const int32_t *edge_index, const surface_mesh *mesh, region_set *set,
                           const int32_t *source_id, int32_t *region_seen, int32_t *region_seq);

/* Counting routine for a junction edge, shared by more than two triangles
 * (tri_count in edge-table column 0). Prints nothing.
 *
 * Both junction routines allocate a table of 4 * (tri_count + 3) int32_t
 * for the duration of the call. When that allocation fails the routine
 * returns having changed nothing: the counts and rows of that edge are
 * missing, the lists come out under-filled, and the caller cannot tell. A
 * build configured with KESTROM_CHECKED=ON prints the routine and the edge
 * on standard error and aborts instead. */
KESTROM_API void KESTROM_3_0(const int32_t *edge_index, const surface_mesh *mesh, region_set *set);

/* Filling routine for a junction edge: the same counts as KESTROM_3_0, with
 * basis rows that pair neighbouring triangles across each gap of the ring. */
KESTROM_API void KESTROM_3(const int32_t *edge_index, const surface_mesh *mesh, region_set *set,
                           const int32_t *source_id, int32_t *region_seen, int32_t *region_seq);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KESTROM_H */
