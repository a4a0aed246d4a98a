#include "together.hpp"

#include <climits>
#include <vector>

namespace kestrom::mpi::detail {

void agree(MPI_Comm comm, const std::string &failure, int named) {
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    const int mine = failure.empty() ? INT_MAX : rank;
    int first = INT_MAX;
    MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, comm);
    if (first == INT_MAX) return;
    int said[2] = {rank == first ? static_cast<int>(failure.size()) : 0, named < 0 ? first : named};
    MPI_Bcast(said, 2, MPI_INT, first, comm);
    const int length = said[0];
    std::vector<char> text(static_cast<std::size_t>(length));
    if (rank == first) text.assign(failure.begin(), failure.end());
    MPI_Bcast(text.data(), length, MPI_CHAR, first, comm);
    throw run_error(said[1], std::string(text.begin(), text.end()));
}

}  // namespace kestrom::mpi::detail
