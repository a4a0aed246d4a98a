// kestrom.Model.check and kestrom.parse_material: the model check of the
// kestrom program, over a prepared model's arrays.
#include "check.hpp"

#include "argument_names.hpp"
#include "kestrom/check.hpp"
#include "mesh_view.hpp"

#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace py = pybind11;
namespace check = kestrom::check;

namespace kestrom::python {

namespace {

template <class T>
using dense = py::array_t<T, py::array::c_style | py::array::forcecast>;

// A C-order copy of our own. The check runs with the GIL released once the
// arrays are validated, so it reads copies that no other thread can change
// between the validation and the measurement.
template <class T>
dense<T> private_copy(const dense<T> &given) {
    dense<T> copy(std::vector<py::ssize_t>(given.shape(), given.shape() + given.ndim()));
    if (given.nbytes() > 0)
        std::memcpy(copy.mutable_data(), given.data(), static_cast<std::size_t>(given.nbytes()));
    return copy;
}

// Shape (rows, columns) or a ValueError naming the array.
void need_shape(const py::array &a, const char *name, py::ssize_t columns) {
    if (a.ndim() != 2 || (columns > 0 && a.shape(1) != columns) || (columns < 0 && a.shape(1) < -columns))
        throw py::value_error(std::string("check: ") + name + " has the wrong shape");
}

// The nodes array as the check takes it: whole tags in ascending order, each
// once, with finite coordinates. A caller's array in another order (a
// reversed copy, say) is sorted here rather than refused.
void node_table(const dense<double> &nodes, std::vector<int64_t> &tags, std::vector<double> &xyz) {
    const auto count = static_cast<std::size_t>(nodes.shape(0));
    const double *n = nodes.data();
    // Node tags are the library's 32-bit node numbers, from 1.
    constexpr double largest_tag = 2147483647.0;
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double tag = n[4 * i];
        if (!(tag >= 1 && tag <= largest_tag) || tag != std::floor(tag))
            throw py::value_error("check: nodes: row " + std::to_string(i) + ": tag " +
                                  py::repr(py::float_(tag)).cast<std::string>() +
                                  " is not a node number from 1 to 2147483647");
        for (int k = 1; k < 4; ++k)
            if (!std::isfinite(n[4 * i + k]))
                throw py::value_error("check: nodes: row " + std::to_string(i) + ": coordinate " +
                                      py::repr(py::float_(n[4 * i + k])).cast<std::string>() +
                                      " is not a finite number");
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [n](std::size_t a, std::size_t b) { return n[4 * a] < n[4 * b]; });
    tags.resize(count);
    xyz.resize(3 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t from = order[i];
        tags[i] = static_cast<int64_t>(n[4 * from]);
        if (i > 0 && tags[i] == tags[i - 1])
            throw py::value_error("check: nodes: tag " + std::to_string(tags[i]) + " is in two rows");
        for (int k = 0; k < 3; ++k) xyz[3 * i + k] = n[4 * from + 1 + k];
    }
}

std::string run_check(
    const py::array &triangle_records, const py::array &edge_table, const dense<double> &nodes,
    const dense<int64_t> &triangle_nodes_given,
    const std::vector<std::tuple<int32_t, std::string, bool>> &regions,
    const std::vector<std::tuple<int32_t, std::string>> &surfaces, double frequency_hz, double unit_m,
    const std::vector<std::tuple<int32_t, std::complex<double>, std::complex<double>>> &materials) {
    // int32 as given: a cast here would wrap values beyond it.
    require_int32(triangle_records, "check: triangles");
    require_int32(edge_table, "check: edges");
    const auto triangles = private_copy(dense<int32_t>::ensure(triangle_records));
    const auto edges = private_copy(dense<int32_t>::ensure(edge_table));
    const auto triangle_nodes = private_copy(triangle_nodes_given);
    need_shape(triangles, "triangles", 6);
    need_shape(edges, "edges", -3);
    need_shape(nodes, "nodes", 4);
    need_shape(triangle_nodes, "triangle_nodes", 3);
    if (triangle_nodes.shape(0) != triangles.shape(0))
        throw py::value_error("check: triangle_nodes and triangles differ in length");
    check::settings s;
    s.name_option = argument_words;
    s.frequency_hz = frequency_hz;
    s.unit_m = unit_m;
    check::mesh_arrays m;
    std::vector<int64_t> tags;
    std::vector<double> xyz;
    node_table(nodes, tags, xyz);
    m.triangles = reinterpret_cast<const mesh_triangle *>(triangles.data());
    m.triangle_count = triangles.shape(0);
    m.triangle_nodes = triangle_nodes.data();
    m.edges = edges.data();
    m.edge_count = edges.shape(0);
    m.edge_columns = static_cast<int32_t>(edges.shape(1));
    m.node_tags = tags.data();
    m.node_coordinates = xyz.data();
    m.node_count = static_cast<int64_t>(tags.size());
    for (const auto &[region, name, metal] : regions) m.regions.push_back({region, name, metal});
    for (const auto &[surface, name] : surfaces) m.surfaces.push_back({surface, name});
    try {
        for (const auto &[region, eps, mu] : materials) {
            check::material made;
            try {
                made = check::make_material(eps, mu);
            } catch (const check::input_error &e) {
                throw check::input_error("materials: region " + std::to_string(region) + ": " + e.what());
            }
            if (!s.materials.emplace(region, made).second)
                throw check::input_error("materials: region " + std::to_string(region) + " is given twice");
        }
        check::validate(m, s);
        py::gil_scoped_release unlocked;
        const check::measurement found = check::measure(m, s);
        const int64_t unknowns = check::count_unknowns(m);
        return check::report(found, unknowns).dump(2) + "\n";
    } catch (const check::input_error &e) {
        throw py::value_error(std::string("check: ") + e.what());
    }
}

}  // namespace

void add_check(py::module_ &m) {
    m.def("check", &run_check, "The model check over a prepared model's arrays; check.json's text.");
    m.def(
        "parse_material",
        [](const std::string &text) {
            try {
                const auto [region, material] = check::parse_material(text);
                return std::make_tuple(region, material.eps, material.mu);
            } catch (const check::input_error &e) {
                throw py::value_error(e.what());
            }
        },
        "REGION=EPS[,MU] as (region, eps, mu).");
    m.def(
        "parse_material_value",
        [](const std::string &text) {
            try {
                const check::material material = check::parse_material_value(text);
                return std::make_tuple(material.eps, material.mu);
            } catch (const check::input_error &e) {
                throw py::value_error(e.what());
            }
        },
        "EPS[,MU] as (eps, mu).");
}

}  // namespace kestrom::python
