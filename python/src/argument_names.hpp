// The options as the Python module's functions name them, for every message
// of the preparation and the model check that reaches a Python caller.
#pragma once

#include "kestrom/option_words.hpp"

#include <string>

namespace kestrom::python {

// The option as a keyword argument of prepare() or Model.check:
// "mesh_size=", and with a value "mesh_size=0.11"; trust_geo, a flag the
// words name as set, is "trust_geo=True".
std::string argument_words(prep::option key, const std::string &value);

}  // namespace kestrom::python
