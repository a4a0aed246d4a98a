// The enumeration across ranks for C callers: the C++ call behind a C
// function that keeps the rank's part in memory of its own and hands it out
// as plain arrays.
#include "kestrom_mpi.h"

#include "c_options.hpp"
#include "kestrom/mpi.hpp"
#include "together.hpp"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

namespace {

struct owned_part {
    kestrom::mpi::rank_part part;
    std::string message;
};

void hand_out(const kestrom::mpi::rank_part &p, kestrom_mpi_part &out) {
    out.rank = p.rank;
    out.ranks = p.ranks;
    out.first_number = p.first_number;
    out.number_count = p.number_count;
    out.basis_total = p.basis_total;
    out.row_count = p.row_count();
    out.rows = p.rows.data();
    out.row_ranks = p.row_ranks.empty() ? nullptr : p.row_ranks[0].data();
    out.edge_count = static_cast<int64_t>(p.edges.size());
    out.edges = p.edges.data();
    out.own_triangle_count = static_cast<int64_t>(p.own_triangles.size());
    out.own_triangles = p.own_triangles.data();
    out.triangle_count = static_cast<int64_t>(p.triangles.size());
    out.triangles = p.triangles.data();
    out.triangle_ranks = p.triangle_ranks.data();
    out.triangle_records = p.triangle_records.data();
    out.triangle_nodes = p.triangle_nodes.empty() ? nullptr : p.triangle_nodes[0].data();
    out.node_count = static_cast<int64_t>(p.node_tags.size());
    out.node_tags = p.node_tags.data();
    out.node_coordinates = p.node_coordinates.data();
}

}  // namespace

// kestrom_mpi_enumerate() of the present options (the library's version 2,
// bound below).
extern "C" KESTROM_MPI_API int32_t kestrom_mpi_enumerate_whole(MPI_Comm comm, const char *path,
                                                               const kestrom_prep_options *options, int32_t start,
                                                               int32_t source_id, const int32_t *triangle_rank,
                                                               int64_t triangle_rank_count, kestrom_mpi_part *part) {
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    kestrom_mpi_part cleared{};
    cleared.failed_rank = -1;
    cleared.message = "";
    // A rank without a part to fill still takes part in every step, so
    // that the others are not left waiting; it reports the fault as its own.
    owned_part *own = part ? new (std::nothrow) owned_part : nullptr;
    if (part) *part = cleared;
    std::string bad = !part   ? "part is a null pointer"
                      : !own  ? "out of memory"
                      : !path ? "path is a null pointer"
                      : triangle_rank_count < 0 || (triangle_rank_count > 0 && !triangle_rank)
                          ? "triangle_rank is a null pointer or triangle_rank_count is below 0"
                          : "";
    kestrom::mpi::options opts;
    try {
        if (bad.empty()) bad = kestrom::prep::read_c_options(options, opts.model);
        opts.start = start;
        opts.source_id = source_id;
        if (bad.empty() && triangle_rank)
            opts.triangle_rank.assign(triangle_rank, triangle_rank + triangle_rank_count);
    } catch (const std::bad_alloc &) {
        bad = "out of memory";
    }
    try {
        if (!bad.empty()) bad = "kestrom_mpi_enumerate: " + bad;
        kestrom::mpi::detail::agree(comm, bad);
        own->part = kestrom::mpi::enumerate(comm, path, opts);
        part->owner = own;
        hand_out(own->part, *part);
        return 0;
    } catch (const kestrom::mpi::run_error &e) {
        if (!part || !own) {
            delete own;
            return 1;
        }
        try {
            own->message = e.what();
        } catch (...) {
        }
        own->part = kestrom::mpi::rank_part{};
        *part = cleared;
        part->owner = own;
        part->status = 1;
        part->failed_rank = e.rank();
        part->message = own->message.c_str();
        part->rank = rank;
        return 1;
    }
}

extern "C" void kestrom_mpi_free(kestrom_mpi_part *part) {
    if (!part) return;
    delete static_cast<owned_part *>(part->owner);
    *part = kestrom_mpi_part{};
}

// The entry point for callers built against the options before threads:
// they are read only as far as that layout went, with threads 0 and the
// default merge tolerance.
extern "C" KESTROM_MPI_API int32_t kestrom_mpi_enumerate_before_threads(
    MPI_Comm comm, const char *path, const kestrom_prep_options *options, int32_t start, int32_t source_id,
    const int32_t *triangle_rank, int64_t triangle_rank_count, kestrom_mpi_part *part) {
    kestrom_prep_options whole_options{};
    if (options) std::memcpy(&whole_options, options, offsetof(kestrom_prep_options, threads));
    return kestrom_mpi_enumerate_whole(comm, path, options ? &whole_options : nullptr, start, source_id,
                                       triangle_rank, triangle_rank_count, part);
}

#if defined(__ELF__)
__asm__(".symver kestrom_mpi_enumerate_before_threads,kestrom_mpi_enumerate@KESTROM_MPI_1");
__asm__(".symver kestrom_mpi_enumerate_whole,kestrom_mpi_enumerate@@KESTROM_MPI_2");
#else
extern "C" int32_t kestrom_mpi_enumerate(MPI_Comm comm, const char *path, const kestrom_prep_options *options,
                                         int32_t start, int32_t source_id, const int32_t *triangle_rank,
                                         int64_t triangle_rank_count, kestrom_mpi_part *part) {
    return kestrom_mpi_enumerate_whole(comm, path, options, start, source_id, triangle_rank, triangle_rank_count,
                                       part);
}
#endif
