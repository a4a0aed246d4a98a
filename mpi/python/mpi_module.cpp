// _mpi: the enumeration across MPI ranks for Python, on an mpi4py
// communicator. The run releases the GIL; its arrays come back as numpy
// arrays that own a copy of the rank's part.
#include "argument_names.hpp"
#include "kestrom/mpi.hpp"

#include <mpi4py/mpi4py.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>

namespace py = pybind11;

namespace {

// A numpy array of the given shape holding a copy of data.
template <class T>
py::array_t<T> array_of(const void *data, std::vector<py::ssize_t> shape) {
    py::array_t<T> a(shape);
    if (a.size() > 0) std::memcpy(a.mutable_data(), data, static_cast<std::size_t>(a.nbytes()));
    return a;
}

MPI_Comm communicator(const py::object &comm) {
    MPI_Comm *c = PyMPIComm_Get(comm.ptr());
    if (c == nullptr) throw py::error_already_set();
    return *c;
}

py::dict enumerate(const py::object &comm, const std::string &path, int32_t start, int32_t source_id,
                   const std::vector<int32_t> &inactive, const std::vector<std::string> &metal,
                   double mesh_size, const std::vector<int32_t> &triangle_rank, bool part_files) {
    const MPI_Comm c = communicator(comm);
    kestrom::mpi::options opts;
    opts.start = start;
    opts.source_id = source_id;
    opts.model.inactive_regions = inactive;
    opts.model.metal_names = metal;
    opts.model.mesh_size = mesh_size;
    opts.triangle_rank = triangle_rank;
    opts.part_files = part_files;
    opts.name_options = [](const kestrom::prep::message &words) {
        return words.text(kestrom::python::argument_words);
    };
    kestrom::mpi::rank_part p;
    {
        py::gil_scoped_release unlocked;
        p = kestrom::mpi::enumerate(c, path, opts);
    }
    auto n = [](std::size_t size) { return static_cast<py::ssize_t>(size); };
    py::dict d;
    d["rank"] = p.rank;
    d["ranks"] = p.ranks;
    d["first_number"] = p.first_number;
    d["number_count"] = p.number_count;
    d["basis_total"] = p.basis_total;
    d["rows"] = array_of<int32_t>(p.rows.data(), {p.row_count(), kestrom::mpi::ROW_COLUMNS});
    d["row_ranks"] = array_of<int32_t>(p.row_ranks.data(), {n(p.row_ranks.size()), 2});
    d["edges"] = array_of<int32_t>(p.edges.data(), {n(p.edges.size())});
    d["own_triangles"] = array_of<int32_t>(p.own_triangles.data(), {n(p.own_triangles.size())});
    d["triangles"] = array_of<int32_t>(p.triangles.data(), {n(p.triangles.size())});
    d["triangle_ranks"] = array_of<int32_t>(p.triangle_ranks.data(), {n(p.triangle_ranks.size())});
    d["triangle_records"] = array_of<int32_t>(p.triangle_records.data(), {n(p.triangle_records.size()), 6});
    d["triangle_nodes"] = array_of<int64_t>(p.triangle_nodes.data(), {n(p.triangle_nodes.size()), 3});
    d["node_tags"] = array_of<int64_t>(p.node_tags.data(), {n(p.node_tags.size())});
    d["node_coordinates"] = array_of<double>(p.node_coordinates.data(), {n(p.node_tags.size()), 3});
    return d;
}

}  // namespace

PYBIND11_MODULE(_mpi, m) {
    if (import_mpi4py() < 0) throw py::error_already_set();
    static py::exception<kestrom::mpi::run_error> run_error(m, "RunError", PyExc_RuntimeError);
    py::register_exception_translator([](std::exception_ptr e) {
        try {
            if (e) std::rethrow_exception(e);
        } catch (const kestrom::mpi::run_error &x) {
            py::object error = py::reinterpret_borrow<py::object>(run_error.ptr())(x.what());
            error.attr("rank") = x.rank();
            PyErr_SetObject(run_error.ptr(), error.ptr());
        }
    });
    m.def("enumerate", &enumerate, py::arg("comm"), py::arg("path"), py::arg("start"), py::arg("source_id"),
          py::arg("inactive"), py::arg("metal"), py::arg("mesh_size"), py::arg("triangle_rank"),
          py::arg("part_files"),
          "Collective over comm: this rank's part of every region's basis lists.");
}
