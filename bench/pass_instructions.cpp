// One pass, once, for instruction counts under cachegrind: the same set-up
// is run with and without the pass, and the difference of the two totals,
// divided by the edges, is the pass's cost per edge
// (scripts/bench-instructions.sh does that).
//
//   pass_instructions EDGES MESH LAYOUT SHUFFLED PASS SIDE
//   MESH 0/1/2 (3%, 30%, T-junctions), LAYOUT 0/1 (C, Fortran),
//   PASS count|fill, SIDE none|library|skeleton, or check: the
//   skeleton's counts are the library's
#include "bench_mesh.hpp"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s EDGES MESH LAYOUT SHUFFLED count|fill none|library|skeleton|check\n",
                     argv[0]);
        return 2;
    }
    auto m = bench::generate(std::atoll(argv[1]), static_cast<bench::mesh_kind>(std::atoi(argv[2])),
                             static_cast<bench::layout_kind>(std::atoi(argv[3])));
    const std::vector<int32_t> &order = std::atoi(argv[4]) ? m->shuffled_order : m->mesh_order;
    const bool fill = std::strcmp(argv[5], "fill") == 0;
    bench::reset(*m);
    if (std::strcmp(argv[6], "library") == 0) {
        if (fill) bench::library_fill(*m, order);
        else bench::library_count(*m, order);
    } else if (std::strcmp(argv[6], "check") == 0) {
        // The plan must give the skeleton the library's counts.
        bench::library_count(*m, order);
        std::vector<int32_t> counts;
        for (const region_basis &b : m->records) counts.insert(counts.end(), {b.count_1, b.count_2});
        bench::reset(*m);
        bench::skeleton<false>(*m, order);
        for (std::size_t r = 0; r < m->records.size(); ++r)
            if (counts[2 * r] != m->records[r].count_1 || counts[2 * r + 1] != m->records[r].count_2) {
                std::fprintf(stderr, "skeleton counts differ from the library's in region %zu\n", r);
                return 1;
            }
    } else if (std::strcmp(argv[6], "skeleton") == 0) {
        if (fill) bench::skeleton<true>(*m, order);
        else bench::skeleton<false>(*m, order);
    }
    std::printf("%d\n", m->set.basis_total);
}
