/*
 * Wraps four solver computations as Python functions that take array-like arguments and return new
 * NumPy arrays. Each call first converts its arguments to C-order arrays of a fixed element type
 * and checks their shapes, then runs the solver on raw pointers with the GIL released. The
 * converted arrays stay in local variables until the solver is done, because the pointers borrow
 * their memory. Nothing is shared between calls.
 */
#include "solver_outputs.hpp"

#include "solver_arrays.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;

namespace kestrom::python {

namespace {

// An argument that already has this type and layout is used as it is; anything else becomes a
// converted copy, so data() can be indexed as one contiguous row-major block.
template <class T>
using dense = py::array_t<T, py::array::c_style | py::array::forcecast>;

// The block of rows as the module's results hold it: (rows, 13) int32.
dense<int32_t> rows_of(const py::object &basis) {
    // ensure() gives a null array instead of throwing when the conversion fails, so the null test
    // has to come before any use of the shape.
    dense<int32_t> rows = dense<int32_t>::ensure(basis);
    if (!rows || rows.ndim() != 2 || rows.shape(1) != 13)
        throw py::value_error("basis: expected an int32 array of shape (rows, 13)");
    return rows;
}

// Node tags and their coordinates, (N,) and (N, 3).
struct nodes_of {
    dense<int64_t> tags;
    dense<double> xyz;
    // ndim is tested before shape() is asked for an axis, since pybind11 throws its own index
    // error for an axis that does not exist. The tags must also be strictly ascending: 3, 7
    // passes, while 3, 3 and 7, 3 are refused; no tags or a single one passes.
    nodes_of(const py::object &tag_array, const py::object &xyz_array)
        : tags(dense<int64_t>::ensure(tag_array)), xyz(dense<double>::ensure(xyz_array)) {
        if (!tags || tags.ndim() != 1 || !xyz || xyz.ndim() != 2 || xyz.shape(1) != 3 ||
            xyz.shape(0) != tags.shape(0))
            throw py::value_error("nodes: expected tags (N,) and coordinates (N, 3)");
        for (py::ssize_t i = 1; i < tags.shape(0); ++i)
            if (tags.data()[i] <= tags.data()[i - 1])
                throw py::value_error("nodes: the tags must be ascending, each once");
    }
    // Borrowed pointers: the nodes_of object must outlive every use of the result.
    solver::node_places places() const { return {tags.data(), xyz.data(), tags.shape(0)}; }
};

// The library's errors of input as ValueError.
template <class Work>
auto as_value_error(Work &&work) {
    // A lock release inside work() ends while the exception unwinds, so the GIL is held again by
    // the time the handler runs.
    try {
        return work();
    } catch (const std::invalid_argument &e) {
        throw py::value_error(e.what());
    }
}

py::array_t<int32_t> hilbert_edge_order(const py::object &edges, const py::object &tags,
                                        const py::object &xyz) {
    const dense<int32_t> table = dense<int32_t>::ensure(edges);
    if (!table || table.ndim() != 2 || table.shape(1) < 3)
        throw py::value_error("edges: expected an int32 array of shape (E, 3 + 2m)");
    const nodes_of nodes(tags, xyz);
    std::vector<int32_t> order = as_value_error([&] {
        py::gil_scoped_release unlocked;
        return solver::hilbert_edge_order(table.data(), table.shape(0), static_cast<int32_t>(table.shape(1)),
                                          nodes.places());
    });
    // Without a base object the constructor copies, so the vector may go away on return.
    return py::array_t<int32_t>(static_cast<py::ssize_t>(order.size()), order.data());
}

py::array_t<double> unknown_places(const py::object &basis, int32_t first, int32_t last,
                                   const py::object &tags, const py::object &xyz) {
    const dense<int32_t> rows = rows_of(basis);
    const nodes_of nodes(tags, xyz);
    // Both ends count: 5 to 7 gives 3 rows, and last below first gives an empty result. Widening
    // before the subtraction keeps an extreme range from overflowing int32.
    const py::ssize_t count = last >= first ? py::ssize_t{last} - first + 1 : 0;
    py::array_t<double> out(std::vector<py::ssize_t>{count, 4});
    double *data = out.mutable_data();
    as_value_error([&] {
        py::gil_scoped_release unlocked;
        solver::unknown_places(rows.data(), rows.shape(0), first, last, nodes.places(), data);
        return 0;
    });
    return out;
}

// Works in two passes: the first counts, which fixes the size of the three entry arrays, and the
// second fills them using the same counts. Offsets has one row per given region, in the order
// given, and triangle_count + 1 columns.
py::tuple incidence(const py::object &basis, const std::vector<int32_t> &regions, int64_t triangle_count) {
    const dense<int32_t> rows = rows_of(basis);
    const solver::incidence_counts counts = as_value_error([&] {
        py::gil_scoped_release unlocked;
        return solver::count_incidence(rows.data(), rows.shape(0), regions, triangle_count);
    });
    const auto entries = static_cast<py::ssize_t>(counts.entries());
    py::array_t<int64_t> offsets(std::vector<py::ssize_t>{static_cast<py::ssize_t>(regions.size()),
                                                          static_cast<py::ssize_t>(triangle_count + 1)},
                                 counts.offsets.data());
    py::array_t<int32_t> row_of(entries), number_of(entries);
    py::array_t<int8_t> half_of(entries);
    // The pointers are taken while the GIL is still held; the fill below touches only raw memory.
    int32_t *r = row_of.mutable_data(), *n = number_of.mutable_data();
    int8_t *h = half_of.mutable_data();
    {
        py::gil_scoped_release unlocked;
        solver::fill_incidence(rows.data(), rows.shape(0), regions, triangle_count, counts, r, h, n);
    }
    return py::make_tuple(offsets, row_of, half_of, number_of);
}

py::tuple default_numbering(const py::object &basis, int64_t edge_count, int32_t first, int32_t last) {
    const dense<int32_t> rows = rows_of(basis);
    // Both arrays have one element per number in first..last, as in unknown_places().
    const py::ssize_t count = last >= first ? py::ssize_t{last} - first + 1 : 0;
    py::array_t<int32_t> to_default(count), from_default(count);
    int32_t *to = to_default.mutable_data(), *from = from_default.mutable_data();
    as_value_error([&] {
        py::gil_scoped_release unlocked;
        solver::default_numbering(rows.data(), rows.shape(0), edge_count, first, last, to, from);
        return 0;
    });
    return py::make_tuple(to_default, from_default);
}

}  // namespace

// The py::arg names are the keywords Python callers use, so renaming one breaks them.
void add_solver_arrays(py::module_ &m) {
    m.def("hilbert_edge_order", &hilbert_edge_order, py::arg("edges"), py::arg("node_tags"),
          py::arg("node_xyz"));
    m.def("unknown_places", &unknown_places, py::arg("basis"), py::arg("first"), py::arg("last"),
          py::arg("node_tags"), py::arg("node_xyz"));
    m.def("incidence", &incidence, py::arg("basis"), py::arg("regions"), py::arg("triangle_count"));
    m.def("default_numbering", &default_numbering, py::arg("basis"), py::arg("edge_count"), py::arg("first"),
          py::arg("last"));
}

}  // namespace kestrom::python
