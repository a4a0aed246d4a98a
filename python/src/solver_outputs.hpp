// The solver's arrays in the extension: the Hilbert edge order, each
// unknown's place, the triangle incidence and the renumbering.
#pragma once

#include <pybind11/pybind11.h>

namespace kestrom::python {

// Adds hilbert_edge_order(), unknown_places(), incidence() and
// default_numbering() to the module.
void add_solver_arrays(pybind11::module_ &m);

}  // namespace kestrom::python
