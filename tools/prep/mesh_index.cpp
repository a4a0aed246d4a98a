#include "mesh_index.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>

namespace kestrom::prep {

namespace {

constexpr int64_t int32_limit = std::numeric_limits<int32_t>::max();

void check_fits(int64_t count, const char *what) {
    if (count > int32_limit)
        throw model_error("the model is too large for 32-bit indices: " + std::to_string(count) +
                          " " + what + " (at most " + std::to_string(int32_limit) + ")");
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
    for (std::size_t t = 0; t < t_count; ++t) {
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

    // Counting sort of the half-edges by their lower node, then each
    // bucket by the higher node: edges come out in (lower, higher) order
    // and, within an edge, triangles in ascending order.
    const std::size_t h_count = 3 * t_count;
    std::vector<int32_t> start(n_count + 1, 0);
    for (const auto &c : ix.corners)
        for (std::size_t k = 0; k < 3; ++k) ++start[static_cast<std::size_t>(std::min(c[k], c[k == 2 ? 0 : k + 1])) + 1];
    for (std::size_t i = 0; i < n_count; ++i) start[i + 1] += start[i];
    std::vector<uint64_t> keys(h_count);
    {
        std::vector<int32_t> cursor(start.begin(), start.end() - 1);
        uint64_t h = 0;
        for (const auto &c : ix.corners)
            for (std::size_t k = 0; k < 3; ++k, ++h) {
                const int32_t a = c[k], b = c[k == 2 ? 0 : k + 1];
                const int32_t lo = std::min(a, b), hi = std::max(a, b);
                keys[static_cast<std::size_t>(cursor[static_cast<std::size_t>(lo)]++)] =
                    static_cast<uint64_t>(hi) << 32 | h;
            }
    }
    ix.half_edges.resize(h_count);
    ix.edge_of.resize(h_count);
    ix.first.reserve(h_count / 2 + 2);
    ix.edge_low.reserve(h_count / 2 + 1);
    for (std::size_t lo = 0; lo < n_count; ++lo) {
        const auto b = static_cast<std::size_t>(start[lo]), e = static_cast<std::size_t>(start[lo + 1]);
        sort_bucket(keys.data() + b, keys.data() + e);
        for (std::size_t i = b; i < e; ++i) {
            if (i == b || keys[i] >> 32 != keys[i - 1] >> 32) {
                ix.first.push_back(static_cast<int32_t>(i));
                ix.edge_low.push_back(static_cast<int32_t>(lo));
            }
            const auto h = static_cast<int32_t>(keys[i] & 0xffffffffu);
            ix.half_edges[i] = h;
            ix.edge_of[static_cast<std::size_t>(h)] = static_cast<int32_t>(ix.first.size() - 1);
        }
    }
    ix.first.push_back(static_cast<int32_t>(h_count));
    ix.partner.assign(h_count, -1);
    for (std::size_t e = 0; e + 1 < ix.first.size(); ++e) {
        if (ix.first[e + 1] - ix.first[e] != 2) continue;
        const int32_t a = ix.half_edges[static_cast<std::size_t>(ix.first[e])];
        const int32_t b = ix.half_edges[static_cast<std::size_t>(ix.first[e]) + 1];
        const bool same_way = ix.rank_at(a, 0) == ix.rank_at(b, 0);
        ix.partner[static_cast<std::size_t>(a)] = same_way ? -(b + 2) : b;
        ix.partner[static_cast<std::size_t>(b)] = same_way ? -(a + 2) : a;
    }
    return ix;
}

}  // namespace kestrom::prep
