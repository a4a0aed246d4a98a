/*
 * kestrom_mpi.h - every region's basis lists built across the ranks of an
 * MPI communicator, for C callers: the same run as kestrom::mpi::enumerate
 * (kestrom/mpi.hpp), whose header says how the mesh is split, which rank
 * owns each edge and how the ranks' rows and numbers join into one run's.
 *
 * Link with -lkestrom_mpi -lkestrom_prep -lkestrom and the MPI library (the
 * CMake target kestrom::mpi of find_package(kestrom COMPONENTS mpi)).
 */
#ifndef KESTROM_MPI_H
#define KESTROM_MPI_H

#include "kestrom.h"
#include "kestrom_prep.h"

#include <mpi.h>
#include <stdint.h>

#if defined(__GNUC__) && __GNUC__ >= 4
#  define KESTROM_MPI_API __attribute__((visibility("default")))
#else
#  define KESTROM_MPI_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One rank's part. Every pointer is the part's own, valid until
 * kestrom_mpi_free(); after a failure every array is null and every count 0. */
typedef struct kestrom_mpi_part {
    int32_t status;      /* 0, or 1 when the run failed on some rank */
    int32_t failed_rank; /* the lowest rank that failed; -1 on success */
    const char *message; /* that rank's reason; "" on success */
    int32_t rank, ranks;
    int32_t first_number; /* this rank's global numbers: first_number .. */
    int32_t number_count; /*   first_number + number_count - 1 */
    int32_t basis_total;  /* the whole run's last number */
    int64_t row_count;
    const int32_t *rows;      /* row_count rows of 13: region, list (1 or 2), the 11 columns */
    const int32_t *row_ranks; /* row_count pairs: the ranks of each row's plus and minus triangle */
    int64_t edge_count;
    const int32_t *edges; /* this rank's own edges, in the order its passes took them */
    int64_t own_triangle_count;
    const int32_t *own_triangles; /* the triangles the split gives this rank */
    int64_t triangle_count;       /* every triangle the rows name, own and ghost, ascending: */
    const int32_t *triangles;
    const int32_t *triangle_ranks;         /* the rank of each */
    const mesh_triangle *triangle_records; /* their six fields */
    const int64_t *triangle_nodes;         /* 3 Gmsh node tags each */
    int64_t node_count;                    /* the nodes of those triangles, ascending by tag: */
    const int64_t *node_tags;
    const double *node_coordinates; /* x, y, z of each */
    void *owner;                    /* the part's memory; only kestrom_mpi_free() uses it */
} kestrom_mpi_part;

/* Collective over comm: this rank's part of the lists of the model at path
 * (rank 0 reads it whole and sends every rank its part; the other ranks'
 * path is not read). options as for kestrom_prepare() (null for the
 * defaults); basis_total starts at start; source_id goes into column 9.
 * triangle_rank, when not null, gives triangle t the rank
 * triangle_rank[t - 1] (rank 0's array is used, triangle_rank_count entries);
 * null lets METIS split the mesh. Returns the status, 0 on every rank or 1
 * on every rank; part is filled either way and must be given to
 * kestrom_mpi_free(). */
KESTROM_MPI_API int32_t kestrom_mpi_enumerate(MPI_Comm comm, const char *path,
                                              const kestrom_prep_options *options, int32_t start,
                                              int32_t source_id, const int32_t *triangle_rank,
                                              int64_t triangle_rank_count, kestrom_mpi_part *part);

/* The same, with the model read from Gmsh's split of it in a file per part
 * (gmsh -part P -part_split, P the rank count): rank k reads part k + 1,
 * path's name with _(k + 1) before its extension ("model_1.msh" for
 * "model.msh", which need not exist), and no rank reads the whole mesh. */
KESTROM_MPI_API int32_t kestrom_mpi_enumerate_parts(MPI_Comm comm, const char *path,
                                                    const kestrom_prep_options *options, int32_t start,
                                                    int32_t source_id, kestrom_mpi_part *part);

/* Frees what the part holds and clears it. */
KESTROM_MPI_API void kestrom_mpi_free(kestrom_mpi_part *part);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KESTROM_MPI_H */
