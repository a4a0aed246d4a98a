// A triangle as it goes from rank to rank, in a block of int64_t: its
// number in the whole mesh, its surface, its nodes' Gmsh tags and their x,
// y, z (the doubles' bytes).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace kestrom::mpi::detail {

constexpr std::size_t triangle_message_size = 14;

// Appends a triangle to block; xyz holds its three corners' x, y, z.
inline void put_triangle(std::vector<int64_t> &block, int64_t number, int64_t surface,
                         const std::array<int64_t, 3> &nodes, const double xyz[9]) {
    block.insert(block.end(), {number, surface, nodes[0], nodes[1], nodes[2]});
    int64_t bits[9];
    std::memcpy(bits, xyz, sizeof bits);
    block.insert(block.end(), bits, bits + 9);
}

// Triangle i of a block that came.
struct triangle_message {
    const int64_t *f;
    triangle_message(const std::vector<int64_t> &block, std::size_t i) : f(&block[i * triangle_message_size]) {}
    int64_t number() const { return f[0]; }
    int32_t surface() const { return static_cast<int32_t>(f[1]); }
    std::array<int64_t, 3> nodes() const { return {f[2], f[3], f[4]}; }
    std::array<double, 3> corner(std::size_t c) const {
        std::array<double, 3> xyz;
        std::memcpy(xyz.data(), &f[5 + 3 * c], sizeof xyz);
        return xyz;
    }
};

// The nodes of every triangle of block, ascending by tag, each once.
inline std::vector<std::pair<int64_t, std::array<double, 3>>> nodes_of(const std::vector<int64_t> &block) {
    std::vector<std::pair<int64_t, std::array<double, 3>>> nodes;
    for (std::size_t i = 0; i < block.size() / triangle_message_size; ++i) {
        const triangle_message t(block, i);
        for (std::size_t c = 0; c < 3; ++c) nodes.push_back({t.nodes()[c], t.corner(c)});
    }
    std::sort(nodes.begin(), nodes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    nodes.erase(std::unique(nodes.begin(), nodes.end(), [](const auto &a, const auto &b) { return a.first == b.first; }),
                nodes.end());
    return nodes;
}

}  // namespace kestrom::mpi::detail
