// One pass, once, for instruction counts under cachegrind: the same set-up
// is run with and without the pass, and the difference of the two totals,
// divided by the edges, is the pass's cost per edge
// (scripts/bench-instructions.sh does that).
//
//   pass_instructions EDGES MESH LAYOUT SHUFFLED PASS SIDE
//   MESH 0/1/2/3 (3%, 30%, T-junctions, metal band), LAYOUT 0/1 (C, Fortran),
//   PASS count|fill, SIDE none|library|skeleton|deciding (the inline loop
//   that decides two-triangle edges itself), or check: the inline loops'
//   counts and the deciding loop's rows are the library's; built as pass_instructions_inlined
//   also SIDE inlined: the routines' bodies inside the caller's loop
#include "bench_mesh.hpp"

#ifdef KESTROM_BENCH_INLINED
#  include "junction/junction_edge.hpp"
#  include "two_triangle/two_triangle_edge.hpp"

namespace {

// The routines' own bodies compiled into the caller's loop, with the
// layout still read from the records: what the passes cost without the
// call boundary (the arguments passed by reference, the records' strides
// and bases read again on every call, the registers saved). Compiled whole,
// as the routines are, so that the compiler's inlining limits do not decide
// what this column measures.
template <class Layout>
__attribute__((flatten)) void inlined_pass(bench::mesh &m, const std::vector<int32_t> &order, bool fill) {
    using namespace kestrom::detail;
    const int32_t *table = m.table.data();
    const int64_t lead = m.edge_count;
    auto quiet = [](two_triangle_warning) {};
    for (int32_t e : order) {
        const bool two = Layout::cell(table, lead, e, 0) == 2;
        if (fill && two)
            fill_two_triangle_edge("KESTROM_2", e, m.described, m.set, 1, m.seen.data(), m.seq.data(), quiet);
        else if (fill)
            fill_junction_edge_with<row_writer::by_layout>("KESTROM_3", e, m.described, m.set, 1,
                                                           m.seen.data(), m.seq.data());
        else if (two) count_two_triangle_edge("KESTROM_2_0", e, m.described, m.set, quiet);
        else KESTROM_3_0(&e, &m.described, &m.set);
    }
}

}  // namespace
#endif

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s EDGES MESH LAYOUT SHUFFLED count|fill none|library|skeleton|deciding|check\n",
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
#ifdef KESTROM_BENCH_INLINED
    } else if (std::strcmp(argv[6], "inlined") == 0) {
        if (m->layout == bench::layout_kind::c) inlined_pass<bench::c_layout>(*m, order, fill);
        else inlined_pass<bench::fortran_layout>(*m, order, fill);
#endif
    } else if (std::strcmp(argv[6], "check") == 0) {
        // The plan must give the skeleton the library's counts, and so must
        // the deciding loop's own decision.
        bench::library_count(*m, order);
        std::vector<int32_t> counts;
        for (const region_basis &b : m->records) counts.insert(counts.end(), {b.count_1, b.count_2});
        for (auto [name, loop] : {std::pair{"skeleton", bench::skeleton<false>},
                                  std::pair{"deciding loop", bench::deciding<false>}}) {
            bench::reset(*m);
            loop(*m, order);
            for (std::size_t r = 0; r < m->records.size(); ++r)
                if (counts[2 * r] != m->records[r].count_1 || counts[2 * r + 1] != m->records[r].count_2) {
                    std::fprintf(stderr, "%s counts differ from the library's in region %zu\n", name, r);
                    return 1;
                }
        }
        // The deciding loop must write the rows that the skeleton replays
        // from the library's lists, word for word. Both replay the junction
        // edges alike, whose rows the skeleton writes with the library's
        // counts but not cell for cell.
        auto rows_of = [&](auto pass) {
            bench::reset(*m);
            const std::vector<int32_t> seq = m->seq;
            pass(*m, order);
            std::vector<std::vector<int32_t>> rows = m->storage;
            rows.push_back({m->set.basis_total});
            m->seq = seq;
            return rows;
        };
        if (rows_of(bench::skeleton<true>) != rows_of(bench::deciding<true>)) {
            std::fprintf(stderr, "the deciding loop's rows differ from the skeleton's\n");
            return 1;
        }
    } else if (std::strcmp(argv[6], "deciding") == 0) {
        if (fill) bench::deciding<true>(*m, order);
        else bench::deciding<false>(*m, order);
    } else if (std::strcmp(argv[6], "skeleton") == 0) {
        if (fill) bench::skeleton<true>(*m, order);
        else bench::skeleton<false>(*m, order);
    }
    std::printf("%d\n", m->set.basis_total);
}
