// A caller's split of the triangles for kestrom-mpi, from a .npy file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrom::mpi {

// The ranks in the .npy file at path: a one-dimensional array of int32
// (little-endian, as numpy writes it on this machine), one rank per
// triangle in the mesh's triangle order. Throws std::runtime_error whose
// words say what the file is instead (not a .npy file, another element
// type, more dimensions, fewer bytes than its header gives).
std::vector<int32_t> read_split_file(const std::string &path);

}  // namespace kestrom::mpi
