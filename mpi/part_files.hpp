// A mesh that Gmsh has split in a file per part (gmsh -part P -part_split:
// model_1.msh ... model_P.msh beside model.msh), read one part per rank: no
// rank holds the whole mesh at any time.
#pragma once

#include "kestrom/mpi.hpp"
#include "scatter.hpp"

#include <string>

namespace kestrom::mpi::detail {

// The file of part k (from 1) of a mesh split from path: "a/model_3.msh"
// for "a/model.msh", as Gmsh names them.
std::string part_file_name(const std::string &path, int k);

bool file_exists(const std::string &path);

// One rank's share of a split mesh, and the whole mesh's sizes.
struct parts_read {
    mesh_part part;
    int64_t model_triangles = 0, model_edges = 0;
    int32_t regions = 0;  // one above the highest region number
    std::vector<prep::region_info> model_regions;
};

// Collective over comm: rank k reads part k + 1 of the mesh split from path,
// and gets the triangles around its part's boundary from the ranks that
// hold them (the nodes of a triangle matched by their Gmsh tags), so that
// it holds every triangle of each edge of its own triangles. Its triangles
// are numbered as one run over the whole mesh numbers them (by surface, then
// by element tag), its edges too (by their node tags); the sides of every
// triangle come from the volumes' boundaries joined over every rank. An
// edge belongs to the rank that holds its lowest-numbered triangle. A
// failure on any rank (a part file missing, damaged or of another split, a
// mesh split into another number of parts than there are ranks, a model
// that cannot be prepared) throws run_error on every rank.
parts_read read_part_files(MPI_Comm comm, const std::string &path, const options &opts,
                           const prep::progress &report);

}  // namespace kestrom::mpi::detail
