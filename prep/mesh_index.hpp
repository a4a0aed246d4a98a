// Dense numbering of a model's nodes and the sort that groups the triangles
// of every edge: the index that the sides, the curve check and the edge
// table all read.
#pragma once

#include "kestrom/prep.hpp"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace kestrom::prep {

// An allocator whose vectors leave their elements uninitialised on resize:
// for arrays that are written in full before they are read, so that their
// pages are first touched by the slices that write them, on every thread,
// and not zeroed on one thread beforehand. A fresh page costs far more
// than the writes into it.
template <class T>
struct uninitialised_allocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = uninitialised_allocator<U>;
    };
    uninitialised_allocator() = default;
    template <class U>
    uninitialised_allocator(const uninitialised_allocator<U> &) noexcept {}
    template <class U>
    void construct(U *p) noexcept {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

// A vector of trivial elements whose resize leaves them to be written.
template <class T>
using written_later = std::vector<T, uninitialised_allocator<T>>;

// Triangles by node rank, and the triangles at every edge.
//
// A node's rank is its position in the ascending order of node tags, so
// comparing ranks compares tags. A half-edge h = 3t + k is side k of
// triangle t (0-based), from corner k to corner k + 1; its free vertex is
// corner k + 2. Edges are numbered 0..E-1 in the order of their
// (lower tag, higher tag) pairs; edge e holds half_edges[first[e] ..
// first[e + 1]), in ascending triangle order.
struct mesh_index {
    written_later<std::array<int32_t, 3>> corners;  // T: node ranks of each triangle
    written_later<int32_t> first;                   // E + 1
    written_later<int32_t> half_edges;              // 3T, grouped by edge
    written_later<int32_t> edge_of;                 // 3T: the edge of half-edge h
    written_later<int32_t> edge_low;                // E: rank of the edge's lower node
    // 3T: the other half-edge g of h's edge when that edge has exactly two
    // triangles: g when it runs the edge the other way (as neighbours of a
    // consistently oriented surface do), -(g + 2) when it runs it the same
    // way, -1 when the edge has one triangle or more than two. Most steps
    // across an edge then need neither a scan nor the neighbour's corners.
    written_later<int32_t> partner;

    int64_t edge_count() const { return static_cast<int64_t>(first.size()) - 1; }
    // The rank of corner k + corner_offset (mod 3) of half-edge 3t + k's
    // triangle t; unsigned arithmetic and a table keep it to a few
    // instructions, as the sides and the edge table call it per step.
    int32_t rank_at(int32_t half_edge, int corner_offset) const {
        static constexpr uint8_t turn[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
        const auto h = static_cast<uint32_t>(half_edge);
        const uint32_t t = h / 3, k = h - 3 * t;
        return corners[t][turn[k][corner_offset]];
    }
    // The higher-ranked node of edge e.
    int32_t edge_high(int64_t e) const {
        const int32_t h = half_edges[static_cast<std::size_t>(first[static_cast<std::size_t>(e)])];
        const int32_t a = rank_at(h, 0), b = rank_at(h, 1);
        return a == edge_low[static_cast<std::size_t>(e)] ? b : a;
    }
};

// Puts the nodes of m in ascending tag order (coordinates alongside) and
// checks that the model fits the library's 32-bit numbers. Throws
// model_error for a repeated node tag, a triangle naming a node the model
// does not hold, or counts or tags beyond 32 bits.
void sort_nodes(model &m);

// The index of m's triangles; m's nodes must be sorted (sort_nodes).
mesh_index index_mesh(const model &m);

}  // namespace kestrom::prep
