// The solver arrays step by step, in the program's own process and code,
// without the files: the Hilbert order, both passes in the edge table's
// order and along the curve, each unknown's place, the triangle
// incidence (counting, then filling) and the renumbering against the
// table's order. Prints one line per step: seconds (the fastest of
// --repeat runs), and the bytes of what the step makes per million
// triangles; the peak resident set last.
//
//   solver_array_steps MESH [--repeat N]
//
// Under callgrind (--collect-atstart=no), each step's instructions of every
// thread are dumped on their own, named by the step, from its first run.
#include "basis_table.hpp"
#include "kestrom/prep.hpp"
#include "solver_arrays.hpp"

#include <valgrind/callgrind.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kestrom;

int repeat = 3;

// Runs work repeat times and prints its fastest time and what it made in
// bytes per triangle (MB per million triangles); the first run is the one
// callgrind counts.
template <class Work>
void step(const char *name, double triangles, Work &&work) {
    double best = 1e300;
    double bytes = 0;
    for (int r = 0; r < repeat; ++r) {
        if (r == 0) CALLGRIND_START_INSTRUMENTATION;
        const auto start = std::chrono::steady_clock::now();
        bytes = static_cast<double>(work());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r == 0) {
            CALLGRIND_STOP_INSTRUMENTATION;
            CALLGRIND_DUMP_STATS_AT(name);
        }
        best = std::min(best, seconds);
    }
    std::printf("%-24s %9.3f s %7.1f MB per million triangles\n", name, best, bytes / triangles);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: solver_array_steps MESH [--repeat N]\n");
        return 2;
    }
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));

    prep::prepared_mesh mesh = prep::prepare(argv[1], {}, {});
    const surface_mesh records = mesh.describe();
    const auto triangles = static_cast<double>(mesh.triangles.size());
    const solver::node_places nodes(mesh.node_tags.data(), mesh.node_coordinates.data(),
                                    static_cast<int64_t>(mesh.node_tags.size()));
    std::printf("%s: %.0f triangles, %lld edges\n", argv[1], triangles,
                static_cast<long long>(mesh.edge_count()));

    std::vector<int32_t> order;
    step("order", triangles, [&] {
        order = solver::hilbert_edge_order(mesh.edges.data(), mesh.edge_count(), mesh.edge_columns, nodes);
        return order.size() * sizeof(int32_t);
    });
    program::basis_table table;
    step("passes, table order", triangles, [&] {
        table = program::build_basis_table(mesh, records, 0, 1, nullptr);
        return table.row_count * program::TABLE_COLUMNS * sizeof(int32_t);
    });
    step("passes, Hilbert order", triangles, [&] {
        table = program::build_basis_table(mesh, records, 0, 1, nullptr, nullptr, order.data());
        return table.row_count * program::TABLE_COLUMNS * sizeof(int32_t);
    });
    std::printf("%lld rows, %d unknowns\n", static_cast<long long>(table.row_count), table.basis_total);

    std::vector<double> places(4 * static_cast<std::size_t>(table.basis_total));
    step("unknowns", triangles, [&] {
        solver::unknown_places(table.rows, table.row_count, 1, table.basis_total, nodes, places.data());
        return places.size() * sizeof(double);
    });
    std::vector<int32_t> regions;
    for (const prep::region_info &r : mesh.regions) regions.push_back(r.region);
    solver::incidence_counts counts;
    step("incidence: counting", triangles, [&] {
        counts = solver::count_incidence(table.rows, table.row_count, regions,
                                         static_cast<int64_t>(mesh.triangles.size()));
        return counts.offsets.size() * sizeof(int64_t);
    });
    std::vector<int32_t> rows(static_cast<std::size_t>(counts.entries())),
        numbers(static_cast<std::size_t>(counts.entries()));
    std::vector<int8_t> halves(static_cast<std::size_t>(counts.entries()));
    step("incidence: filling", triangles, [&] {
        solver::fill_incidence(table.rows, table.row_count, regions, static_cast<int64_t>(mesh.triangles.size()),
                               counts, rows.data(), halves.data(), numbers.data());
        return rows.size() * 9;
    });
    std::vector<int32_t> to_default(static_cast<std::size_t>(table.basis_total)),
        from_default(static_cast<std::size_t>(table.basis_total));
    step("renumbering", triangles, [&] {
        solver::default_numbering(table.rows, table.row_count, mesh.edge_count(), 1, table.basis_total,
                                  to_default.data(), from_default.data());
        return 2 * to_default.size() * sizeof(int32_t);
    });

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident set %.0f MB, %.1f MB per million triangles\n", usage.ru_maxrss / 1024.0,
                usage.ru_maxrss / 1024.0 / (triangles / 1e6));
    return 0;
}
