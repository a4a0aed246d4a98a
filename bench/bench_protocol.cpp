// Counting pass, filling pass and whole protocol over synthetic multi-region
// meshes, each beside a skeleton loop that touches the same memory (the same
// edge-table cells and triangle records read, the same rows written to the
// same lists) with no decisions: the memory-traffic limit.
//
// Arguments: edges, junction share in per cent, shuffled edge order (0/1).
#include "kestrom.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int32_t regions = 8;    // regions 1..8
constexpr int32_t max_n = 6;      // junctions of 3 to 6 triangles
constexpr int32_t columns = 3 + 2 * max_n;

struct planned_row {
    int32_t region;
    int32_t list;  // 1 or 2
};

struct bench_mesh {
    int64_t edge_count = 0;
    std::vector<mesh_triangle> triangles;
    std::vector<int32_t> table;  // column-major, as a Fortran solver stores it
    surface_mesh mesh{};
    std::vector<int32_t> mesh_order, shuffled_order;
    // The ring table sizes (in cells) of the junction edges, in either order.
    std::vector<std::size_t> ring_cells_mesh_order, ring_cells_shuffled;
    // Lists sized once from a counting pass; the skeleton writes the same.
    std::vector<region_basis> records;
    std::vector<std::vector<basis_row>> storage;
    region_set set{};
    std::vector<int32_t> seen, seq;
    // What the library does, edge by edge, for the skeleton to replay.
    std::vector<int64_t> plan_start;
    std::vector<planned_row> plan;
    double bytes_per_pass_count = 0, bytes_per_pass_fill = 0;

    int32_t &cell(int64_t e, int c) { return table[static_cast<std::size_t>(c * edge_count + e - 1)]; }
};

// A closed surface mesh: two triangles for every three edges, 80% interfaces
// between neighbouring regions and 20% metal faces, every side active. Edges
// name triangles near each other in mesh order, as a mesh generator numbers
// them.
std::unique_ptr<bench_mesh> generate(int64_t edges, int junction_percent) {
    auto m = std::make_unique<bench_mesh>();
    m->edge_count = edges;
    const int64_t tri_count = std::max<int64_t>(8, edges * 2 / 3);
    std::mt19937_64 rng(12345);
    std::uniform_int_distribution<int> percent(0, 99);
    m->triangles.resize(static_cast<std::size_t>(tri_count));
    for (int64_t t = 0; t < tri_count; ++t) {
        const int32_t r = static_cast<int32_t>(1 + (t / 4096) % (regions - 1));
        m->triangles[static_cast<std::size_t>(t)] =
            percent(rng) < 80 ? mesh_triangle{1, r, r + 1, FACE_INTERFACE, 1, 1}
                              : mesh_triangle{2, r, r + 1, FACE_METAL, 1, 1};
    }
    m->table.assign(static_cast<std::size_t>(edges * columns), 0);
    std::uniform_int_distribution<int32_t> junction_size(3, max_n);
    for (int64_t e = 1; e <= edges; ++e) {
        const int32_t n = percent(rng) < junction_percent ? junction_size(rng) : 2;
        const int64_t first = (e - 1) * tri_count / edges;
        m->cell(e, 0) = n;
        m->cell(e, 1) = static_cast<int32_t>(e);
        m->cell(e, 2) = static_cast<int32_t>(e + 1);
        for (int32_t k = 1; k <= n; ++k) {
            const int32_t t = static_cast<int32_t>(1 + (first + k - 1) % tri_count);
            m->cell(e, 2 * k + 1) = t;
            m->cell(e, 2 * k + 2) = t + 7;
        }
    }
    m->mesh.triangles = kestrom::describe(m->triangles.data(), 1, tri_count);
    m->mesh.edges = kestrom::describe(m->table.data(), 1, edges, 0, columns,
                                      kestrom::order::column_major);
    m->mesh_order.resize(static_cast<std::size_t>(edges));
    std::iota(m->mesh_order.begin(), m->mesh_order.end(), 1);
    m->shuffled_order = m->mesh_order;
    std::shuffle(m->shuffled_order.begin(), m->shuffled_order.end(), rng);

    for (auto [order, cells] : {std::pair{&m->mesh_order, &m->ring_cells_mesh_order},
                                std::pair{&m->shuffled_order, &m->ring_cells_shuffled}})
        for (int32_t e : *order)
            if (m->cell(e, 0) != 2) cells->push_back(4 * static_cast<std::size_t>(m->cell(e, 0) + 3));

    m->records.resize(regions + 1);
    m->set.regions = kestrom::describe(m->records.data(), 0, regions + 1);
    m->seen.assign(regions + 1, 0);
    m->seq.assign(regions + 1, 0);
    for (int32_t e : m->mesh_order) {
        if (m->cell(e, 0) == 2) KESTROM_2_0(&e, &m->mesh, &m->set);
        else KESTROM_3_0(&e, &m->mesh, &m->set);
    }
    m->storage.resize(2 * (regions + 1));
    for (int32_t r = 0; r <= regions; ++r)
        for (int list = 1; list <= 2; ++list) {
            region_basis &b = m->records[static_cast<std::size_t>(r)];
            auto &rows = m->storage[static_cast<std::size_t>(2 * r + list - 1)];
            const int32_t count = list == 1 ? b.count_1 : b.count_2;
            rows.resize(static_cast<std::size_t>(count) + 1);
            (list == 1 ? b.list_1 : b.list_2) = kestrom::describe(
                reinterpret_cast<int32_t *>(rows.data()), 1, count, 0, BASIS_ROW_COLUMNS,
                kestrom::order::row_major);
        }

    // The plan: fill once, then read which list of which region each edge's
    // rows went to, by the order of the rows in each list.
    for (auto &b : m->records) b.count_1 = b.count_2 = 0;
    int32_t source = 0;
    std::vector<std::vector<planned_row>> per_edge(static_cast<std::size_t>(edges) + 1);
    for (int32_t e : m->mesh_order) {
        std::vector<int32_t> before;
        for (auto &b : m->records) before.push_back(b.count_1), before.push_back(b.count_2);
        if (m->cell(e, 0) == 2) KESTROM_2(&e, &m->mesh, &m->set, &source, m->seen.data(), m->seq.data());
        else KESTROM_3(&e, &m->mesh, &m->set, &source, m->seen.data(), m->seq.data());
        for (int32_t r = 0; r <= regions; ++r) {
            const region_basis &b = m->records[static_cast<std::size_t>(r)];
            for (int32_t k = before[static_cast<std::size_t>(2 * r)]; k < b.count_1; ++k)
                per_edge[static_cast<std::size_t>(e)].push_back({r, 1});
            for (int32_t k = before[static_cast<std::size_t>(2 * r + 1)]; k < b.count_2; ++k)
                per_edge[static_cast<std::size_t>(e)].push_back({r, 2});
        }
    }
    m->plan_start.push_back(0);
    double rows = 0, count_cells = 0, fill_cells = 0, records_read = 0;
    for (int64_t e = 1; e <= edges; ++e) {
        for (const planned_row &p : per_edge[static_cast<std::size_t>(e)]) m->plan.push_back(p);
        m->plan_start.push_back(static_cast<int64_t>(m->plan.size()));
        const int32_t n = m->cell(e, 0);
        rows += static_cast<double>(per_edge[static_cast<std::size_t>(e)].size());
        // tri_count and the triangles; the vertices too where they are read,
        // and the end nodes where rows are written.
        count_cells += n == 2 ? 3 : 1 + 2 * n;
        fill_cells += 3 + 2 * n;
        records_read += n;
    }
    m->bytes_per_pass_count = 4 * count_cells + 24 * records_read;
    m->bytes_per_pass_fill = 4 * fill_cells + 24 * records_read + 44 * rows;
    return m;
}

bench_mesh &mesh_for(const benchmark::State &state) {
    static std::unique_ptr<bench_mesh> current;
    static std::pair<int64_t, int64_t> key{-1, -1};
    const std::pair<int64_t, int64_t> want{state.range(0), state.range(1)};
    if (key != want) {
        current.reset();
        current = generate(want.first, static_cast<int>(want.second));
        key = want;
    }
    return *current;
}

const std::vector<int32_t> &order_for(bench_mesh &m, const benchmark::State &state) {
    return state.range(2) ? m.shuffled_order : m.mesh_order;
}

void reset(bench_mesh &m) {
    for (auto &b : m.records) b.count_1 = b.count_2 = 0;
    m.set.basis_total = 0;
    std::fill(m.seen.begin(), m.seen.end(), 0);
}

void library_count(bench_mesh &m, const std::vector<int32_t> &order) {
    for (int32_t e : order) {
        if (kestrom::tri_count(m.mesh, e) == 2) KESTROM_2_0(&e, &m.mesh, &m.set);
        else KESTROM_3_0(&e, &m.mesh, &m.set);
    }
}

void library_fill(bench_mesh &m, const std::vector<int32_t> &order) {
    const int32_t source = 1;
    for (int32_t e : order) {
        if (kestrom::tri_count(m.mesh, e) == 2)
            KESTROM_2(&e, &m.mesh, &m.set, &source, m.seen.data(), m.seq.data());
        else
            KESTROM_3(&e, &m.mesh, &m.set, &source, m.seen.data(), m.seq.data());
    }
}

// The skeleton: the same reads of the edge table and triangle records, the
// same count raises and row writes, taken from the plan instead of decided.
template <bool write_rows>
void skeleton(bench_mesh &m, const std::vector<int32_t> &order) {
    int32_t total = 0;
    for (int32_t e : order) {
        const int32_t n = kestrom::tri_count(m.mesh, e);
        int32_t acc = 0;
        for (int32_t k = 1; k <= n; ++k) {
            const int32_t t = kestrom::element<int32_t>(m.mesh.edges, e, 2 * k + 1);
            const mesh_triangle &tri = kestrom::element<mesh_triangle>(m.mesh.triangles, t);
            acc += tri.region_a + tri.region_b + tri.face_kind + tri.active_a + tri.active_b;
            // Assembling a junction's ring reads the free vertices in both
            // passes; a two-triangle edge reads them only when it writes rows.
            if (write_rows || n != 2) acc += kestrom::element<int32_t>(m.mesh.edges, e, 2 * k + 2);
        }
        const int32_t node_1 = write_rows ? kestrom::element<int32_t>(m.mesh.edges, e, 1) : 0;
        const int32_t node_2 = write_rows ? kestrom::element<int32_t>(m.mesh.edges, e, 2) : 0;
        for (int64_t p = m.plan_start[static_cast<std::size_t>(e - 1)];
             p < m.plan_start[static_cast<std::size_t>(e)]; ++p) {
            const planned_row &row = m.plan[static_cast<std::size_t>(p)];
            region_basis &b = kestrom::element<region_basis>(m.set.regions, row.region);
            int32_t &count = row.list == 1 ? b.count_1 : b.count_2;
            ++count;
            if (write_rows) {
                const bounded_array_2 &list = row.list == 1 ? b.list_1 : b.list_2;
                for (int c = 0; c < BASIS_ROW_COLUMNS; ++c)
                    kestrom::element<int32_t>(list, count, c) = c < 3 ? (c == 0 ? e : c == 1 ? node_1 : node_2) : acc + c;
                m.seen[static_cast<std::size_t>(row.region)] = 1;
                ++total;
            }
        }
        benchmark::DoNotOptimize(acc);
    }
    m.set.basis_total = total;
}

// What the junction routines' per-call ring tables cost on their own: one
// allocation and release of each junction's table, in the pass's order.
void ring_tables(bench_mesh &m, const std::vector<int32_t> &order) {
    for (std::size_t cells : &order == &m.shuffled_order ? m.ring_cells_shuffled
                                                          : m.ring_cells_mesh_order) {
        void *table = std::malloc(cells * sizeof(int32_t));
        benchmark::DoNotOptimize(table);
        std::free(table);
    }
}

void report(benchmark::State &state, const bench_mesh &m, double bytes_per_pass) {
    state.SetItemsProcessed(state.iterations() * m.edge_count);
    state.SetBytesProcessed(static_cast<int64_t>(static_cast<double>(state.iterations()) * bytes_per_pass));
}

// One pass over the edges in the order the arguments choose.
using pass_over = void (*)(bench_mesh &, const std::vector<int32_t> &);

// A counting or a filling pass, from zero counts.
template <pass_over pass, bool filling>
void one_pass(benchmark::State &state) {
    bench_mesh &m = mesh_for(state);
    const std::vector<int32_t> &order = order_for(m, state);
    for (auto _ : state) {
        reset(m);
        pass(m, order);
    }
    report(state, m, filling ? m.bytes_per_pass_fill : m.bytes_per_pass_count);
}

// The whole protocol. The lists are sized once; between the passes only the
// counts go back.
template <pass_over count, pass_over fill>
void whole_protocol(benchmark::State &state) {
    bench_mesh &m = mesh_for(state);
    const std::vector<int32_t> &order = order_for(m, state);
    for (auto _ : state) {
        reset(m);
        count(m, order);
        reset(m);
        fill(m, order);
    }
    report(state, m, m.bytes_per_pass_count + m.bytes_per_pass_fill);
}

}  // namespace

// Registered mesh by mesh, so that each mesh is generated once.
int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // The ring tables of one pass serve the counting and the filling pass alike.
    std::vector<std::pair<const char *, void (*)(benchmark::State &)>> all = {
        {"count/library", one_pass<library_count, false>},
        {"count/skeleton", one_pass<skeleton<false>, false>},
        {"count/ring_table", one_pass<ring_tables, false>},
        {"fill/library", one_pass<library_fill, true>},
        {"fill/skeleton", one_pass<skeleton<true>, true>},
        {"fill/ring_table", one_pass<ring_tables, true>},
        {"protocol/library", whole_protocol<library_count, library_fill>},
        {"protocol/skeleton", whole_protocol<skeleton<false>, skeleton<true>>},
        {"protocol/ring_table", whole_protocol<ring_tables, ring_tables>}};
    for (int64_t edges : {10000, 100000, 1000000, 10000000})
        for (int64_t junctions : {3, 30})
            for (int64_t shuffled : {0, 1})
                for (auto &[name, f] : all)
                    benchmark::RegisterBenchmark(name, f)
                        ->Args({edges, junctions, shuffled})
                        ->ArgNames({"edges", "junction_pct", "shuffled"})
                        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
