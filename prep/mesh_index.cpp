#include "mesh_index.hpp"

#include "passes/slices.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>

namespace kestrom::prep {

namespace {

constexpr int64_t int32_limit = std::numeric_limits<int32_t>::max();

void check_fits(int64_t count, const char *what) {
    if (count > int32_limit)
        throw model_error("the model is too large for 32-bit indices: " + std::to_string(count) + " " + what +
                          " (at most " + std::to_string(int32_limit) + ")");
}

// Node tag to rank, by a table when the tags are dense enough and by binary
// search when they are not (tags with large gaps are common after merges).
class rank_lookup {
public:
    explicit rank_lookup(const std::vector<int64_t> &sorted_tags) : tags_(sorted_tags) {
        const int64_t largest = tags_.empty() ? 0 : tags_.back();
        if (largest <= 4 * static_cast<int64_t>(tags_.size()) + 1024) {
            table_.assign(static_cast<std::size_t>(largest) + 1, -1);
            for (std::size_t i = 0; i < tags_.size(); ++i)
                table_[static_cast<std::size_t>(tags_[i])] = static_cast<int32_t>(i);
        }
    }
    // -1 when the model holds no node with this tag.
    int32_t operator()(int64_t tag) const {
        if (!table_.empty())
            return tag >= 0 && tag < static_cast<int64_t>(table_.size())
                       ? table_[static_cast<std::size_t>(tag)]
                       : -1;
        const auto it = std::lower_bound(tags_.begin(), tags_.end(), tag);
        return it != tags_.end() && *it == tag ? static_cast<int32_t>(it - tags_.begin()) : -1;
    }

private:
    const std::vector<int64_t> &tags_;
    std::vector<int32_t> table_;
};

// Sorts a bucket's (higher rank, half-edge) keys; most buckets hold a
// handful, so insertion sort beats a general sort there.
void sort_bucket(uint64_t *begin, uint64_t *end) {
    if (end - begin > 24) {
        std::sort(begin, end);
        return;
    }
    for (uint64_t *i = begin + 1; i < end; ++i) {
        const uint64_t v = *i;
        uint64_t *j = i;
        for (; j > begin && *(j - 1) > v; --j) *j = *(j - 1);
        *j = v;
    }
}

}  // namespace

void sort_nodes(model &m) {
    const std::size_t n = m.node_tags.size();
    check_fits(static_cast<int64_t>(n), "nodes");
    // Half-edges are numbered 3t + k in 32 bits.
    if (static_cast<int64_t>(m.triangle_nodes.size()) > int32_limit / 3)
        throw model_error("the model is too large: " + std::to_string(m.triangle_nodes.size()) +
                          " triangles, at most " + std::to_string(int32_limit / 3) + " here");
    if (!std::is_sorted(m.node_tags.begin(), m.node_tags.end())) {
        std::vector<int32_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            return m.node_tags[static_cast<std::size_t>(a)] < m.node_tags[static_cast<std::size_t>(b)];
        });
        std::vector<int64_t> tags(n);
        std::vector<double> xyz(3 * n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto from = static_cast<std::size_t>(order[i]);
            tags[i] = m.node_tags[from];
            for (std::size_t k = 0; k < 3; ++k) xyz[3 * i + k] = m.node_coordinates[3 * from + k];
        }
        m.node_tags.swap(tags);
        m.node_coordinates.swap(xyz);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (m.node_tags[i] < 1 || m.node_tags[i] > int32_limit)
            throw model_error("node tag " + std::to_string(m.node_tags[i]) +
                              " does not fit the library's 32-bit node numbers (1 to " +
                              std::to_string(int32_limit) + ")");
        if (i > 0 && m.node_tags[i] == m.node_tags[i - 1])
            throw model_error("node tag " + std::to_string(m.node_tags[i]) + " is used twice");
    }
}

mesh_index index_mesh(const model &m) {
    mesh_index ix;
    const std::size_t t_count = m.triangle_nodes.size();
    const std::size_t n_count = m.node_tags.size();
    const rank_lookup rank(m.node_tags);

    ix.corners.resize(t_count);
    const int64_t triangle_slices = core::slice_count(static_cast<int64_t>(t_count));
    core::run_slices(triangle_slices, [&](int64_t slice) {
        const auto begin = static_cast<std::size_t>(static_cast<int64_t>(t_count) * slice / triangle_slices);
        const auto end =
            static_cast<std::size_t>(static_cast<int64_t>(t_count) * (slice + 1) / triangle_slices);
        for (std::size_t t = begin; t < end; ++t) {
            for (std::size_t k = 0; k < 3; ++k) {
                const int32_t r = rank(m.triangle_nodes[t][k]);
                if (r < 0)
                    throw model_error("triangle " + std::to_string(t + 1) + " of surface " +
                                      std::to_string(m.triangle_surface[t]) + " names node " +
                                      std::to_string(m.triangle_nodes[t][k]) +
                                      ", which the model does not hold");
                ix.corners[t][k] = r;
            }
            const auto &c = ix.corners[t];
            if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2])
                throw model_error("triangle " + std::to_string(t + 1) + " of surface " +
                                  std::to_string(m.triangle_surface[t]) + " uses a node twice");
        }
    });

    // Counting sort of the half-edges by their lower node, then each
    // bucket by the higher node: edges come out in (lower, higher) order
    // and, within an edge, triangles in ascending order. The keys are laid
    // out by slices that each own a range of lower nodes and walk every
    // triangle for the half-edges in their range, in ascending order: the
    // keys come out as one walk would lay them, and each slice writes (and
    // first touches) only its own part of them.
    const std::size_t h_count = 3 * t_count;
    const int64_t slices = core::slice_count(static_cast<int64_t>(h_count));
    // Calls take(lower rank, higher rank, half-edge) for every half-edge
    // whose lower node is in [low, high), in ascending half-edge order.
    auto each_half_edge = [&](int32_t low, int32_t high, auto &&take) {
        const auto span = static_cast<uint32_t>(high - low);
        uint64_t h = 0;
        for (const auto &c : ix.corners)
            for (std::size_t k = 0; k < 3; ++k, ++h) {
                const int32_t a = c[k], b = c[k == 2 ? 0 : k + 1];
                const int32_t lo = std::min(a, b);
                if (static_cast<uint32_t>(lo - low) < span) take(lo, std::max(a, b), h);
            }
    };
    std::vector<int32_t> start(n_count + 1, 0);
    for (const auto &c : ix.corners)
        for (std::size_t k = 0; k < 3; ++k)
            ++start[static_cast<std::size_t>(std::min(c[k], c[k == 2 ? 0 : k + 1])) + 1];
    for (std::size_t i = 0; i < n_count; ++i) start[i + 1] += start[i];
    // Slices of lower nodes with about as many half-edges each: each lays
    // out and sorts its buckets and counts its edges; a second walk writes
    // the edges from the slice's first edge number.
    std::vector<std::size_t> slice_low(static_cast<std::size_t>(slices) + 1, n_count);
    for (int64_t sl = 0; sl < slices; ++sl) {
        const auto wanted = static_cast<int32_t>(static_cast<int64_t>(h_count) * sl / slices);
        slice_low[static_cast<std::size_t>(sl)] = static_cast<std::size_t>(
            std::lower_bound(start.begin(), start.end() - 1, wanted) - start.begin());
    }
    written_later<uint64_t> keys(h_count);
    std::vector<int64_t> slice_edges(static_cast<std::size_t>(slices) + 1, 0);
    auto is_new_edge = [&](std::size_t i, std::size_t bucket_begin) {
        return i == bucket_begin || keys[i] >> 32 != keys[i - 1] >> 32;
    };
    core::run_slices(slices, [&](int64_t sl) {
        const std::size_t low = slice_low[static_cast<std::size_t>(sl)],
                          high = slice_low[static_cast<std::size_t>(sl) + 1];
        if (low == high) return;
        std::vector<int32_t> cursor(start.begin() + static_cast<std::ptrdiff_t>(low),
                                    start.begin() + static_cast<std::ptrdiff_t>(high));
        each_half_edge(static_cast<int32_t>(low), static_cast<int32_t>(high),
                       [&](int32_t lo, int32_t hi, uint64_t h) {
                           keys[static_cast<std::size_t>(cursor[static_cast<std::size_t>(lo) - low]++)] =
                               static_cast<uint64_t>(hi) << 32 | h;
                       });
        int64_t count = 0;
        for (std::size_t lo = low; lo < high; ++lo) {
            const auto b = static_cast<std::size_t>(start[lo]), e = static_cast<std::size_t>(start[lo + 1]);
            sort_bucket(keys.data() + b, keys.data() + e);
            for (std::size_t i = b; i < e; ++i) count += is_new_edge(i, b);
        }
        slice_edges[static_cast<std::size_t>(sl) + 1] = count;
    });
    for (int64_t sl = 0; sl < slices; ++sl)
        slice_edges[static_cast<std::size_t>(sl) + 1] += slice_edges[static_cast<std::size_t>(sl)];
    const auto edge_total = static_cast<std::size_t>(slice_edges.back());

    ix.half_edges.resize(h_count);
    ix.edge_of.resize(h_count);
    ix.partner.resize(h_count);
    ix.first.resize(edge_total + 1);
    ix.edge_low.resize(edge_total);
    ix.first[edge_total] = static_cast<int32_t>(h_count);
    core::run_slices(slices, [&](int64_t sl) {
        auto edge = static_cast<std::size_t>(slice_edges[static_cast<std::size_t>(sl)]);
        for (std::size_t lo = slice_low[static_cast<std::size_t>(sl)];
             lo < slice_low[static_cast<std::size_t>(sl) + 1]; ++lo) {
            const auto b = static_cast<std::size_t>(start[lo]), e = static_cast<std::size_t>(start[lo + 1]);
            for (std::size_t i = b; i < e;) {
                // One edge: the run of keys with this higher node.
                std::size_t run_end = i + 1;
                while (run_end < e && !is_new_edge(run_end, b)) ++run_end;
                ix.first[edge] = static_cast<int32_t>(i);
                ix.edge_low[edge] = static_cast<int32_t>(lo);
                for (std::size_t j = i; j < run_end; ++j) {
                    const auto h = static_cast<int32_t>(keys[j] & 0xffffffffu);
                    ix.half_edges[j] = h;
                    ix.edge_of[static_cast<std::size_t>(h)] = static_cast<int32_t>(edge);
                    ix.partner[static_cast<std::size_t>(h)] = -1;
                }
                if (run_end - i == 2) {
                    const int32_t a = ix.half_edges[i], c = ix.half_edges[i + 1];
                    const bool same_way = ix.rank_at(a, 0) == ix.rank_at(c, 0);
                    ix.partner[static_cast<std::size_t>(a)] = same_way ? -(c + 2) : c;
                    ix.partner[static_cast<std::size_t>(c)] = same_way ? -(a + 2) : a;
                }
                ++edge;
                i = run_end;
            }
        }
    });
    return ix;
}

}  // namespace kestrom::prep
