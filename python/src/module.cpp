// _kestrom: whole counting and filling passes over numpy arrays, with the
// GIL released while they run. The Python package kestrom wraps it.
#include "argument_names.hpp"
#include "arguments.hpp"
#include "check.hpp"
#include "input_checks.hpp"
#include "kestrom/prep.hpp"
#include "mesh_view.hpp"
#include "odd_values.hpp"
#include "passes/passes.hpp"
#include "region_lists.hpp"
#include "solver_outputs.hpp"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace py = pybind11;
using namespace kestrom::python;
namespace core = kestrom::core;

namespace {

// The words of the program's --report file's keyed form (an array of
// strings and {"option": field name, "value": ...}) with every option named
// as an argument here (argument_words()); an option this module does not
// know is named by its field name, as a keyword. Raises TypeError for any
// other piece.
std::string keyed_words(const py::list &pieces) {
    std::string words;
    for (const py::handle piece : pieces) {
        if (py::isinstance<py::str>(piece)) {
            words += piece.cast<std::string>();
            continue;
        }
        if (!py::isinstance<py::dict>(piece) || !piece.contains("option"))
            throw py::type_error("keyed words: expected a string or {\"option\": ..., \"value\": ...}, got " +
                                 std::string(py::str(py::repr(piece))));
        const auto dict = piece.cast<py::dict>();
        const std::string field = dict["option"].cast<std::string>();
        const std::string value = dict.contains("value") ? dict["value"].cast<std::string>() : "";
        const std::optional<kestrom::prep::option> key = kestrom::prep::option_of_field(field);
        words += key ? kestrom::python::argument_words(*key, value) : field + "=" + value;
    }
    return words;
}

py::dict warnings_of(core::warning_log &log) {
    log.unique();
    py::dict d;
    d["superfluous_metal"] = log.superfluous_metal;
    d["redundant_interface"] = log.redundant_interface;
    return d;
}

py::dict census_of(const core::junction_census &census) {
    py::dict d;
    d["single_region"] = census.single_region;
    d["all_interface"] = census.all_interface;
    d["mixed"] = census.mixed;
    return d;
}

// Every new basis function has a row, so the rows a filling pass writes
// bound the numbers it hands out; they must stay within int32.
void check_numbering(int32_t basis_total, int64_t new_rows) {
    if (!core::numbering_fits(basis_total, new_rows))
        throw py::value_error("start: basis_total " + std::to_string(basis_total) + " plus up to " +
                              std::to_string(new_rows) + " new basis functions would pass 2147483647");
}

// Counts again into a copy of the set's records and refuses the pass when a
// list has fewer rows than the filling pass would write into it. The
// filling pass must then run over the same private copy, so that it meets
// exactly the rows counted here.
void check_room(const private_mesh &mesh, region_lists &lists) {
    if (!lists.lists_exist())
        throw py::value_error(
            "fill: the region set has no lists yet; call allocate() or attach() after count()");
    std::vector<region_basis> scratch = lists.records_copy();
    region_set counted = lists.set();
    counted.regions.base = scratch.data();
    {
        py::gil_scoped_release unlocked;
        core::count_pass(mesh.edges(), counted, nullptr);
    }
    int64_t new_rows = 0;
    for (const int32_t r : lists.regions()) {
        const std::size_t slot = static_cast<std::size_t>(r - counted.regions.dim[0].lower_bound);
        const region_basis &b = scratch[slot];
        const region_basis &before = lists.record(r);
        new_rows += int64_t{b.count_1} - before.count_1 + b.count_2 - before.count_2;
        for (int list : {1, 2}) {
            const int64_t needed = list == 1 ? b.count_1 : b.count_2;
            const int64_t rows = lists.capacity(r, list);
            if (needed > rows)
                throw py::value_error("fill: region " + std::to_string(r) + " list_" + std::to_string(list) +
                                      " has " + std::to_string(rows) + " rows, the pass writes rows up to " +
                                      std::to_string(needed));
        }
    }
    check_numbering(lists.set().basis_total, new_rows);
}

py::dict count(py::array triangles, py::array edges, region_lists &lists, py::object order_arg) {
    const mesh_view caller(std::move(triangles), std::move(edges));
    const edge_order order = make_edge_order(order_arg, caller.edge_count);
    private_mesh mesh(caller);
    mesh.take_edges(caller, order, lists);
    const region_lists::use in_use(lists);
    lists.before_count();
    core::warning_log log;
    {
        py::gil_scoped_release unlocked;
        core::count_pass(mesh.edges(), lists.set(), &log);
    }
    lists.after_count();
    return warnings_of(log);
}

py::dict fill(py::array triangles, py::array edges, region_lists &lists, py::object source_arg,
              py::object order_arg) {
    const int32_t source_id = int32_argument(source_arg, "source_id");
    const mesh_view caller(std::move(triangles), std::move(edges));
    const edge_order order = make_edge_order(order_arg, caller.edge_count);
    private_mesh mesh(caller);
    mesh.take_edges(caller, order, lists);
    const region_lists::use in_use(lists);
    lists.before_fill();
    check_room(mesh, lists);
    core::warning_log log;
    {
        py::gil_scoped_release unlocked;
        core::fill_pass(mesh.edges(), lists.set(), source_id, lists.region_seen(), lists.region_seq(), &log);
    }
    lists.after_fill();
    return warnings_of(log);
}

// The whole protocol into a new region set: checks, counting pass, lists
// sized from the counts, filling pass. The filling pass gives the same
// warnings as the counting pass, so only the counting pass records them.
// The junction edges by class are counted too, with the counting pass.
py::tuple enumerate(py::array triangles, py::array edges, py::object regions_arg, py::object start_arg,
                    py::object source_arg, py::object order_arg) {
    const int32_t start = int32_argument(start_arg, "start");
    const int32_t source_id = int32_argument(source_arg, "source_id");
    const mesh_view caller(std::move(triangles), std::move(edges));
    const edge_order order = make_edge_order(order_arg, caller.edge_count);
    const bool every_region = regions_arg.is_none();
    std::vector<int32_t> given;
    if (!every_region) given = region_numbers(regions_arg, "regions");
    // The copy and its checks touch no Python object, so they run with the
    // GIL released too, and the counting pass takes the rows as they are
    // copied. A failure leaves nothing behind: the set is this call's own.
    std::unique_ptr<private_mesh> mesh;
    std::unique_ptr<region_lists> lists;
    core::warning_log log;
    core::junction_census census;
    {
        py::gil_scoped_release unlocked;
        mesh = std::make_unique<private_mesh>(caller);
        lists = every_region
                    ? std::make_unique<region_lists>(mesh->regions(), start, "the regions of triangles")
                    : std::make_unique<region_lists>(given, start);
        mesh->take_edges(caller, order, *lists, every_region, [&](const core::packed_edges &rows) {
            core::count_pass(rows, lists->set(), &log);
            const core::junction_census run = core::count_junction_classes(rows);
            census.single_region += run.single_region;
            census.all_interface += run.all_interface;
            census.mixed += run.mixed;
        });
    }
    int64_t rows = 0;
    for (const int32_t r : lists->regions())
        rows += int64_t{lists->record(r).count_1} + lists->record(r).count_2;
    check_numbering(start, rows);
    lists->after_count();
    lists->allocate_block();
    {
        py::gil_scoped_release unlocked;
        core::fill_pass(mesh->edges(), lists->set(), source_id, lists->region_seen(), lists->region_seq(),
                        nullptr);
    }
    lists->after_fill();
    py::dict warnings = warnings_of(log);
    return py::make_tuple(py::cast(std::move(lists)), warnings, census_of(census));
}

py::dict junction_classes(py::array triangles, py::array edges, py::object order_arg) {
    const mesh_view caller(std::move(triangles), std::move(edges));
    const edge_order order = make_edge_order(order_arg, caller.edge_count);
    private_mesh mesh(caller);
    const region_lists every_region(mesh.regions(), 0);
    mesh.take_edges(caller, order, every_region, true);
    core::junction_census census;
    {
        py::gil_scoped_release unlocked;
        census = core::count_junction_classes(mesh.edges());
    }
    return census_of(census);
}

py::dict odd_values_of(py::array triangles, std::size_t shown, py::object edges) {
    const mesh_view mesh(std::move(triangles), edges.is_none()
                                                   ? py::array_t<int32_t>(std::vector<py::ssize_t>{0, 3})
                                                   : py::array(edges));
    odd_values found;
    {
        py::gil_scoped_release unlocked;
        found = find_odd_values(mesh, shown);
    }
    py::dict d;
    d["face_kind"] = py::make_tuple(found.face_kind.count, found.face_kind.first);
    d["side_flag"] = py::make_tuple(found.side_flag.count, found.side_flag.first);
    d["node"] = py::make_tuple(found.node.count, found.node.first);
    return d;
}

}  // namespace

PYBIND11_MODULE(_kestrom, m) {
    m.doc() = "Whole counting and filling passes of the kestrom library over numpy arrays.";
    m.attr("version") = KESTROM_VERSION_STRING;
    m.attr("max_region_number") = max_region_number;
    add_check(m);
    add_solver_arrays(m);
    // The header's names for the columns and values, so that callers never
    // write a bare number.
    for (const auto &[name, value] :
         std::initializer_list<std::pair<const char *, int>>{{"EDGE", BASIS_EDGE},
                                                             {"NODE_1", BASIS_NODE_1},
                                                             {"NODE_2", BASIS_NODE_2},
                                                             {"TRI_PLUS", BASIS_TRI_PLUS},
                                                             {"VERTEX_PLUS", BASIS_VERTEX_PLUS},
                                                             {"TRI_MINUS", BASIS_TRI_MINUS},
                                                             {"VERTEX_MINUS", BASIS_VERTEX_MINUS},
                                                             {"LOCAL_INDEX", BASIS_LOCAL_INDEX},
                                                             {"GLOBAL_INDEX", BASIS_GLOBAL_INDEX},
                                                             {"SOURCE_ID", BASIS_SOURCE_ID},
                                                             {"REGION_SEQ", BASIS_REGION_SEQ},
                                                             {"BASIS_ROW_COLUMNS", BASIS_ROW_COLUMNS},
                                                             {"FACE_METAL", FACE_METAL},
                                                             {"FACE_INTERFACE", FACE_INTERFACE},
                                                             {"FACE_METAL_QUIET", FACE_METAL_QUIET},
                                                             {"TRI_COUNT", EDGE_TRI_COUNT},
                                                             {"FIRST_TRIANGLE", EDGE_FIRST_TRIANGLE}})
        m.attr(name) = value;
    // The columns of the triangles array are the fields of a triangle record.
    constexpr auto field = [](std::size_t offset) { return static_cast<int>(offset / sizeof(int32_t)); };
    m.attr("SURFACE_TAG") = field(offsetof(mesh_triangle, surface_tag));
    m.attr("REGION_A") = field(offsetof(mesh_triangle, region_a));
    m.attr("REGION_B") = field(offsetof(mesh_triangle, region_b));
    m.attr("FACE_KIND") = field(offsetof(mesh_triangle, face_kind));
    m.attr("ACTIVE_A") = field(offsetof(mesh_triangle, active_a));
    m.attr("ACTIVE_B") = field(offsetof(mesh_triangle, active_b));

    py::class_<region_lists>(m, "RegionSet",
                             R"(The lists of a set of regions, and the numbering state of the passes.

RegionSet(regions, start=0): regions are region numbers, 0 or more, any
order, gaps allowed; start is basis_total before the filling pass, 0 or
more. Each region has list_1, the basis functions of its electric currents,
and list_2, those of its magnetic currents: int32 arrays of 11 columns
(kestrom.EDGE .. kestrom.REGION_SEQ; help(kestrom) says what each holds).

The protocol, each step refused with the missing one named when out of
order: kestrom.count(triangles, edges, rs); rs.allocate(), or
rs.attach(r, list_1=..., list_2=...) for each region; then
kestrom.fill(triangles, edges, rs, source_id=...).

Records are kept for every number from the lowest region to the highest
(144 bytes each, and 9 per number from 0): a set that would take more than
256 MiB is refused; renumber its regions 0, 1, 2, ... first.)")
        .def(py::init([](const py::object &regions, const py::object &start) {
                 return std::make_unique<region_lists>(region_numbers(regions, "regions"),
                                                       int32_argument(start, "start"));
             }),
             py::arg("regions"), py::arg("start") = 0)
        .def_property_readonly("regions", &region_lists::regions, "The region numbers of the set, ascending.")
        .def_property(
            "basis_total", [](region_lists &s) { return s.set().basis_total; },
            [](region_lists &s, const py::object &total) {
                s.set().basis_total = int32_argument(total, "basis_total", 0);
            },
            "The last global basis-function number handed out; the filling pass numbers on "
            "from it.")
        .def_property_readonly(
            "region_seq",
            [](const region_lists &s) {
                const std::vector<int32_t> &seq = s.region_seq_values();
                return py::array_t<int32_t>(static_cast<py::ssize_t>(seq.size()), seq.data());
            },
            "Sequence number of every region, indexed by region number from 0 (a copy).")
        .def(
            "count_1",
            [](region_lists &s, const py::object &r) {
                return s.record(int32_argument(r, "region")).count_1;
            },
            py::arg("region"), "Rows of list_1 (electric currents) counted or written so far.")
        .def(
            "count_2",
            [](region_lists &s, const py::object &r) {
                return s.record(int32_argument(r, "region")).count_2;
            },
            py::arg("region"), "Rows of list_2 (magnetic currents) counted or written so far.")
        .def(
            "list_1",
            [](region_lists &s, const py::object &r) { return s.list(int32_argument(r, "region"), 1); },
            py::arg("region"),
            "The region's list_1 array, the basis functions of its electric currents "
            "(allocated or attached), or None before either.")
        .def(
            "list_2",
            [](region_lists &s, const py::object &r) { return s.list(int32_argument(r, "region"), 2); },
            py::arg("region"),
            "The region's list_2 array, the basis functions of its magnetic currents "
            "(allocated or attached), or None before either.")
        .def(
            "allocate",
            [](region_lists &s) {
                const region_lists::use in_use(s);
                s.allocate();
            },
            "After count(): gives every list rows 1..its count as a C-order (count, 11) int32 "
            "array, then sets the counts and region_seen of every region back to 0.")
        .def_property_readonly(
            "_block", &region_lists::block,
            "The (rows, 13) block whose windows the lists are, after enumerate; None otherwise.")
        .def(
            "attach",
            [](region_lists &s, const py::object &region, py::object list_1, py::object list_2) {
                const region_lists::use in_use(s);
                s.attach(int32_argument(region, "region"), std::move(list_1), std::move(list_2));
            },
            py::arg("region"), py::kw_only(), py::arg("list_1") = py::none(), py::arg("list_2") = py::none(),
            "Instead of allocate(), region by region: makes the caller's int32 arrays of shape "
            "(rows, 11), any strides, the region's lists (a list not given stays as it is); "
            "the filling pass writes into them in place. Sets the region's counts and "
            "region_seen back to 0, as allocate() does.")
        .def(
            "reset_counts",
            [](region_lists &s, const py::object &regions) {
                const region_lists::use in_use(s);
                s.reset_counts(regions.is_none() ? s.regions() : region_numbers(regions, "regions"));
            },
            py::arg("regions") = py::none(),
            "Sets every count back to 0 and region_seen of the given regions (default: all) "
            "to 0, keeping the lists: a following fill numbers on from basis_total, and each "
            "reset region's sequence number goes up once more; a following count starts "
            "afresh.")
        .def("__repr__", &region_lists::describe)
        .def(py::pickle([](const region_lists &s) { return s.state(); },
                        [](const py::tuple &state) { return region_lists::from_state(state); }));

    m.def("count", &count, py::arg("triangles"), py::arg("edges"), py::arg("region_set"),
          py::arg("edge_order") = py::none());
    m.def("fill", &fill, py::arg("triangles"), py::arg("edges"), py::arg("region_set"), py::arg("source_id"),
          py::arg("edge_order") = py::none());
    m.def("enumerate", &enumerate, py::arg("triangles"), py::arg("edges"), py::arg("regions"),
          py::arg("start"), py::arg("source_id"), py::arg("edge_order"));
    m.def("junction_classes", &junction_classes, py::arg("triangles"), py::arg("edges"),
          py::arg("edge_order") = py::none());
    m.def("odd_values", &odd_values_of, py::arg("triangles"), py::arg("shown"),
          py::arg("edges") = py::none());
    // The preparation's rules for prepare()'s arguments, which are checked
    // here before the program is started.
    m.def("mesh_size_fits", &kestrom::prep::mesh_size_fits, py::arg("size"));
    m.def("inactive_region_fits", &kestrom::prep::inactive_region_fits, py::arg("region"));
    m.def("threads_fit", &kestrom::prep::threads_fit, py::arg("threads"));
    m.def("merge_tolerance_fits", &kestrom::prep::merge_tolerance_fits, py::arg("tolerance"));
    m.def("timeout_fits", &kestrom::prep::timeout_fits, py::arg("seconds"));
    m.def("max_triangles_fit", &kestrom::prep::max_triangles_fit, py::arg("triangles"));
    m.attr("MESH_SIZE_WORDS") = kestrom::prep::mesh_size_words;
    m.attr("INACTIVE_REGION_WORDS") = kestrom::prep::inactive_region_words;
    m.attr("THREADS_WORDS") = kestrom::prep::threads_words;
    m.attr("MERGE_TOLERANCE_WORDS") = kestrom::prep::merge_tolerance_words;
    m.attr("TIMEOUT_WORDS") = kestrom::prep::timeout_words;
    m.attr("MAX_TRIANGLES_WORDS") = kestrom::prep::max_triangles_words;
    // The program's notes and failure, their options named as arguments here.
    m.def("keyed_words", &keyed_words, py::arg("pieces"));
    m.def("default_regions", [](py::array triangles) {
        const mesh_view mesh(std::move(triangles), py::array_t<int32_t>(std::vector<py::ssize_t>{0, 3}));
        return regions_of(mesh);
    });
}
