// Plain-text forms of the outputs, for spreadsheets, Fortran and other
// callers without a .npy reader.
#pragma once

#include "basis_table.hpp"

#include <string>

namespace kestrom::program {

// basis.csv: a header row, then one line per row of the table.
void write_basis_csv(const std::string &path, const basis_table &table);

// triangles.txt: T, then the six fields of triangle t = 1..T per line.
void write_triangles_text(const std::string &path, const prep::prepared_mesh &mesh);

// edges.txt: E and C, then the C cells of edge e = 1..E per line.
void write_edges_text(const std::string &path, const prep::prepared_mesh &mesh);

}  // namespace kestrom::program
