// kestrom-mpi: every region's basis lists built across MPI ranks, each rank
// writing the part its own edges give into DIR/rank-K, and rank 0 the
// whole run's summary.json.
#include "kestrom/mpi.hpp"

#include "interruption.hpp"
#include "npy.hpp"
#include "option_names.hpp"
#include "option_rules.hpp"
#include "output_dir.hpp"
#include "progress.hpp"
#include "rank_files.hpp"
#include "split_file.hpp"
#include "together.hpp"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using kestrom::mpi::detail::together;

// Every rank's value, on rank 0.
template <class T>
std::vector<T> gather(MPI_Comm comm, const T &value, int ranks) {
    std::vector<T> all(static_cast<std::size_t>(ranks));
    MPI_Gather(&value, sizeof(T), MPI_BYTE, all.data(), sizeof(T), MPI_BYTE, 0, comm);
    return all;
}

nlohmann::ordered_json summary(const kestrom::mpi::rank_part &part, const std::vector<int64_t> &list_rows,
                               const std::vector<kestrom::mpi::rank_figures> &figures) {
    nlohmann::ordered_json s;
    s["ranks"] = part.ranks;
    s["triangles"] = part.model_triangles;
    s["edges"] = part.model_edges;
    s["basis_total"] = part.basis_total;
    s["regions"] = nlohmann::ordered_json::array();
    for (const kestrom::prep::region_info &r : part.model_regions) {
        const auto i = static_cast<std::size_t>(r.region);
        s["regions"].push_back({{"region", r.region},
                                {"name", r.name},
                                {"metal_filled", r.metal_filled},
                                {"list_1", list_rows[2 * i]},
                                {"list_2", list_rows[2 * i + 1]}});
    }
    int64_t rows = 0, most = 0;
    for (const auto &f : figures) rows += f.rows, most = std::max(most, f.rows);
    s["rows_most_over_mean"] = rows == 0 ? 1.0 : double(most) * double(figures.size()) / double(rows);
    s["per_rank"] = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < figures.size(); ++k) {
        const auto &f = figures[k];
        s["per_rank"].push_back({{"rank", k},
                                 {"own_triangles", f.own_triangles},
                                 {"ghost_triangles", f.ghost_triangles},
                                 {"edges", f.edges},
                                 {"rows", f.rows},
                                 {"first_number", f.first_number},
                                 {"number_count", f.number_count},
                                 {"seconds", f.seconds},
                                 {"peak_memory_bytes", f.peak_memory_bytes},
                                 {"peak_reader_memory_bytes", f.peak_reader_memory_bytes}});
    }
    return s;
}

int run(int argc, char **argv, MPI_Comm comm, int rank, int ranks) {
    std::string model, dir;
    kestrom::mpi::options opts;
    opts.name_options = kestrom::program::in_program_terms;
    bool quiet = false;
    CLI::App app{
        "Builds every region's RWG basis lists across the ranks of an MPI run: each rank\n"
        "writes the lists of its own edges into DIR/rank-K, rank 0 a summary of the run.",
        "kestrom-mpi"};
    app.add_option("MODEL", model, "a .msh mesh in MSH 4, or a .geo, .step or .brep model")->required();
    app.add_option("-o,--output", dir, "the output folder, replaced only by a complete new one")->required();
    app.add_option("--start", opts.start, "basis_total before the first number")
        ->capture_default_str()
        ->check(kestrom::program::whole_number(0, INT32_MAX, "a whole number from 0 to 2147483647"));
    app.add_option("--source-id", opts.source_id, "value of the source column of every row")
        ->capture_default_str()
        ->check(kestrom::program::int32_number());
    app.add_option("--inactive", opts.model.inactive_regions, "a region whose side flags are 0 (repeatable)")
        ->check(kestrom::program::by_rule(kestrom::prep::inactive_region_fits,
                                          kestrom::prep::inactive_region_words));
    app.add_option("--metal", opts.model.metal_names,
                   "a physical surface name that counts as metal, besides \"metal\" (repeatable)");
    app.add_option("--mesh-size", opts.model.mesh_size, "element size for a model meshed here")
        ->check(kestrom::program::by_rule(kestrom::prep::mesh_size_fits, kestrom::prep::mesh_size_words));
    std::string split_path;
    app.add_option("--triangle-ranks", split_path,
                   "a .npy file of int32, the rank of every triangle in the mesh's order, read on rank 0 "
                   "in place of METIS's split");
    app.add_flag("-q,--quiet", quiet, "no progress on standard error");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // Every rank parses the same words; one speaks. Every usage error
        // is status 2, as for the serial program.
        const int status = rank == 0 ? app.exit(e) : e.get_exit_code();
        return status == 0 ? 0 : 2;
    }

    std::unique_ptr<kestrom::program::output_dir> out;
    std::unique_ptr<kestrom::program::stage_progress> stages;
    kestrom::prep::progress report;
    try {
        std::string temporary;
        together(comm, [&] {
            if (rank != 0) return;
            kestrom::mpi::check_run_folder(dir);
            if (!split_path.empty()) {
                try {
                    opts.triangle_rank = kestrom::mpi::read_split_file(split_path);
                } catch (const std::runtime_error &e) {
                    throw std::runtime_error(std::string("--triangle-ranks: ") + e.what());
                }
                if (opts.triangle_rank.empty())
                    throw std::runtime_error("--triangle-ranks: " + split_path + " holds no ranks");
                opts.triangle_rank_words = "--triangle-ranks " + split_path;
            }
            out = std::make_unique<kestrom::program::output_dir>(dir);
            temporary = out->file("");
            stages = std::make_unique<kestrom::program::stage_progress>(
                quiet, nullptr, kestrom::program::stage_progress::default_plain_every, "kestrom-mpi");
            report.stage = [&](const std::string &stage) { stages->begin(stage); };
            report.advance = [&](int64_t done, int64_t total) { stages->advance(done, total); };
            report.say = [&](const kestrom::prep::message &note) { stages->note(note); };
        });
        int length = static_cast<int>(temporary.size());
        MPI_Bcast(&length, 1, MPI_INT, 0, comm);
        temporary.resize(static_cast<std::size_t>(length));
        MPI_Bcast(temporary.data(), length, MPI_CHAR, 0, comm);
        // A rank stopped by a signal takes the run's folder with it, and so
        // does every rank that mpirun ends when another dies outright.
        if (rank != 0) kestrom::program::set_temporary_folder(temporary.substr(0, temporary.size() - 1), {});

        const double began = MPI_Wtime();
        const kestrom::mpi::rank_part part = kestrom::mpi::enumerate(comm, model, opts, report);
        if (stages) stages->end();
        kestrom::mpi::rank_figures mine{};
        mine.seconds = MPI_Wtime() - began;
        mine.own_triangles = static_cast<int64_t>(part.own_triangles.size());
        mine.ghost_triangles = static_cast<int64_t>(std::count_if(
            part.triangle_ranks.begin(), part.triangle_ranks.end(), [&](int32_t k) { return k != rank; }));
        mine.edges = static_cast<int64_t>(part.edges.size());
        mine.rows = part.row_count();
        mine.first_number = part.first_number;
        mine.number_count = part.number_count;
        rusage use{};
        getrusage(RUSAGE_SELF, &use);
        mine.peak_memory_bytes = int64_t{use.ru_maxrss} * 1024;
        getrusage(RUSAGE_CHILDREN, &use);
        mine.peak_reader_memory_bytes = int64_t{use.ru_maxrss} * 1024;

        together(comm,
                 [&] { kestrom::mpi::write_rank_files(temporary + "rank-" + std::to_string(rank), part); });
        const std::vector<kestrom::mpi::rank_figures> figures = gather(comm, mine, ranks);
        // Every region's rows of both lists, summed over the ranks.
        std::size_t highest = 0;
        for (const auto &r : part.model_regions) highest = std::max<std::size_t>(highest, r.region);
        std::vector<int64_t> rows(2 * (highest + 1), 0), list_rows(rows.size(), 0);
        for (const auto &r : part.regions) {
            rows[2 * static_cast<std::size_t>(r.region)] = r.count_1;
            rows[2 * static_cast<std::size_t>(r.region) + 1] = r.count_2;
        }
        MPI_Reduce(rows.data(), list_rows.data(), static_cast<int>(rows.size()), MPI_INT64_T, MPI_SUM, 0,
                   comm);
        together(comm, [&] {
            if (rank != 0) return;
            const std::string text = summary(part, list_rows, figures).dump(2) + "\n";
            kestrom::program::write_file(out->file("summary.json"), text.data(), text.size());
            out->commit();
            if (!quiet)
                std::fprintf(stderr,
                             "kestrom-mpi: %lld basis functions (basis_total %lld) on %d ranks, "
                             "written to %s\n",
                             static_cast<long long>(part.basis_total) - opts.start,
                             static_cast<long long>(part.basis_total), ranks, dir.c_str());
        });
        if (rank != 0) kestrom::program::set_temporary_folder("", {});
    } catch (const kestrom::mpi::run_error &e) {
        if (rank == 0) {
            if (ranks > 1) std::fprintf(stderr, "kestrom-mpi: rank %d: %s\n", e.rank(), e.what());
            else std::fprintf(stderr, "kestrom-mpi: %s\n", e.what());
        }
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // Before MPI starts its threads, which must not take SIGINT or SIGTERM.
    kestrom::program::handle_interruptions("kestrom-mpi");
    MPI_Init(&argc, &argv);
    int rank = 0, ranks = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    const int status = run(argc, argv, MPI_COMM_WORLD, rank, ranks);
    kestrom::program::outcome_said_already();
    MPI_Finalize();
    return status;
}
