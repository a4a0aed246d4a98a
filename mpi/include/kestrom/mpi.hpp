// kestrom/mpi.hpp - every region's basis lists built across the ranks of an
// MPI communicator, each rank building the part of the lists that its own
// edges give.
//
// The triangles are split among the ranks (by METIS over the triangles'
// neighbours across edges, weighted by the basis rows each triangle's edges
// carry, or by the caller), and every edge belongs to exactly one rank: the
// rank that holds the edge's lowest-numbered triangle. That holds for a
// junction edge whose triangles lie on three ranks or more just as for a
// two-triangle edge. Each rank takes its own edges in ascending order, runs
// the counting pass over them, learns from an exclusive scan of every
// rank's counts where its rows stand in each region's lists, runs the
// filling pass, and takes its global numbers from an exclusive scan of the
// numbers every rank before it hands out. The ranks' rows, concatenated in
// rank order region by region and list by list, are then exactly those of
// one run of both passes over all edges in that same order (rank 0's edges,
// then rank 1's, ...), and each global number is on exactly one rank.
//
// Rank 0 reads and prepares the whole model (a .msh or a model Gmsh
// meshes), splits it and sends every rank its part: its own edges, the
// triangles around each of them and their nodes. No other rank holds the
// whole mesh. A failure on any rank (a file rank 0 cannot read, a model it
// cannot prepare, a part a rank cannot make room for) stops every rank with
// the same run_error, which names the rank and the reason; nothing is left
// half done.
#pragma once

#include "kestrom.h"
#include "kestrom/prep.hpp"

#include <mpi.h>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__GNUC__) && __GNUC__ >= 4
#  define KESTROM_MPI_CXX_API __attribute__((visibility("default")))
#else
#  define KESTROM_MPI_CXX_API
#endif

namespace kestrom::mpi {

// A run that stopped: the same on every rank. rank() is the lowest rank
// that failed, what() the reason it gave.
class KESTROM_MPI_CXX_API run_error : public std::runtime_error {
public:
    run_error(int rank, const std::string &reason) : std::runtime_error(reason), rank_(rank) {}
    int rank() const { return rank_; }

private:
    int rank_;
};

struct options {
    prep::options model;    // metal names, inactive regions, mesh size
    int32_t start = 0;      // basis_total before the first rank's first number
    int32_t source_id = 1;  // column 9 of every row
    // The rank of every triangle, triangle t in element t - 1, taken from
    // rank 0's options; empty to let METIS split the mesh.
    std::vector<int32_t> triangle_rank;
    // What names triangle_rank where a length or a rank in it is refused:
    // the field's name, or a front end's own words for it.
    std::string triangle_rank_words = "triangle_rank";
    // Words for a reason of the preparation's that names an option, in the
    // caller's own terms (a program's flags, a module's arguments); empty
    // for the names of prep::options' fields.
    std::function<std::string(const prep::message &)> name_options;
};

// Columns of a row of a rank's block: region, list (1 or 2), then the
// library's 11 columns, as the kestrom program's basis.npy.
enum { ROW_REGION = 0, ROW_LIST = 1, ROW_FIRST_BASIS_COLUMN = 2, ROW_COLUMNS = 13 };

// A region's lists on this rank: its rows of list_1 are rows
// first_row_1 .. first_row_1 + count_1 - 1 of the whole run's list_1, and
// the same for list_2.
struct region_part {
    int32_t region;
    int32_t first_row_1, count_1;
    int32_t first_row_2, count_2;
};

// What one rank holds after the run.
struct rank_part {
    int rank = 0, ranks = 1;
    std::vector<int32_t> own_triangles;  // the triangles the split gives this rank, ascending
    std::vector<int32_t> edges;          // this rank's own edges, in the order its passes took them
    std::vector<int32_t> rows;           // row_count() rows of ROW_COLUMNS, by region, list, row
    std::vector<region_part> regions;    // every region of the model, ascending
    // For every row, the ranks that hold its plus and its minus triangle:
    // where either is not this rank, a distributed matrix exchanges that
    // row's other half with it.
    std::vector<std::array<int32_t, 2>> row_ranks;
    int32_t first_number = 1;  // this rank's global numbers are first_number ..
    int32_t number_count = 0;  //   first_number + number_count - 1
    int32_t basis_total = 0;   // the whole run's, after its last number

    // Every triangle this rank's rows name, own and ghost, ascending, with
    // the rank that holds it, its record and its nodes' Gmsh tags.
    std::vector<int32_t> triangles;
    std::vector<int32_t> triangle_ranks;
    std::vector<mesh_triangle> triangle_records;
    std::vector<std::array<int64_t, 3>> triangle_nodes;
    // The nodes of those triangles, ascending by tag, with x, y, z.
    std::vector<int64_t> node_tags;
    std::vector<double> node_coordinates;

    // The whole model's sizes, the same on every rank.
    int64_t model_triangles = 0, model_edges = 0;
    std::vector<prep::region_info> model_regions;

    int64_t row_count() const { return static_cast<int64_t>(rows.size()) / ROW_COLUMNS; }
};

// Collective over comm: rank 0 reads the model at path (the path the other
// ranks give is not read) and every rank builds its part of the lists.
// Throws run_error, on every rank alike, when any rank fails: a model rank 0
// cannot read or prepare (the preparation's own message), a triangle_rank
// that does not give every triangle a rank of comm, a part a rank cannot
// make room for, or numbers that would pass 2^31 - 1. Rank 0 hands report
// the preparation's stages and notes.
KESTROM_MPI_CXX_API rank_part enumerate(MPI_Comm comm, const std::string &path, const options &opts,
                                        const prep::progress &report = {});

}  // namespace kestrom::mpi
