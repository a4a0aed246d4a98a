#include "arguments.hpp"

#include "region_lists.hpp"

namespace kestrom::python {

namespace {

// "float 3.0", "str 'left'": the value's type and a short repr.
std::string shown(const py::handle &value) {
    std::string text = py::repr(value).cast<std::string>();
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return std::string(Py_TYPE(value.ptr())->tp_name) + " " + text;
}

}  // namespace

int32_t int32_argument(const py::handle &value, const std::string &argument, int64_t low, int64_t high,
                       const std::string &noun) {
    PyObject *index = PyNumber_Index(value.ptr());
    if (!index) {
        PyErr_Clear();
        throw py::type_error(argument + ": expected an integer, got " + shown(value));
    }
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(index, &overflow);
    Py_DECREF(index);
    if (overflow != 0 || v < low || v > high)
        throw py::value_error(argument + ": " + noun + py::str(value).cast<std::string>() + " is outside " +
                              std::to_string(low) + ".." + std::to_string(high));
    return static_cast<int32_t>(v);
}

std::vector<int32_t> region_numbers(const py::handle &numbers, const std::string &argument) {
    if (!py::isinstance<py::iterable>(numbers) || py::isinstance<py::str>(numbers))
        throw py::type_error(argument + ": expected an iterable of region numbers, got " + shown(numbers));
    std::vector<int32_t> regions;
    std::size_t i = 0;
    for (const py::handle item : numbers) {
        regions.push_back(int32_argument(item, argument + ": element " + std::to_string(i), 0,
                                         max_region_number, "region "));
        ++i;
    }
    return regions;
}

}  // namespace kestrom::python
