#include "together.hpp"

#include <climits>
#include <vector>

namespace kestrom::mpi::detail {

void agree(MPI_Comm comm, const std::string &failure) {
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    const int mine = failure.empty() ? INT_MAX : rank;
    int first = INT_MAX;
    MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, comm);
    if (first == INT_MAX) return;
    int length = rank == first ? static_cast<int>(failure.size()) : 0;
    MPI_Bcast(&length, 1, MPI_INT, first, comm);
    std::vector<char> text(static_cast<std::size_t>(length));
    if (rank == first) text.assign(failure.begin(), failure.end());
    MPI_Bcast(text.data(), length, MPI_CHAR, first, comm);
    throw run_error(first, std::string(text.begin(), text.end()));
}

}  // namespace kestrom::mpi::detail
