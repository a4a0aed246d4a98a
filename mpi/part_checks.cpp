#include "part_checks.hpp"

#include "coincident_check.hpp"
#include "crossing_check.hpp"
#include "global_order.hpp"
#include "mesh_index.hpp"
#include "together.hpp"
#include "triangle_message.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

namespace kestrom::mpi::detail {

namespace {

std::size_t at(int64_t i) { return static_cast<std::size_t>(i); }

}  // namespace

void check_surfaces_across_ranks(MPI_Comm comm, const prep::model &m, const std::vector<int64_t> &numbers) {
    int rank = 0, ranks = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &ranks);
    // The whole model's box, over every node, as one run takes it.
    double box[6] = {HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL};  // low, then -high
    for (std::size_t i = 0; i < m.node_tags.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k) {
            box[k] = std::min(box[k], m.node_coordinates[3 * i + k]);
            box[3 + k] = std::min(box[3 + k], -m.node_coordinates[3 * i + k]);
        }
    MPI_Allreduce(MPI_IN_PLACE, box, 6, MPI_DOUBLE, MPI_MIN, comm);
    for (int k = 3; k < 6; ++k) box[k] = -box[k];

    std::vector<std::pair<int64_t, std::size_t>> by_tag;
    for (std::size_t i = 0; i < m.node_tags.size(); ++i) by_tag.push_back({m.node_tags[i], i});
    std::sort(by_tag.begin(), by_tag.end());
    auto corners = [&](std::size_t t, double xyz[9]) {
        for (std::size_t c = 0; c < 3; ++c) {
            const auto it = std::lower_bound(by_tag.begin(), by_tag.end(),
                                             std::make_pair(m.triangle_nodes[t][c], std::size_t{0}));
            std::memcpy(&xyz[3 * c], &m.node_coordinates[3 * it->second], 3 * sizeof(double));
        }
    };
    double extent[3], diagonal = 0;
    for (int k = 0; k < 3; ++k) {
        extent[k] = box[3 + k] - box[k];
        diagonal += extent[k] * extent[k];
    }
    const double widen = 1e-5 * std::sqrt(diagonal);

    // Each surface's box over every rank (low, then -high). Only a triangle
    // whose widened box meets another surface's box can cross that surface
    // or lie on it, as the checks themselves judge (with a narrower
    // widening): only those are dealt.
    std::vector<int32_t> tags;
    for (const prep::surface_entity &e : m.surfaces) tags.push_back(e.tag);
    for (int32_t tag : m.triangle_surface)
        if (tags.empty() || tags.back() != tag) tags.push_back(tag);
    std::sort(tags.begin(), tags.end());
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    auto surface = [&](std::size_t t) {
        return static_cast<std::size_t>(std::lower_bound(tags.begin(), tags.end(), m.triangle_surface[t]) - tags.begin());
    };
    std::vector<double> boxes(6 * tags.size(), HUGE_VAL);
    for (std::size_t t = 0; t < m.triangle_nodes.size(); ++t) {
        double xyz[9];
        corners(t, xyz);
        double *b = &boxes[6 * surface(t)];
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) {
                b[k] = std::min(b[k], xyz[3 * c + k]);
                b[3 + k] = std::min(b[3 + k], -xyz[3 * c + k]);
            }
    }
    MPI_Allreduce(MPI_IN_PLACE, boxes.data(), static_cast<int>(boxes.size()), MPI_DOUBLE, MPI_MIN, comm);
    auto meets = [&](const double *low, const double *high, std::size_t u) {
        const double *b = &boxes[6 * u];
        for (int k = 0; k < 3; ++k)
            if (high[k] < b[k] || low[k] > -b[3 + k]) return false;
        return true;
    };
    // The other surfaces whose boxes meet each surface's, widened.
    std::vector<std::vector<std::size_t>> near(tags.size());
    for (std::size_t s = 0; s < tags.size(); ++s) {
        double low[3], high[3];
        for (int k = 0; k < 3; ++k) low[k] = boxes[6 * s + k] - widen, high[k] = -boxes[6 * s + 3 + k] + widen;
        for (std::size_t u = 0; u < tags.size(); ++u)
            if (u != s && meets(low, high, u)) near[s].push_back(u);
    }

    std::vector<std::vector<int64_t>> blocks(at(ranks));
    together(comm, [&] {
        const auto cells = static_cast<int64_t>(std::ceil(std::cbrt(64.0 * ranks)));
        auto cell = [&](double x, int k) {
            if (!(extent[k] > 0)) return int64_t{0};
            const double q = std::floor((x - box[k]) / extent[k] * static_cast<double>(cells));
            return static_cast<int64_t>(std::clamp(q, 0.0, static_cast<double>(cells - 1)));
        };
        std::vector<char> to(at(ranks));
        for (std::size_t t = 0; t < m.triangle_nodes.size(); ++t) {
            const std::vector<std::size_t> &others = near[surface(t)];
            if (others.empty()) continue;
            double xyz[9], low[3], high[3];
            corners(t, xyz);
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min({xyz[k], xyz[3 + k], xyz[6 + k]}) - widen;
                high[k] = std::max({xyz[k], xyz[3 + k], xyz[6 + k]}) + widen;
            }
            if (std::none_of(others.begin(), others.end(), [&](std::size_t u) { return meets(low, high, u); }))
                continue;
            int64_t first[3], last[3];
            for (int k = 0; k < 3; ++k) {
                first[k] = cell(low[k], k);
                last[k] = cell(high[k], k);
            }
            std::fill(to.begin(), to.end(), 0);
            for (int64_t i = first[0]; i <= last[0]; ++i)
                for (int64_t j = first[1]; j <= last[1]; ++j)
                    for (int64_t k = first[2]; k <= last[2]; ++k) to[at((i + cells * (j + cells * k)) % ranks)] = 1;
            for (int r = 0; r < ranks; ++r) {
                if (!to[at(r)]) continue;
                put_triangle(blocks[at(r)], numbers[t], m.triangle_surface[t], m.triangle_nodes[t], xyz);
            }
        }
    });
    std::vector<int> from;
    const std::vector<int64_t> got = exchange_blocks(comm, blocks, from);
    blocks = {};

    together(comm, [&] {
        // The triangles dealt here, in the whole mesh's order, and their nodes.
        const std::size_t count = got.size() / triangle_message_size;
        std::vector<std::size_t> order(count);
        for (std::size_t i = 0; i < count; ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return triangle_message(got, a).number() < triangle_message(got, b).number();
        });
        prep::model dealt;
        for (std::size_t i : order) {
            const triangle_message t(got, i);
            dealt.triangle_surface.push_back(t.surface());
            dealt.triangle_nodes.push_back(t.nodes());
        }
        for (const auto &[tag, xyz] : nodes_of(got)) {
            dealt.node_tags.push_back(tag);
            dealt.node_coordinates.insert(dealt.node_coordinates.end(), xyz.begin(), xyz.end());
        }
        if (dealt.triangle_nodes.size() < 2) return;
        dealt.volumes = m.volumes;
        dealt.surfaces = m.surfaces;
        prep::sort_nodes(dealt);
        const prep::mesh_index ix = prep::index_mesh(dealt);
        // The two side by side, as one run makes them; the coincidence's
        // fault first, as there.
        std::exception_ptr crossing;
        std::thread beside;
        try {
            beside = std::thread([&] {
                try {
                    prep::check_crossing_surfaces(dealt, ix, box);
                } catch (...) {
                    crossing = std::current_exception();
                }
            });
        } catch (const std::system_error &) {
        }
        struct joiner {
            std::thread &t;
            ~joiner() {
                if (t.joinable()) t.join();
            }
        } wait_for{beside};
        prep::check_coincident_surfaces(dealt, ix, box);
        if (beside.joinable()) beside.join();
        else prep::check_crossing_surfaces(dealt, ix, box);
        if (crossing) std::rethrow_exception(crossing);
    });
}

}  // namespace kestrom::mpi::detail
