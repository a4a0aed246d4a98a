// The preparation's own use of the options' rules.
#pragma once

#include "kestrom/prep.hpp"

namespace kestrom::prep {

// The fault with its option as a key; in the terms of options and
// kestrom_prep_options, whose fields have the same names, "mesh_size: a
// length above 0, not -0.5".
message fault_words(const option_fault &fault);

// Throws model_error for the first value of opts that the rules refuse,
// naming the field of options: "mesh_size: a length above 0, not -0.5".
void refuse_unfit_options(const options &opts);

}  // namespace kestrom::prep
