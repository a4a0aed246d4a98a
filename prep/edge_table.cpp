#include "edge_table.hpp"

#include "geometry.hpp"
#include "passes/slices.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace kestrom::prep {

namespace {

// Free vertices closer than this, relative to the edge's length, to the
// half-plane of another triangle's free vertex count as the same angle:
// the two triangles overlap.
constexpr double same_angle = 1e-9;

class ring_builder {
public:
    ring_builder(const model &m, const mesh_index &ix)
        : m_(m),
          ix_(ix),
          // Tags 1..N, as Gmsh numbers a fresh mesh, need no lookup.
          tags_are_ranks_(m.node_tags.empty() ||
                          m.node_tags.back() == static_cast<int64_t>(m.node_tags.size())) {}

    // The Gmsh tag of the node of this rank.
    int32_t tag(int32_t rank) const {
        return tags_are_ranks_ ? rank + 1
                               : static_cast<int32_t>(m_.node_tags[static_cast<std::size_t>(rank)]);
    }

    // Writes the triangle cells of edge e into row, in ring order.
    void write(int64_t e, int32_t *row) {
        const auto b = static_cast<std::size_t>(ix_.first[static_cast<std::size_t>(e)]);
        const auto n = static_cast<std::size_t>(ix_.first[static_cast<std::size_t>(e) + 1]) - b;
        const int32_t *h = ix_.half_edges.data() + b;
        ring_ = h;
        if (n == 1) {
            put(row, 0, h[0]);
            return;
        }
        const int32_t low = ix_.edge_low[static_cast<std::size_t>(e)];
        const vec3 p1 = at(low), p2 = at(ix_.edge_high(e));
        if (n == 2) {
            write_pair(e, row, h, p1, p2 - p1);
            return;
        }
        const vec3 axis = p2 - p1;
        // Squared lengths throughout: a two-triangle edge, the common
        // case, needs no square root.
        const double length2 = dot(axis, axis);
        const double inverse2 = 1 / length2;
        // The free vertices' directions about the axis, in the plane normal
        // to it; half-edges are in ascending triangle order, so the first
        // is the lowest-numbered triangle, where the ring starts.
        across_.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            const vec3 d = at(ix_.rank_at(h[k], 2)) - p1;
            across_[k] = d - (dot(d, axis) * inverse2) * axis;
            if (dot(across_[k], across_[k]) <= sq(same_angle) * length2) fail_flat(e, h[k]);
        }
        // Angles from the first free vertex's direction w0, counterclockwise
        // about the axis: atan2 of the components along axis x w0 and w0,
        // both scaled by |axis| |w0|.
        const vec3 e1 = std::sqrt(length2) * across_[0];
        const vec3 e2 = cross(axis, across_[0]);
        order_.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            double angle = std::atan2(dot(across_[k], e2), dot(across_[k], e1));
            if (angle < 0) angle += 2 * M_PI;
            order_[k] = {k == 0 ? 0.0 : angle, k};
        }
        std::sort(order_.begin() + 1, order_.end());
        for (std::size_t k = 0; k < n; ++k)
            check_apart(e, order_[k].second, order_[(k + 1) % n].second, length2);
        for (std::size_t k = 0; k < n; ++k) put(row, k, h[order_[k].second]);
    }

private:
    static double sq(double v) { return v * v; }

    // Two triangles, the common case: the ring is the lower-numbered one,
    // then the other; only the checks need the geometry.
    void write_pair(int64_t e, int32_t *row, const int32_t *h, vec3 p1, vec3 axis) const {
        const double length2 = dot(axis, axis);
        const double inverse2 = 1 / length2;
        const vec3 d0 = at(ix_.rank_at(h[0], 2)) - p1, d1 = at(ix_.rank_at(h[1], 2)) - p1;
        const vec3 w0 = d0 - (dot(d0, axis) * inverse2) * axis, w1 = d1 - (dot(d1, axis) * inverse2) * axis;
        const double limit = sq(same_angle) * length2;
        if (dot(w0, w0) <= limit) fail_flat(e, h[0]);
        if (dot(w1, w1) <= limit) fail_flat(e, h[1]);
        const vec3 c = cross(w0, w1);
        if (dot(w0, w1) > 0 && dot(c, c) <= limit * dot(w0, w0)) fail_overlap(e, h[0], h[1]);
        put(row, 0, h[0]);
        put(row, 1, h[1]);
    }
    // Throws when the free vertices of the edge's triangles i and j
    // (neighbours in the ring) point the same way: a positive dot product
    // and a lateral offset of one from the other's half-plane within the
    // tolerance.
    void check_apart(int64_t e, std::size_t i, std::size_t j, double length2) const {
        const vec3 wa = across_[i], wb = across_[j];
        const vec3 c = cross(wa, wb);
        if (dot(wa, wb) > 0 && dot(c, c) <= sq(same_angle) * length2 * dot(wa, wa))
            fail_overlap(e, ring_[i], ring_[j]);
    }
    vec3 at(int32_t rank) const { return point_at(m_.node_coordinates, rank); }
    void put(int32_t *row, std::size_t k, int32_t h) const {
        row[EDGE_FIRST_TRIANGLE + 2 * k] = h / 3 + 1;
        row[EDGE_FIRST_TRIANGLE + 2 * k + 1] = tag(ix_.rank_at(h, 2));
    }
    std::string edge_words(int64_t e) const {
        return "edge " + std::to_string(e + 1) + " (nodes " +
               std::to_string(tag(ix_.edge_low[static_cast<std::size_t>(e)])) + " and " +
               std::to_string(tag(ix_.edge_high(e))) + ")";
    }
    std::string triangle_words(int32_t h) const {
        return "triangle " + std::to_string(h / 3 + 1) + " (surface " +
               std::to_string(m_.triangle_surface[static_cast<std::size_t>(h / 3)]) + ")";
    }
    [[noreturn]] void fail_overlap(int64_t e, int32_t a, int32_t b) const {
        throw model_error("overlapping mesh: " + triangle_words(a) + " and " + triangle_words(b) +
                          " lie at the same angle about " + edge_words(e));
    }
    [[noreturn]] void fail_flat(int64_t e, int32_t h) const {
        throw model_error("degenerate mesh: " + triangle_words(h) + " has no width across " + edge_words(e) +
                          ": its free vertex lies on the edge's line");
    }

    const model &m_;
    const mesh_index &ix_;
    const bool tags_are_ranks_;      // sorted unique tags ending at N are 1..N
    const int32_t *ring_ = nullptr;  // the half-edges of the edge being written
    std::vector<vec3> across_;
    std::vector<std::pair<double, std::size_t>> order_;
};

}  // namespace

void build_edge_table(const model &m, const mesh_index &ix, prepared_mesh &out, const progress &report) {
    const int64_t edges = ix.edge_count();
    int32_t most = 0;
    for (int64_t e = 0; e < edges; ++e)
        most =
            std::max(most, ix.first[static_cast<std::size_t>(e) + 1] - ix.first[static_cast<std::size_t>(e)]);
    const int64_t columns = EDGE_FIRST_TRIANGLE + 2 * static_cast<int64_t>(most);
    out.edge_columns = static_cast<int32_t>(columns);
    out.edges.assign(static_cast<std::size_t>(edges * columns), 0);

    // Rows are independent: slices of the edges go to threads, each with
    // its own ring scratch.
    const int64_t slices = core::slice_count(edges);
    core::run_slices(slices, [&](int64_t slice) {
        ring_builder rings(m, ix);
        for (int64_t e = edges * slice / slices, end = edges * (slice + 1) / slices; e < end; ++e) {
            int32_t *row = out.edges.data() + e * columns;
            row[EDGE_TRI_COUNT] =
                ix.first[static_cast<std::size_t>(e) + 1] - ix.first[static_cast<std::size_t>(e)];
            row[EDGE_NODE_1] = rings.tag(ix.edge_low[static_cast<std::size_t>(e)]);
            row[EDGE_NODE_2] = rings.tag(ix.edge_high(e));
            rings.write(e, row);
        }
    });
    if (report.advance) report.advance(edges, edges);
}

}  // namespace kestrom::prep
