// The STL reader on bytes already in memory, for the fuzz target; read_stl()
// (kestrom/prep.hpp) reads the file and hands its bytes here.
#pragma once

#include "kestrom/prep.hpp"

#include <string>
#include <vector>

namespace kestrom::prep {

// The groups of an STL file's bytes, as read_stl() gives them; source names
// the file in messages. Throws model_error as read_stl() does.
surface_groups read_stl_bytes(const std::vector<char> &bytes, const std::string &source);

}  // namespace kestrom::prep
