// kestrom.Model.check and kestrom.parse_material: the model check of the
// kestrom program, over a prepared model's arrays.
#include "check.hpp"

#include "kestrom/check.hpp"

#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <tuple>

namespace py = pybind11;
namespace check = kestrom::check;

namespace kestrom::python {

namespace {

template <class T>
using dense = py::array_t<T, py::array::c_style | py::array::forcecast>;

// Shape (rows, columns) or a ValueError naming the array.
void need_shape(const py::array &a, const char *name, py::ssize_t columns) {
    if (a.ndim() != 2 || (columns > 0 && a.shape(1) != columns) || (columns < 0 && a.shape(1) < -columns))
        throw py::value_error(std::string("check: ") + name + " has the wrong shape");
}

std::string run_check(const dense<int32_t> &triangles, const dense<int32_t> &edges, const dense<double> &nodes,
                      const dense<int64_t> &triangle_nodes,
                      const std::vector<std::tuple<int32_t, std::string, bool>> &regions,
                      const std::vector<std::tuple<int32_t, std::string>> &surfaces, double frequency_hz,
                      double unit_m,
                      const std::vector<std::tuple<int32_t, std::complex<double>, std::complex<double>>> &materials) {
    need_shape(triangles, "triangles", 6);
    need_shape(edges, "edges", -3);
    need_shape(nodes, "nodes", 4);
    need_shape(triangle_nodes, "triangle_nodes", 3);
    if (triangle_nodes.shape(0) != triangles.shape(0))
        throw py::value_error("check: triangle_nodes and triangles differ in length");
    check::settings s;
    s.frequency_hz = frequency_hz;
    s.unit_m = unit_m;
    check::mesh_arrays m;
    std::vector<int64_t> tags(static_cast<std::size_t>(nodes.shape(0)));
    std::vector<double> xyz(3 * tags.size());
    const double *n = nodes.data();
    for (std::size_t i = 0; i < tags.size(); ++i) {
        tags[i] = static_cast<int64_t>(n[4 * i]);
        for (int k = 0; k < 3; ++k) xyz[3 * i + k] = n[4 * i + 1 + k];
    }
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
        for (const auto &[region, eps, mu] : materials)
            if (!s.materials.emplace(region, check::make_material(eps, mu)).second)
                throw check::input_error("region " + std::to_string(region) + " is given twice");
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
    m.def("check", &run_check,
          "The model check over a prepared model's arrays; check.json's text.");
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
