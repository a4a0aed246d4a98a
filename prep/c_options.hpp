// The C callers' options (kestrom_prep.h) as the preparation takes them,
// for every C interface built on the preparation.
#pragma once

#include "kestrom/prep.hpp"

#include <string>

namespace kestrom::prep {

// Fills out from in (nothing for a null in). Returns "" when every field
// can be taken, otherwise the words for the first that cannot: a negative
// count, a null array or name, a value that the options' rules refuse
// (check_options: a mesh size, an inactive region, a time limit, a
// triangle limit or threads), named by its field, or an order other than the two.
std::string read_c_options(const kestrom_prep_options *in, options &out);

}  // namespace kestrom::prep
