// The model check as the program runs it: the prepared mesh and the model's
// names handed to the check, and what it found told on standard error.
#pragma once

#include "kestrom/check.hpp"
#include "kestrom/prep.hpp"
#include "progress.hpp"

#include <string>
#include <vector>

namespace kestrom::program {

// Every surface entity with the names of its physical surfaces, joined by
// ", " in the order of the model's groups; "" for a surface in no named group.
std::vector<check::surface_entry> surface_names(const std::vector<prep::physical_group> &groups,
                                                const std::vector<prep::surface_entity> &surfaces);

// The check's view of a prepared mesh, valid while mesh is unchanged.
check::mesh_arrays check_arrays(const prep::prepared_mesh &mesh, std::vector<check::surface_entry> surfaces);

// The per-region table (unless quiet), the verdict, every reason and every
// note, on standard error.
void tell_check(stage_progress &stages, const check::measurement &m, int64_t unknowns, double frequency_hz,
                bool quiet);

}  // namespace kestrom::program
