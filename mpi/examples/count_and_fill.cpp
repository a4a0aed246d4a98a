// Every region's basis lists on four ranks: each rank counts and fills the
// rows of its own edges, and learns which of its rows reach triangles that
// other ranks hold (the rows a distributed matrix exchanges).
//
//   mpirun -np 4 mpi_count_and_fill examples/models/combined.msh
#include "kestrom/mpi.hpp"

#include <cstdio>

int main(int argc, char **argv) {
    MPI_Init(&argc, &argv);
    int status = 0;
    try {
        kestrom::mpi::options opts;
        const kestrom::mpi::rank_part part =
            kestrom::mpi::enumerate(MPI_COMM_WORLD, argc > 1 ? argv[1] : "model.msh", opts);
        long long shared = 0;
        for (const auto &ranks : part.row_ranks) shared += ranks[0] != part.rank || ranks[1] != part.rank;
        std::printf(
            "rank %d of %d: %zu edges, %lld rows (%lld reaching another rank), "
            "basis functions %d..%d of %d\n",
            part.rank, part.ranks, part.edges.size(), static_cast<long long>(part.row_count()), shared,
            part.first_number, part.first_number + part.number_count - 1, part.basis_total);
    } catch (const kestrom::mpi::run_error &e) {
        // Every rank stops alike; one says why.
        int rank = 0;
        MPI_Comm_rank(MPI_COMM_WORLD, &rank);
        if (rank == 0) std::fprintf(stderr, "rank %d: %s\n", e.rank(), e.what());
        status = 1;
    }
    MPI_Finalize();
    return status;
}
