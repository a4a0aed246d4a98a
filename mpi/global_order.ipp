// exchange_blocks(): every rank's block for each rank, by MPI_Alltoallv of
// bytes.
#include <cstddef>
#include <stdexcept>

namespace kestrom::mpi::detail {

template <class T>
std::vector<T> exchange_blocks(MPI_Comm comm, const std::vector<std::vector<T>> &blocks,
                               std::vector<int> &counts) {
    const auto ranks = blocks.size();
    std::vector<int> send_bytes(ranks), send_at(ranks), receive_bytes(ranks), receive_at(ranks);
    std::vector<char> out;
    std::size_t total = 0;
    for (std::size_t k = 0; k < ranks; ++k) total += blocks[k].size() * sizeof(T);
    if (total > static_cast<std::size_t>(INT32_MAX)) throw std::runtime_error("a block of more than 2 GB");
    out.reserve(total);
    for (std::size_t k = 0; k < ranks; ++k) {
        send_at[k] = static_cast<int>(out.size());
        send_bytes[k] = static_cast<int>(blocks[k].size() * sizeof(T));
        const auto *p = reinterpret_cast<const char *>(blocks[k].data());
        out.insert(out.end(), p, p + send_bytes[k]);
    }
    MPI_Alltoall(send_bytes.data(), 1, MPI_INT, receive_bytes.data(), 1, MPI_INT, comm);
    int64_t in = 0;
    for (std::size_t k = 0; k < ranks; ++k) {
        receive_at[k] = static_cast<int>(in);
        in += receive_bytes[k];
    }
    std::vector<T> joined(static_cast<std::size_t>(in) / sizeof(T));
    MPI_Alltoallv(out.data(), send_bytes.data(), send_at.data(), MPI_BYTE, joined.data(), receive_bytes.data(),
                  receive_at.data(), MPI_BYTE, comm);
    counts.resize(ranks);
    for (std::size_t k = 0; k < ranks; ++k) counts[k] = receive_bytes[k] / static_cast<int>(sizeof(T));
    return joined;
}

}  // namespace kestrom::mpi::detail
