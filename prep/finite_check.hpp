// The check that every node of a model is a point of space: a coordinate
// that is NaN or infinite has no place, so no side, crossing or contact can
// be worked out at it.
#pragma once

#include "kestrom/prep.hpp"

namespace kestrom::prep {

// Throws model_error naming the first node (by tag, in the model's order)
// with a coordinate that is not a finite number, and its coordinates. Runs
// before every other check, which take the coordinates as finite.
void check_finite_nodes(const model &m);

}  // namespace kestrom::prep
