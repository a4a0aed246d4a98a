// Counting and filling passes over synthetic multi-region meshes, each beside
// the loop a caller would write inline for the same layout (bench_mesh.hpp),
// in one run, so that their ratio is measured on equal terms.
//
// Arguments: edges, mesh kind (0: 3% junctions, 1: 30%, 2: 10% T-junctions,
// 3: interfaces with a metal band and fins), layout (0: C, 1: Fortran),
// shuffled edge order (0/1).
//
// The library is loaded at run time (KESTROM_BENCH_LIBRARY, or the one built
// beside the benchmarks). With KESTROM_BENCH_BEFORE naming another build of
// it, that one is measured in the same run too ("before").
#include "bench_mesh.hpp"

#include <benchmark/benchmark.h>

namespace {

bench::mesh &mesh_for(const benchmark::State &state) {
    static std::unique_ptr<bench::mesh> current;
    static std::pair<int64_t, int64_t> key{-1, -1};
    const std::pair<int64_t, int64_t> want{state.range(0), state.range(1) * 2 + state.range(2)};
    if (key != want) {
        current.reset();
        current = bench::generate(want.first, static_cast<bench::mesh_kind>(state.range(1)),
                                  static_cast<bench::layout_kind>(state.range(2)));
        key = want;
    }
    return *current;
}

const std::vector<int32_t> &order_for(bench::mesh &m, const benchmark::State &state) {
    return state.range(3) ? m.shuffled_order : m.mesh_order;
}

// What the junction routines' per-call ring tables cost on their own: one
// allocation and release of each junction's table, in the pass's order.
void ring_tables(bench::mesh &m, const std::vector<int32_t> &order) {
    for (std::size_t cells : bench::ring_cells(m, order)) {
        void *table = std::malloc(cells * sizeof(int32_t));
        benchmark::DoNotOptimize(table);
        std::free(table);
    }
}

using pass_over = void (*)(bench::mesh &, const std::vector<int32_t> &);

void library_count(bench::mesh &m, const std::vector<int32_t> &order) { bench::library_count(m, order); }
void library_fill(bench::mesh &m, const std::vector<int32_t> &order) { bench::library_fill(m, order); }

// The other build of the library, when one is named.
const bench::routines *before = nullptr;

void before_count(bench::mesh &m, const std::vector<int32_t> &order) {
    bench::library_count(m, order, *before);
}
void before_fill(bench::mesh &m, const std::vector<int32_t> &order) {
    bench::library_fill(m, order, *before);
}

// A counting or a filling pass, from zero counts; the lists stay sized.
template <pass_over pass, bool filling>
void one_pass(benchmark::State &state) {
    bench::mesh &m = mesh_for(state);
    const std::vector<int32_t> &order = order_for(m, state);
    for (auto _ : state) {
        bench::reset(m);
        pass(m, order);
    }
    state.SetItemsProcessed(state.iterations() * m.edge_count);
    state.SetBytesProcessed(static_cast<int64_t>(static_cast<double>(state.iterations()) *
                                                 (filling ? m.bytes_fill : m.bytes_count)));
}

}  // namespace

// Registered mesh by mesh, so that each mesh is generated once: the three
// junction meshes from 10^4 to 10^7 edges in both orders, the mesh with the
// metal band at 3 x 10^4 and 3 x 10^6 edges in both orders.
int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    static bench::routines before_routines;
    if (const char *path = std::getenv("KESTROM_BENCH_BEFORE"); path != nullptr && *path != '\0') {
        before_routines = bench::load_routines(path);
        before = &before_routines;
    }
    std::vector<std::pair<const char *, void (*)(benchmark::State &)>> all = {
        {"count/library", one_pass<library_count, false>},
        {"count/skeleton", one_pass<bench::skeleton<false>, false>},
        {"count/deciding", one_pass<bench::deciding<false>, false>},
        {"count/ring_table", one_pass<ring_tables, false>},
        {"fill/library", one_pass<library_fill, true>},
        {"fill/skeleton", one_pass<bench::skeleton<true>, true>},
        {"fill/deciding", one_pass<bench::deciding<true>, true>},
        {"fill/ring_table", one_pass<ring_tables, true>}};
    if (before != nullptr) {
        all.insert(all.begin() + 1, {"count/before", one_pass<before_count, false>});
        all.insert(all.begin() + 6, {"fill/before", one_pass<before_fill, true>});
    }
    auto add = [&](int64_t edges, int64_t kind, int64_t layout, int64_t shuffled) {
        for (auto &[name, f] : all)
            benchmark::RegisterBenchmark(name, f)
                ->Args({edges, kind, layout, shuffled})
                ->ArgNames({"edges", "mesh", "layout", "shuffled"})
                ->Unit(benchmark::kMillisecond);
    };
    for (int64_t edges : {10000, 100000, 1000000, 10000000})
        for (int64_t kind : {0, 1, 2})
            for (int64_t layout : {0, 1})
                for (int64_t shuffled : {0, 1}) add(edges, kind, layout, shuffled);
    for (int64_t edges : {30000, 3000000})
        for (int64_t layout : {0, 1})
            for (int64_t shuffled : {0, 1}) add(edges, 3, layout, shuffled);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
