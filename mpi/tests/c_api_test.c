/* The C call across ranks: a run whose parts number every basis function
 * once, a failure on rank 0 reported alike on every rank, and a bad
 * argument on one rank stopping every rank, and a caller built against the
 * earlier options, and Gmsh's part files read per rank. Prints "ok" on rank 0 when all
 * holds; the model is the program's argument. */
#define _POSIX_C_SOURCE 200809L /* mkdtemp */
#include "kestrom_mpi.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

/* The entry point that callers built against the options before threads
 * reach. */
int32_t enumerate_before_threads(MPI_Comm comm, const char *path, const void *options, int32_t start,
                                 int32_t source_id, const int32_t *triangle_rank, int64_t triangle_rank_count,
                                 kestrom_mpi_part *part);
__asm__(".symver enumerate_before_threads,kestrom_mpi_enumerate@KESTROM_MPI_1");

#define CHECK(cond)                                                             \
  do {                                                                          \
    if (!(cond)) {                                                              \
      fprintf(stderr, "rank %d: %s:%d: %s\n", rank, __FILE__, __LINE__, #cond); \
      ++failures;                                                               \
    }                                                                           \
  } while (0)

int main(int argc, char **argv) {
    MPI_Init(&argc, &argv);
    int rank = 0, ranks = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    const char *model = argc > 1 ? argv[1] : "model.msh";

    kestrom_mpi_part part;
    CHECK(kestrom_mpi_enumerate(MPI_COMM_WORLD, model, NULL, 10, 2, NULL, 0, &part) == 0);
    CHECK(part.status == 0 && part.failed_rank == -1 && part.rank == rank);
    /* The ranks' numbers back to back, from start + 1 to basis_total. */
    int first = 0, last = 0;
    MPI_Exscan(&part.number_count, &first, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
    if (rank == 0) first = 0;
    CHECK(part.first_number == 10 + first + 1);
    MPI_Allreduce(&part.number_count, &last, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
    CHECK(part.basis_total == 10 + last);
    for (int64_t i = 0; i < part.row_count; ++i) {
        const int32_t *row = part.rows + 13 * i;
        CHECK(row[2 + BASIS_GLOBAL_INDEX] >= part.first_number &&
              row[2 + BASIS_GLOBAL_INDEX] < part.first_number + part.number_count);
        CHECK(row[2 + BASIS_SOURCE_ID] == 2);
    }
    kestrom_mpi_free(&part);
    CHECK(part.rows == NULL && part.owner == NULL);

    /* Rank 0, which reads the model, cannot read its file: every rank fails
     * with its words (the other ranks' path is not read). */
    char missing[4096];
    snprintf(missing, sizeof missing, "%s.missing", model);
    CHECK(kestrom_mpi_enumerate(MPI_COMM_WORLD, rank == 0 ? missing : model, NULL, 0, 1, NULL, 0, &part) ==
          1);
    CHECK(part.status == 1 && part.failed_rank == 0 && part.rows == NULL);
    CHECK(strstr(part.message, missing) != NULL);
    kestrom_mpi_free(&part);

    /* A bad argument on rank 0 alone. */
    kestrom_prep_options bad;
    memset(&bad, 0, sizeof bad);
    bad.mesh_size = -1;
    CHECK(kestrom_mpi_enumerate(MPI_COMM_WORLD, model, rank == 0 ? &bad : NULL, 0, 1, NULL, 0, &part) == 1);
    CHECK(part.failed_rank == 0 && strstr(part.message, "mesh_size") != NULL);
    kestrom_mpi_free(&part);

    /* An earlier caller's options, followed by bytes that would be threads
     * of 0x5a5a5a5a, refused, were they read. */
    unsigned char earlier[sizeof(kestrom_prep_options) + 16];
    memset(earlier, 0x5a, sizeof earlier);
    memset(earlier, 0, offsetof(kestrom_prep_options, threads));
    CHECK(enumerate_before_threads(MPI_COMM_WORLD, model, earlier, 0, 1, NULL, 0, &part) == 0);
    CHECK(part.status == 0 && part.basis_total > 0);
    kestrom_mpi_free(&part);

    /* Gmsh's split of the model, a part per rank, read by each rank: the
     * whole mesh's numbers. (One part is no split: Gmsh writes the whole
     * mesh, which one rank reads.) */
    CHECK(kestrom_mpi_enumerate(MPI_COMM_WORLD, model, NULL, 0, 1, NULL, 0, &part) == 0);
    const int32_t whole_total = part.basis_total;
    kestrom_mpi_free(&part);
    char folder[] = "/tmp/kestrom-c-parts-XXXXXX", split[4200], command[8600];
    int made = 0;
    if (rank == 0 && mkdtemp(folder) != NULL) {
        snprintf(split, sizeof split, "%s/part.msh", folder);
        snprintf(command, sizeof command, "gmsh '%s' -0 -part %d -part_split -format msh41 -o '%s' > /dev/null 2>&1",
                 model, ranks, split);
        made = system(command) == 0;
    }
    MPI_Bcast(&made, 1, MPI_INT, 0, MPI_COMM_WORLD);
    MPI_Bcast(split, sizeof split, MPI_CHAR, 0, MPI_COMM_WORLD);
    CHECK(made);
    if (made) {
        CHECK(kestrom_mpi_enumerate_parts(MPI_COMM_WORLD, split, NULL, 0, 1, &part) == 0);
        CHECK(part.status == 0 && part.basis_total == whole_total);
        kestrom_mpi_free(&part);
    }
    MPI_Barrier(MPI_COMM_WORLD);
    if (rank == 0 && made) {
        snprintf(command, sizeof command, "rm -rf '%s'", folder);
        CHECK(system(command) == 0);
    }

    int any = 0;
    MPI_Allreduce(&failures, &any, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
    if (rank == 0 && any == 0) printf("ok\n");
    MPI_Finalize();
    return any != 0;
}
