// Python scalars and sequences as the passes' integers, each refusal a
// TypeError or ValueError that names the argument and shows only the value
// at fault, never the whole input.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrom::python {

namespace py = pybind11;

// An integer (anything with __index__, not a float or a string) that fits in
// int32 and lies in low..high. argument names it in the message, noun (as
// "region ") comes before the value there.
int32_t int32_argument(const py::handle &value, const std::string &argument, int64_t low = INT32_MIN,
                       int64_t high = INT32_MAX, const std::string &noun = "");

// An iterable of region numbers, each 0..max_region_number.
std::vector<int32_t> region_numbers(const py::handle &numbers, const std::string &argument);

}  // namespace kestrom::python
