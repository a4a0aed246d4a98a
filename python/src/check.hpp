// The model check's functions in the extension.
#pragma once

#include <pybind11/pybind11.h>

namespace kestrom::python {

// Adds check(), parse_material() and parse_material_value() to the module.
void add_check(pybind11::module_ &m);

}  // namespace kestrom::python
