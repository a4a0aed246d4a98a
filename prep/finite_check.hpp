// The check that every node of a model is a point of space: a coordinate
// that is NaN or infinite has no place, and one past 1e30 overflows the
// geometry's products, so no side, crossing or contact can be worked out
// at it.
#pragma once

#include "kestrom/prep.hpp"

namespace kestrom::prep {

// The largest coordinate taken: the checks hold boxes in floats, and the
// orientation and volume computations multiply up to three coordinates.
constexpr double largest_coordinate = 1e30;

// Throws model_error naming the first node (by tag, in the model's order)
// with a coordinate that is not a finite number or is past
// largest_coordinate, and its coordinates. Runs before every other check,
// which take the coordinates as finite.
void check_finite_nodes(const model &m);

}  // namespace kestrom::prep
