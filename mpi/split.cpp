#include "split.hpp"

#include "passes/passes.hpp"

#include <metis.h>

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

namespace kestrom::mpi::detail {

namespace {

// Cell column of edge e's row (edges from 1) of the preparation's table.
int32_t cell(const prep::prepared_mesh &mesh, int64_t e, int64_t column) {
    return mesh.edges[static_cast<std::size_t>((e - 1) * mesh.edge_columns + column)];
}

// METIS's tolerance, in thousandths over an even share: parts within 1.01
// of it. The pass after METIS evens out only a split past this.
constexpr int ufactor = 10;

// A change of the split that lightens a part a: triangle t goes to part b
// and, in an exchange, triangle u of b comes to a (u is -1 for a move
// alone).
struct change {
    int64_t heavier;  // the heavier of a's and b's loads after the change
    int32_t gain;     // the neighbours the change puts on the same part, less those it parts
    int32_t t, u, b;
};

// Whether change a beats b: the lighter heavier load, then the greater gain,
// then the lowest triangles and part, so that a tie never depends on the
// order the changes were met in.
bool beats(const change &a, const change &b) {
    return std::make_tuple(a.heavier, -a.gain, a.t, a.u, a.b) <
           std::make_tuple(b.heavier, -b.gain, b.t, b.u, b.b);
}

// Evens out a split of the triangles, triangle t weighing weight[t], its
// neighbours in compressed rows (xadj, adjncy). While the heaviest part
// weighs more than ufactor allows, it takes a change off it: the best move
// of a triangle on its boundary to a part that triangle neighbours (or to a
// part left empty), or, when no move will do, the best exchange of such a
// triangle for a lighter one of that part. When the heaviest part can take
// no change, the next heaviest gives one, which may make room for it. A
// change that shifts weight d from part a to part b is taken only when b
// then stays below what a weighed (load[b] + d < load[a]), so the loads,
// sorted from the heaviest down, fall at every change, and the pass ends.
// Every tie is broken by triangle and part numbers, never by the order the
// boundaries are kept in: a mesh always gets the same split.
class evener {
public:
    evener(const std::vector<idx_t> &xadj, const std::vector<idx_t> &adjncy,
           const std::vector<int64_t> &weight, int parts, std::vector<int32_t> &part)
        : xadj_(xadj),
          adjncy_(adjncy),
          weight_(weight),
          part_(part),
          load_(at(parts), 0),
          count_(at(parts), 0),
          boundary_(at(parts)),
          place_(part.size(), -1) {
        for (std::size_t t = 0; t < part.size(); ++t) {
            load_[at(part[t])] += weight[t];
            ++count_[at(part[t])];
            total_ += weight[t];
            relist(static_cast<int32_t>(t));
        }
    }

    // Changes the split until its heaviest part is within ufactor or no
    // change is left to take.
    void run() {
        for (;;) {
            const int64_t most = *std::max_element(load_.begin(), load_.end());
            const double parts = static_cast<double>(load_.size());
            if (static_cast<double>(most) * parts * 1000 <= static_cast<double>(total_) * (1000 + ufactor))
                return;
            // The heaviest part first; when it can shed nothing, the next,
            // which may make room for it.
            std::vector<int32_t> order(load_.size());
            for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int32_t>(k);
            std::stable_sort(order.begin(), order.end(),
                             [&](int32_t a, int32_t b) { return load_[at(a)] > load_[at(b)]; });
            change best{0, 0, -1, -1, -1};
            int32_t from = -1;
            for (const int32_t a : order) {
                best = best_change(a);
                if (best.t >= 0) {
                    from = a;
                    break;
                }
            }
            if (from < 0) return;
            move(best.t, best.b);
            if (best.u >= 0) move(best.u, from);
        }
    }

private:
    static std::size_t at(int64_t i) { return static_cast<std::size_t>(i); }
    int32_t neighbour(idx_t i) const { return static_cast<int32_t>(adjncy_[at(i)]); }
    int32_t part_of(int32_t t) const { return part_[at(t)]; }

    int32_t neighbours_on(int32_t t, int32_t k) const {
        int32_t n = 0;
        for (idx_t i = xadj_[at(t)]; i < xadj_[at(t) + 1]; ++i) n += part_of(neighbour(i)) == k;
        return n;
    }

    // Calls f once for every part other than k that a neighbour of t is on.
    template <class F>
    void for_each_part_beside(int32_t t, int32_t k, F f) const {
        const idx_t first = xadj_[at(t)], last = xadj_[at(t) + 1];
        for (idx_t i = first; i < last; ++i) {
            const int32_t b = part_of(neighbour(i));
            bool met = b == k;
            for (idx_t j = first; j < i && !met; ++j) met = part_of(neighbour(j)) == b;
            if (!met) f(b);
        }
    }

    // The best change that takes weight off part a: a move of a triangle on
    // its boundary, or, when there is none, an exchange.
    change best_change(int32_t a) {
        change best{0, 0, -1, -1, -1};
        const std::vector<int32_t> &edge_of_a = boundary_[at(a)];
        for (const int32_t t : edge_of_a)
            for_each_part_beside(t, a, [&](int32_t b) { consider(best, a, b, t, -1); });
        // A part left empty neighbours no triangle: any of a's may start it.
        for (std::size_t b = 0; b < load_.size(); ++b)
            if (count_[b] == 0)
                for (std::size_t t = 0; t < part_.size(); ++t)
                    if (part_[t] == a)
                        consider(best, a, static_cast<int32_t>(b), static_cast<int32_t>(t), -1);
        if (best.t >= 0) return best;
        // Of the triangles of every other part b that neighbour a, one of
        // each weight: the one that an exchange parts from fewest of its
        // neighbours, the lowest of those. Only the weight of the triangle
        // taken back sets the loads, so the best exchange is among these,
        // and the search grows with a's boundary times the weights met, not
        // with the two boundaries' product.
        std::vector<std::map<int64_t, int32_t>> facing(load_.size());
        for (std::size_t b = 0; b < load_.size(); ++b) {
            const auto k = static_cast<int32_t>(b);
            if (k == a) continue;
            for (const int32_t u : boundary_[b]) {
                if (neighbours_on(u, a) == 0) continue;
                auto [kept, added] = facing[b].emplace(weight_[at(u)], u);
                const int32_t gain = neighbours_on(u, a) - neighbours_on(u, k),
                              kept_gain = neighbours_on(kept->second, a) - neighbours_on(kept->second, k);
                if (!added && (gain > kept_gain || (gain == kept_gain && u < kept->second))) kept->second = u;
            }
        }
        for (const int32_t t : edge_of_a)
            for_each_part_beside(t, a, [&](int32_t b) {
                for (const auto &[w, u] : facing[at(b)]) consider(best, a, b, t, u);
            });
        return best;
    }

    // Takes t from a to b, with u back to a unless u is -1, as best if it
    // beats best and lowers a.
    void consider(change &best, int32_t a, int32_t b, int32_t t, int32_t u) const {
        const int64_t d = weight_[at(t)] - (u < 0 ? 0 : weight_[at(u)]);
        if (d <= 0 || load_[at(b)] + d >= load_[at(a)]) return;
        int32_t gain = neighbours_on(t, b) - neighbours_on(t, a);
        if (u >= 0) gain += neighbours_on(u, a) - neighbours_on(u, b);
        const change c{std::max(load_[at(a)] - d, load_[at(b)] + d), gain, t, u, b};
        if (best.t < 0 || beats(c, best)) best = c;
    }

    void move(int32_t t, int32_t to) {
        unlist(t);
        load_[at(part_of(t))] -= weight_[at(t)];
        load_[at(to)] += weight_[at(t)];
        --count_[at(part_of(t))];
        ++count_[at(to)];
        part_[at(t)] = to;
        relist(t);
        for (idx_t i = xadj_[at(t)]; i < xadj_[at(t) + 1]; ++i) relist(neighbour(i));
    }

    bool on_boundary(int32_t t) const {
        for (idx_t i = xadj_[at(t)]; i < xadj_[at(t) + 1]; ++i)
            if (part_of(neighbour(i)) != part_of(t)) return true;
        return false;
    }

    // Takes t off its part's boundary list, if it is on it.
    void unlist(int32_t t) {
        if (place_[at(t)] < 0) return;
        std::vector<int32_t> &list = boundary_[at(part_of(t))];
        const int32_t last = list.back();
        list[at(place_[at(t)])] = last;
        place_[at(last)] = place_[at(t)];
        list.pop_back();
        place_[at(t)] = -1;
    }

    // Puts t on its part's boundary list, or takes it off, as it now lies.
    void relist(int32_t t) {
        if (!on_boundary(t)) return unlist(t);
        if (place_[at(t)] >= 0) return;
        std::vector<int32_t> &list = boundary_[at(part_of(t))];
        place_[at(t)] = static_cast<int32_t>(list.size());
        list.push_back(t);
    }

    const std::vector<idx_t> &xadj_, &adjncy_;
    const std::vector<int64_t> &weight_;
    std::vector<int32_t> &part_;
    std::vector<int64_t> load_;
    std::vector<int64_t> count_;  // triangles by part
    int64_t total_ = 0;
    // Each part's triangles with a neighbour on another part, in no order;
    // place_[t] is t's place in its part's list, -1 for a triangle off the
    // boundary.
    std::vector<std::vector<int32_t>> boundary_;
    std::vector<int32_t> place_;
};

}  // namespace

std::vector<int64_t> rows_by_triangle(const prep::prepared_mesh &mesh, const surface_mesh &records,
                                      region_set &set, const std::vector<region_basis> &regions) {
    std::vector<int64_t> rows(mesh.triangles.size(), 0);
    const int64_t edge_count = mesh.edge_count();
    auto rows_of = [&](int32_t r) {
        const region_basis &b = regions[static_cast<std::size_t>(r)];
        return int64_t{b.count_1} + b.count_2;
    };
    std::vector<int32_t> touched;
    for (int64_t e = 1; e <= edge_count; ++e) {
        const int32_t n = cell(mesh, e, EDGE_TRI_COUNT);
        if (n < 2) continue;
        // The counting routines raise only the counts of the regions on
        // the sides of the edge's triangles.
        touched.clear();
        for (int32_t k = 0; k < n; ++k) {
            const mesh_triangle &t =
                mesh.triangles[static_cast<std::size_t>(cell(mesh, e, EDGE_FIRST_TRIANGLE + 2 * k) - 1)];
            touched.push_back(t.region_a);
            touched.push_back(t.region_b);
        }
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        int64_t before = 0, after = 0;
        for (int32_t r : touched) before += rows_of(r);
        const int32_t edge = static_cast<int32_t>(e);
        core::count_pass(records, set, core::edge_sequence{&edge, 1}, nullptr);
        for (int32_t r : touched) after += rows_of(r);
        rows[static_cast<std::size_t>(cell(mesh, e, EDGE_FIRST_TRIANGLE) - 1)] += after - before;
    }
    return rows;
}

std::vector<int32_t> split_triangles(const prep::prepared_mesh &mesh, const std::vector<int64_t> &weights,
                                     int parts) {
    const auto triangle_count = static_cast<int64_t>(mesh.triangles.size());
    const int64_t edge_count = mesh.edge_count();
    std::vector<int32_t> part(static_cast<std::size_t>(triangle_count), 0);
    if (parts <= 1 || triangle_count == 0) return part;
    if (triangle_count > std::numeric_limits<idx_t>::max())
        throw std::runtime_error("too many triangles for METIS's indices");

    // Neighbours across every edge, in compressed rows; a triangle pair met
    // at two edges is listed once.
    std::vector<idx_t> start(static_cast<std::size_t>(triangle_count) + 1, 0);
    for (int64_t e = 1; e <= edge_count; ++e) {
        const int32_t n = cell(mesh, e, EDGE_TRI_COUNT);
        for (int32_t k = 0; n >= 2 && k < n; ++k)
            start[static_cast<std::size_t>(cell(mesh, e, EDGE_FIRST_TRIANGLE + 2 * k))] += n - 1;
    }
    for (std::size_t t = 1; t < start.size(); ++t) start[t] += start[t - 1];
    std::vector<idx_t> fill(start.begin(), start.end() - 1);
    std::vector<idx_t> neighbours(static_cast<std::size_t>(start.back()));
    for (int64_t e = 1; e <= edge_count; ++e) {
        const int32_t n = cell(mesh, e, EDGE_TRI_COUNT);
        for (int32_t i = 0; n >= 2 && i < n; ++i)
            for (int32_t j = 0; j < n; ++j) {
                if (i == j) continue;
                const auto a = static_cast<std::size_t>(cell(mesh, e, EDGE_FIRST_TRIANGLE + 2 * i) - 1);
                neighbours[static_cast<std::size_t>(fill[a]++)] =
                    cell(mesh, e, EDGE_FIRST_TRIANGLE + 2 * j) - 1;
            }
    }
    std::vector<idx_t> xadj(start.size(), 0);
    std::vector<idx_t> adjncy;
    adjncy.reserve(neighbours.size());
    for (std::size_t t = 0; t + 1 < start.size(); ++t) {
        auto first = neighbours.begin() + start[t], last = neighbours.begin() + start[t + 1];
        std::sort(first, last);
        adjncy.insert(adjncy.end(), first, std::unique(first, last));
        xadj[t + 1] = static_cast<idx_t>(adjncy.size());
    }

    std::vector<idx_t> vwgt;
    int64_t total = 0;
    for (int64_t w : weights) total += w;
    if (total > 0) {
        if (total > std::numeric_limits<idx_t>::max())
            throw std::runtime_error("too many basis rows for METIS's weights");
        vwgt.assign(weights.begin(), weights.end());
    }

    idx_t options[METIS_NOPTIONS];
    METIS_SetDefaultOptions(options);
    options[METIS_OPTION_NUMBERING] = 0;
    options[METIS_OPTION_SEED] = 1;
    options[METIS_OPTION_UFACTOR] = ufactor;
    idx_t vertices = static_cast<idx_t>(triangle_count), constraints = 1, nparts = static_cast<idx_t>(parts),
          cut = 0;
    std::vector<idx_t> result(static_cast<std::size_t>(triangle_count), 0);
    const int status = METIS_PartGraphKway(&vertices, &constraints, xadj.data(), adjncy.data(),
                                           vwgt.empty() ? nullptr : vwgt.data(), nullptr, nullptr, &nparts,
                                           nullptr, nullptr, options, &cut, result.data());
    if (status != METIS_OK)
        throw std::runtime_error("METIS could not split the " + std::to_string(triangle_count) +
                                 " triangles into " + std::to_string(parts) + " parts (status " +
                                 std::to_string(status) + ")");
    std::copy(result.begin(), result.end(), part.begin());
    const std::vector<int64_t> ones =
        vwgt.empty() ? std::vector<int64_t>(part.size(), 1) : std::vector<int64_t>{};
    evener(xadj, adjncy, vwgt.empty() ? ones : weights, parts, part).run();
    return part;
}

}  // namespace kestrom::mpi::detail
