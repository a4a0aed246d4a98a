// The run across ranks. Every step that can fail runs inside together(), so
// that a failure on one rank reaches every rank before the next collective
// call; the collective calls themselves sit between those steps.
#include "kestrom/mpi.hpp"

#include "passes/basis_block.hpp"
#include "passes/passes.hpp"
#include "scatter.hpp"
#include "split.hpp"
#include "together.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace kestrom::mpi {

using detail::together;

namespace {

std::size_t at(int64_t i) { return static_cast<std::size_t>(i); }

// The highest region any triangle or the model names; throws for a
// triangle naming a region below 0.
int32_t last_region(const prep::prepared_mesh &mesh) {
    int32_t last = 0;
    for (const prep::region_info &r : mesh.regions) last = std::max(last, r.region);
    for (const mesh_triangle &t : mesh.triangles) {
        if (t.region_a < 0 || t.region_b < 0)
            throw prep::model_error("a triangle of surface " + std::to_string(t.surface_tag) +
                                    " names a region below 0");
        last = std::max({last, t.region_a, t.region_b});
    }
    return last;
}

// The rank of every triangle: the caller's, checked, or METIS's split.
std::vector<int32_t> triangle_ranks(const prep::prepared_mesh &mesh, const surface_mesh &records,
                                    const options &opts, int ranks, int32_t regions) {
    const std::vector<int32_t> &given = opts.triangle_rank;
    if (!given.empty()) {
        if (given.size() != mesh.triangles.size())
            throw std::runtime_error(opts.triangle_rank_words + " has " + std::to_string(given.size()) +
                                     " entries for a model of " + std::to_string(mesh.triangles.size()) +
                                     " triangles");
        for (std::size_t t = 0; t < given.size(); ++t)
            if (given[t] < 0 || given[t] >= ranks)
                throw std::runtime_error(opts.triangle_rank_words + " gives triangle " +
                                         std::to_string(t + 1) + " rank " + std::to_string(given[t]) +
                                         ", not one of the " + std::to_string(ranks) + " ranks");
        return given;
    }
    if (ranks == 1) return std::vector<int32_t>(mesh.triangles.size(), 0);
    std::vector<region_basis> scratch(at(regions), region_basis{});
    region_set set{nullptr, {scratch.data(), {{0, regions, sizeof(region_basis)}}}, 0};
    return detail::split_triangles(mesh, detail::rows_by_triangle(mesh, records, set, scratch), ranks);
}

// Sum of value over the ranks below this one (0 on rank 0).
void exclusive_sum(MPI_Comm comm, std::vector<int64_t> &values, int rank) {
    std::vector<int64_t> below(values.size(), 0);
    MPI_Exscan(values.data(), below.data(), static_cast<int>(values.size()), MPI_INT64_T, MPI_SUM, comm);
    if (rank == 0) std::fill(below.begin(), below.end(), 0);
    values.swap(below);
}

// The model's regions, as rank 0 has them, on every rank.
void share_regions(MPI_Comm comm, int rank, std::vector<prep::region_info> &regions) {
    std::string text;
    if (rank == 0)
        for (const prep::region_info &r : regions)
            text += std::to_string(r.region) + ' ' + (r.metal_filled ? '1' : '0') + r.name + '\0';
    auto length = static_cast<int64_t>(text.size());
    MPI_Bcast(&length, 1, MPI_INT64_T, 0, comm);
    text.resize(at(length));
    MPI_Bcast(text.data(), static_cast<int>(length), MPI_CHAR, 0, comm);
    if (rank == 0) return;
    regions.clear();
    for (std::size_t first = 0; first < text.size();) {
        const std::size_t end = text.find('\0', first), space = text.find(' ', first);
        regions.push_back({std::stoi(text.substr(first, space - first)),
                           text.substr(space + 2, end - space - 2), text[space + 1] == '1'});
        first = end + 1;
    }
}

// Every rank's own edges, ascending: an edge belongs to the rank of its
// lowest-numbered triangle, the first of its row.
std::vector<std::vector<int32_t>> edges_by_rank(const prep::prepared_mesh &mesh,
                                                const std::vector<int32_t> &owner, int ranks) {
    std::vector<std::vector<int32_t>> edges(static_cast<std::size_t>(ranks));
    const int64_t edge_count = mesh.edge_count();
    for (int64_t e = 1; e <= edge_count; ++e) {
        const int32_t *row = &mesh.edges[at((e - 1) * mesh.edge_columns)];
        if (row[EDGE_TRI_COUNT] >= 1)
            edges[at(owner[at(row[EDGE_FIRST_TRIANGLE] - 1)])].push_back(static_cast<int32_t>(e));
    }
    return edges;
}

// The rows' edge and triangle numbers, local to the part, as the whole
// mesh numbers them.
void renumber_rows(const detail::mesh_part &mesh, rank_part &part) {
    const int64_t rows = part.row_count();
    for (int64_t i = 0; i < rows; ++i) {
        int32_t *row = &part.rows[at(i * ROW_COLUMNS + ROW_FIRST_BASIS_COLUMN)];
        row[BASIS_EDGE] = mesh.edges[at(row[BASIS_EDGE] - 1)];
        row[BASIS_TRI_PLUS] = mesh.triangles[at(row[BASIS_TRI_PLUS] - 1)];
        row[BASIS_TRI_MINUS] = mesh.triangles[at(row[BASIS_TRI_MINUS] - 1)];
    }
}

// The triangles the rows name (local numbers, before renumber_rows()),
// their ranks, records and nodes.
void name_triangles(const detail::mesh_part &mesh, rank_part &part) {
    const int64_t rows = part.row_count();
    // A mark per triangle of the part, not a list of every row's two.
    std::vector<char> named(mesh.triangles.size(), 0);
    part.row_ranks.resize(at(rows));
    for (int64_t i = 0; i < rows; ++i) {
        const int32_t *row = &part.rows[at(i * ROW_COLUMNS + ROW_FIRST_BASIS_COLUMN)];
        const int32_t plus = row[BASIS_TRI_PLUS], minus = row[BASIS_TRI_MINUS];
        named[at(plus - 1)] = named[at(minus - 1)] = 1;
        part.row_ranks[at(i)] = {mesh.triangle_ranks[at(plus - 1)], mesh.triangle_ranks[at(minus - 1)]};
    }
    for (int32_t t = 1; t <= static_cast<int32_t>(named.size()); ++t) {
        if (named[at(t - 1)] == 0) continue;
        part.triangles.push_back(mesh.triangles[at(t - 1)]);
        part.triangle_ranks.push_back(mesh.triangle_ranks[at(t - 1)]);
        part.triangle_records.push_back(mesh.records[at(t - 1)]);
        part.triangle_nodes.push_back(mesh.triangle_nodes[at(t - 1)]);
        for (int64_t tag : mesh.triangle_nodes[at(t - 1)]) part.node_tags.push_back(tag);
    }
    std::sort(part.node_tags.begin(), part.node_tags.end());
    part.node_tags.erase(std::unique(part.node_tags.begin(), part.node_tags.end()), part.node_tags.end());
    part.node_coordinates = detail::coordinates_of(part.node_tags, mesh.node_tags, mesh.node_coordinates);
}

}  // namespace

rank_part enumerate(MPI_Comm comm, const std::string &path, const options &opts,
                    const prep::progress &report) {
    rank_part part;
    MPI_Comm_rank(comm, &part.rank);
    MPI_Comm_size(comm, &part.ranks);
    const int rank = part.rank;

    // Rank 0 prepares the whole model, splits it and gives every rank its
    // part; the whole mesh is on no other rank.
    detail::mesh_part mine;
    int32_t regions = 0;
    {
        prep::prepared_mesh mesh;
        together(comm, [&] {
            if (rank != 0) return;
            try {
                mesh = prep::prepare(path, opts.model, report);
            } catch (const prep::model_error &e) {
                if (!opts.name_options) throw;
                throw prep::model_error(opts.name_options(e.words()));
            }
            regions = last_region(mesh) + 1;
            if (opts.start < 0)
                throw prep::model_error("start " + std::to_string(opts.start) +
                                        " is below 0: global basis numbers start at 0 or above");
        });
        int64_t sizes[3] = {static_cast<int64_t>(mesh.triangles.size()), mesh.edge_count(), regions};
        MPI_Bcast(sizes, 3, MPI_INT64_T, 0, comm);
        part.model_triangles = sizes[0];
        part.model_edges = sizes[1];
        regions = static_cast<int32_t>(sizes[2]);
        part.model_regions = mesh.regions;
        share_regions(comm, rank, part.model_regions);

        std::vector<int32_t> owner;
        std::vector<std::vector<int32_t>> edges;
        together(comm, [&] {
            if (rank != 0) return;
            owner = triangle_ranks(mesh, mesh.describe(), opts, part.ranks, regions);
            if (part.ranks > 1) edges = edges_by_rank(mesh, owner, part.ranks);
        });
        std::vector<int32_t> local;
        mine = detail::scatter_parts(comm, [&](int k) {
            if (part.ranks == 1) return detail::whole_part(std::move(mesh));
            return detail::cut_part(mesh, owner, std::move(edges[at(k)]), k, local);
        });
    }
    part.own_triangles = std::move(mine.own_triangles);
    part.edges = mine.edges;
    const surface_mesh records = mine.describe();
    // The part's own edges, all of them, in local numbers.
    const core::edge_sequence own{nullptr, static_cast<int64_t>(mine.edges.size())};

    std::vector<region_basis> lists(at(regions), region_basis{});
    region_set set{nullptr, {lists.data(), {{0, regions, sizeof(region_basis)}}}, 0};
    core::count_pass(records, set, own, nullptr);

    // Where this rank's rows stand in every list, and which regions got rows
    // on a rank before this one (their sequence numbers have moved there).
    std::vector<int64_t> counts(at(2 * regions));
    for (int32_t r = 0; r < regions; ++r) {
        counts[at(2 * r)] = lists[at(r)].count_1;
        counts[at(2 * r + 1)] = lists[at(r)].count_2;
    }
    std::vector<int64_t> below = counts, all(counts.size());
    exclusive_sum(comm, below, rank);
    MPI_Allreduce(counts.data(), all.data(), static_cast<int>(counts.size()), MPI_INT64_T, MPI_SUM, comm);
    together(comm, [&] {
        int64_t total = 0;
        for (int64_t c : all) {
            if (c > std::numeric_limits<int32_t>::max())
                throw prep::model_error("a region's list has " + std::to_string(c) +
                                        " basis rows, more than 32-bit counts can number");
            total += c;
        }
        if (!core::numbering_fits(opts.start, total))
            throw prep::model_error("numbered on from start " + std::to_string(opts.start) +
                                    ", the model's " + std::to_string(total) +
                                    " basis rows could take global numbers past 2147483647");
        part.rows.resize(at(core::block_rows(lists.data(), regions) * ROW_COLUMNS));
    });

    const std::vector<core::block_segment> segments =
        core::place_lists(lists.data(), regions, 0, part.rows.data());
    core::label_block(part.rows.data(), part.row_count(), segments);
    std::vector<int32_t> seen(at(regions), 0), seq(at(regions), 0);
    for (int32_t r = 0; r < regions; ++r) {
        region_basis &b = lists[at(r)];
        const auto first_1 = static_cast<int32_t>(below[at(2 * r)]),
                   first_2 = static_cast<int32_t>(below[at(2 * r + 1)]);
        b.list_1.dim[0].lower_bound = first_1 + 1;
        b.list_2.dim[0].lower_bound = first_2 + 1;
        b.count_1 = first_1;
        b.count_2 = first_2;
        seen[at(r)] = seq[at(r)] = first_1 + first_2 > 0 ? 1 : 0;
    }
    // Numbered from 0 here; the numbers the ranks before hand out come
    // first, and the rank's own follow them.
    core::fill_pass(records, set, own, opts.source_id, seen.data(), seq.data(), nullptr);
    std::vector<int64_t> numbers{set.basis_total}, total_numbers(1);
    MPI_Allreduce(numbers.data(), total_numbers.data(), 1, MPI_INT64_T, MPI_SUM, comm);
    exclusive_sum(comm, numbers, rank);
    const auto shift = static_cast<int32_t>(opts.start + numbers[0]);
    const int64_t rows = part.row_count();
    for (int64_t i = 0; i < rows; ++i)
        part.rows[at(i * ROW_COLUMNS + ROW_FIRST_BASIS_COLUMN + BASIS_GLOBAL_INDEX)] += shift;
    part.first_number = shift + 1;
    part.number_count = set.basis_total;
    part.basis_total = static_cast<int32_t>(opts.start + total_numbers[0]);

    for (const prep::region_info &info : part.model_regions) {
        const auto r = static_cast<std::size_t>(info.region);
        part.regions.push_back(
            {info.region, static_cast<int32_t>(below[2 * r] + 1), static_cast<int32_t>(counts[2 * r]),
             static_cast<int32_t>(below[2 * r + 1] + 1), static_cast<int32_t>(counts[2 * r + 1])});
    }
    together(comm, [&] {
        name_triangles(mine, part);
        renumber_rows(mine, part);
    });
    return part;
}

}  // namespace kestrom::mpi
