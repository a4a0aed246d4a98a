// The files of one rank's part, and the whole run's summary.
#pragma once

#include "kestrom/mpi.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace kestrom::mpi {

// The names of the files write_rank_files() puts in a rank's folder.
extern const char *const rank_file_names[];

// Writes part into the folder dir (made here): basis.npy (rows, 13),
// row_ranks.npy (rows, 2), own_edges.npy, own_triangles.npy,
// triangle_numbers.npy, triangle_ranks.npy, triangles.npy (n, 6),
// triangle_nodes.npy (n, 3), nodes.npy (N, 4) and rank.json. Throws
// std::runtime_error naming the file.
void write_rank_files(const std::string &dir, const rank_part &part);

// Figures of one rank for the summary.
struct rank_figures {
    int64_t own_triangles, ghost_triangles, edges, rows;
    int32_t first_number, number_count;
    double seconds;
    int64_t peak_memory_bytes;         // the rank's own process
    int64_t peak_reader_memory_bytes;  // its Gmsh reader, a child process
};

// Refuses, by std::runtime_error naming the reason, an output folder that
// holds anything but an earlier run's summary.json and rank-K folders.
void check_run_folder(const std::string &dir);

}  // namespace kestrom::mpi
