#include "global_order.hpp"

#include <algorithm>
#include <numeric>

namespace kestrom::mpi::detail {

std::vector<int64_t> global_positions(MPI_Comm comm, const std::vector<order_key> &keys) {
    int rank = 0, ranks = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &ranks);
    const auto P = static_cast<std::size_t>(ranks);
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });

    // Splitters from every rank's evenly spaced samples.
    std::vector<order_key> samples;
    for (std::size_t i = 1; i < P && !keys.empty(); ++i) samples.push_back(keys[order[i * keys.size() / P]]);
    std::vector<int> sample_counts;
    std::vector<std::vector<order_key>> to_all(P, samples);
    std::vector<order_key> every = exchange_blocks(comm, to_all, sample_counts);
    std::sort(every.begin(), every.end());
    std::vector<order_key> splitters;
    for (std::size_t i = 1; i < P && !every.empty(); ++i) splitters.push_back(every[i * every.size() / P]);

    // Each key to the rank of its range, in ascending order.
    std::vector<std::vector<order_key>> blocks(P);
    for (std::size_t i : order) {
        const auto k = static_cast<std::size_t>(std::upper_bound(splitters.begin(), splitters.end(), keys[i]) -
                                                splitters.begin());
        blocks[k].push_back(keys[i]);
    }
    std::vector<int> from;
    const std::vector<order_key> range = exchange_blocks(comm, blocks, from);

    // Their places within the range, and the ranges before this one.
    std::vector<std::size_t> by_key(range.size());
    std::iota(by_key.begin(), by_key.end(), std::size_t{0});
    std::sort(by_key.begin(), by_key.end(), [&](std::size_t a, std::size_t b) { return range[a] < range[b]; });
    int64_t mine = static_cast<int64_t>(range.size()), before = 0;
    MPI_Exscan(&mine, &before, 1, MPI_INT64_T, MPI_SUM, comm);
    if (rank == 0) before = 0;
    std::vector<int64_t> place(range.size());
    for (std::size_t j = 0; j < by_key.size(); ++j) place[by_key[j]] = before + static_cast<int64_t>(j);

    // Back to the ranks the keys came from, in the order they were sent.
    std::vector<std::vector<int64_t>> back(P);
    std::size_t at = 0;
    for (std::size_t k = 0; k < P; ++k)
        for (int j = 0; j < from[k]; ++j) back[k].push_back(place[at++]);
    std::vector<int> got;
    const std::vector<int64_t> sent_back = exchange_blocks(comm, back, got);
    std::vector<int64_t> positions(keys.size());
    for (std::size_t j = 0; j < order.size(); ++j) positions[order[j]] = sent_back[j];
    return positions;
}

}  // namespace kestrom::mpi::detail
