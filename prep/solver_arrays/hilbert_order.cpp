// The Hilbert order of the edges. The index of a grid cell follows the
// transposed form of the curve: the coordinates' bits are turned by the
// rotations and reflections of each level from the top down, Gray-coded,
// and read out interleaved, highest level first.
#include "solver_arrays.hpp"

#include "shares.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace kestrom::solver {

namespace {

// The low 21 bits of v at every third place of the result, from place 0.
uint64_t spread_bits(uint32_t v) {
    uint64_t x = v & 0x1fffffu;
    x = (x | x << 32) & 0x1f00000000ffffu;
    x = (x | x << 16) & 0x1f0000ff0000ffu;
    x = (x | x << 8) & 0x100f00f00f00f00fu;
    x = (x | x << 4) & 0x10c30c30c30c30c3u;
    x = (x | x << 2) & 0x1249249249249249u;
    return x;
}

}  // namespace

uint64_t hilbert_index(uint32_t x, uint32_t y, uint32_t z, int bits) {
    std::array<uint32_t, 3> c{x, y, z};
    const uint32_t top = uint32_t{1} << (bits - 1);
    // Each level's sub-cube is turned so that the curve within it runs from
    // its entry corner to its exit corner.
    for (uint32_t q = top; q > 1; q >>= 1) {
        const uint32_t below = q - 1;
        for (int i = 0; i < 3; ++i) {
            if (c[i] & q) {
                c[0] ^= below;
            } else {
                const uint32_t swap = (c[0] ^ c[i]) & below;
                c[0] ^= swap;
                c[i] ^= swap;
            }
        }
    }
    c[1] ^= c[0];
    c[2] ^= c[1];
    uint32_t flip = 0;
    for (uint32_t q = top; q > 1; q >>= 1)
        if (c[2] & q) flip ^= q - 1;
    for (uint32_t &v : c) v ^= flip;
    // Bit b of the first coordinate goes to place 3b + 2, of the second to
    // 3b + 1, of the third to 3b.
    return spread_bits(c[0]) << 2 | spread_bits(c[1]) << 1 | spread_bits(c[2]);
}

namespace {

constexpr int grid_bits = 16;  // 48 bits of index, 65,536 cells along each axis

// Sorts (key, edge) pairs by key, then edge, least significant digit
// first: four passes of 12 bits over the 48 bits of a key, each stable, so
// that pairs of one key keep their edge order. Digits of 12 bits keep each
// pass's buckets within the caches.
void radix_sort(std::vector<std::pair<uint64_t, int32_t>> &items) {
    constexpr int digit_bits = 12;
    constexpr uint64_t digit_mask = (uint64_t{1} << digit_bits) - 1;
    std::vector<std::pair<uint64_t, int32_t>> spare(items.size());
    std::vector<int64_t> start(std::size_t{1} << digit_bits);
    for (int shift = 0; shift < 3 * grid_bits; shift += digit_bits) {
        std::fill(start.begin(), start.end(), 0);
        for (const auto &item : items) ++start[(item.first >> shift) & digit_mask];
        if (!items.empty() &&
            start[(items[0].first >> shift) & digit_mask] == static_cast<int64_t>(items.size()))
            continue;  // one digit throughout: nothing moves
        int64_t sum = 0;
        for (int64_t &s : start) {
            const int64_t n = s;
            s = sum;
            sum += n;
        }
        for (const auto &item : items)
            spare[static_cast<std::size_t>(start[(item.first >> shift) & digit_mask]++)] = item;
        items.swap(spare);
    }
}

}  // namespace

std::vector<int32_t> hilbert_edge_order(const int32_t *edges, int64_t edge_count, int32_t edge_columns,
                                        const node_places &nodes) {
    // One scale for all three axes, so that the cells are cubes and a flat
    // model is not stretched along its short side.
    const std::array<double, 6> box = nodes.bounds();
    const double span = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
    const double cells = static_cast<double>(uint32_t{1} << grid_bits);
    const double scale = span > 0 ? (cells - 1) / span : 0;

    std::vector<std::pair<uint64_t, int32_t>> keyed(static_cast<std::size_t>(edge_count));
    // Keys of edges first..last - 1; returns the first edge whose node the
    // model lacks, or 0.
    auto key_range = [&](int64_t first, int64_t last) -> int64_t {
        for (int64_t e = first; e < last; ++e) {
            const int32_t *row = edges + e * edge_columns;
            const double *a = nodes.find(row[1]);
            const double *b = nodes.find(row[2]);
            if (!a || !b) return e + 1;
            uint32_t c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = static_cast<uint32_t>((0.5 * (a[k] + b[k]) - box[k]) * scale + 0.5);
            keyed[static_cast<std::size_t>(e)] = {hilbert_index(c[0], c[1], c[2], grid_bits),
                                                  static_cast<int32_t>(e + 1)};
        }
        return 0;
    };
    // The keys, with their nodes looked up, are most of the work: spread
    // over the cores.
    std::vector<int64_t> bad(detail::max_shares, 0);
    detail::for_each_share(edge_count, int64_t{1} << 16, [&](int64_t share, int64_t first, int64_t last) {
        bad[static_cast<std::size_t>(share)] = key_range(first, last);
    });
    for (const int64_t e : bad) {
        if (e == 0) continue;
        const int32_t *row = edges + (e - 1) * edge_columns;
        throw std::invalid_argument("edge " + std::to_string(e) + " names node " +
                                    std::to_string(nodes.find(row[1]) ? row[2] : row[1]) +
                                    ", which the model does not have");
    }
    radix_sort(keyed);
    std::vector<int32_t> order(static_cast<std::size_t>(edge_count));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = keyed[i].second;
    return order;
}

}  // namespace kestrom::solver
