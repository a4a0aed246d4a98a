#include "region_lists.hpp"

#include "mesh_view.hpp"

#include <pybind11/stl.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kestrom::python {

namespace {

bounded_array_2 describe_rows(py::array &rows) {
    bounded_array_2 a{};
    a.base = rows.mutable_data();
    a.dim[0] = {1, rows.shape(0), rows.strides(0)};
    a.dim[1] = {0, BASIS_ROW_COLUMNS, rows.strides(1)};
    return a;
}

bounded_array_2 no_rows() {
    bounded_array_2 a{};
    a.dim[0] = {1, 0, BASIS_ROW_COLUMNS * 4};
    a.dim[1] = {0, BASIS_ROW_COLUMNS, 4};
    return a;
}

const char *list_name(int list) { return list == 1 ? "list_1" : "list_2"; }

}  // namespace

region_lists::region_lists(const std::vector<int32_t> &regions, int32_t start, const char *argument)
    : regions_(regions) {
    for (int32_t r : regions_)
        if (r < 0 || r > max_region_number)
            throw py::value_error(std::string(argument) + ": region " + std::to_string(r) +
                                  " is outside 0.." + std::to_string(max_region_number));
    if (start < 0)
        throw py::value_error("start: " + std::to_string(start) +
                              " is below 0; global numbers run from start + 1 and begin at 1");
    std::sort(regions_.begin(), regions_.end());
    regions_.erase(std::unique(regions_.begin(), regions_.end()), regions_.end());
    const int32_t last = regions_.empty() ? -1 : regions_.back();
    first_ = regions_.empty() ? 0 : regions_.front();
    const int64_t bytes = (int64_t{last} - first_ + 1) * bytes_per_spanned_region +
                          (int64_t{last} + 1) * bytes_per_region_number;
    if (bytes > max_region_set_bytes)
        throw py::value_error(
            std::string(argument) + ": a region set over regions " + std::to_string(first_) + ".." +
            std::to_string(last) + " would take " + std::to_string(bytes >> 20) + " MiB of records (" +
            std::to_string(bytes_per_spanned_region) +
            " bytes per region number from the lowest to the highest, " +
            std::to_string(bytes_per_region_number) + " more per number from 0), above the " +
            std::to_string(max_region_set_bytes >> 20) +
            " MiB a set may take; number the regions 0, 1, 2, ... instead, for example "
            "numpy.unique(triangles[:, 1:3], return_inverse=True)");
    member_.assign(static_cast<std::size_t>(last + 1), 0);
    for (int32_t r : regions_) member_[static_cast<std::size_t>(r)] = 1;
    records_.resize(regions_.empty() ? 0 : static_cast<std::size_t>(last - first_ + 1));
    for (region_basis &b : records_) {
        b.count_1 = b.count_2 = 0;
        b.list_1 = b.list_2 = no_rows();
    }
    arrays_.resize(2 * records_.size());
    seen_.assign(static_cast<std::size_t>(last + 1), 0);
    seq_.assign(seen_.size(), 0);
    counted_.assign(records_.size(), 0);
    set_.caller_data = nullptr;
    set_.regions.base = records_.data();
    set_.regions.dim[0] = {first_, static_cast<int64_t>(records_.size()),
                           static_cast<int64_t>(sizeof(region_basis))};
    set_.basis_total = start;
}

region_basis &region_lists::record(int64_t region) {
    if (!contains(region))
        throw py::value_error("region " + std::to_string(region) + " is not in the region set");
    return records_[slot(region)];
}

void region_lists::before_count() const {
    for (int32_t r : regions_)
        if (counted_[slot(r)])
            throw py::value_error(
                "count: the region set holds the counts of an earlier counting pass (region " +
                std::to_string(r) +
                "'s lists are not sized yet); next come allocate() or attach(), then fill(), "
                "or reset_counts() to count afresh");
    if (filled_)
        throw py::value_error(
            "count: the region set holds the counts of a filling pass; call reset_counts() "
            "before counting again");
}

void region_lists::after_count() {
    for (int32_t r : regions_) counted_[slot(r)] = 1;
    count_ran_ = true;
}

void region_lists::before_fill() const {
    if (!lists_exist_)
        throw py::value_error(
            "fill: the region set has no lists yet; call allocate() or attach() after count()");
    for (int32_t r : regions_) {
        const region_basis &b = records_[slot(r)];
        if (counted_[slot(r)] && (b.count_1 != 0 || b.count_2 != 0))
            throw py::value_error("fill: region " + std::to_string(r) +
                                  " holds the counts of the counting pass (" + std::to_string(b.count_1) +
                                  " list_1 rows, " + std::to_string(b.count_2) +
                                  " list_2 rows); size its lists with allocate() or attach(" +
                                  std::to_string(r) + ", ...) first, which set the counts back to 0");
    }
}

void region_lists::allocate() {
    block_ = py::object();
    if (!count_ran_)
        throw py::value_error(
            "allocate: no counting pass since the lists were last sized; call count() first");
    for (int32_t r : regions_) {
        region_basis &b = records_[slot(r)];
        for (int list : {1, 2}) {
            const int32_t count = list == 1 ? b.count_1 : b.count_2;
            py::array rows = py::array_t<int32_t>(
                {static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(BASIS_ROW_COLUMNS)});
            (list == 1 ? b.list_1 : b.list_2) = describe_rows(rows);
            arrays_[2 * slot(r) + (list - 1)] = std::move(rows);
        }
        b.count_1 = b.count_2 = 0;
        seen_[static_cast<std::size_t>(r)] = 0;
        counted_[slot(r)] = 0;
    }
    lists_exist_ = true;
    filled_ = false;
    count_ran_ = false;
}

void region_lists::allocate_block() {
    if (!count_ran_)
        throw py::value_error(
            "allocate: no counting pass since the lists were last sized; call count() first");
    const int64_t rows = core::block_rows(records_.data(), static_cast<int64_t>(records_.size()));
    py::array_t<int32_t> block(
        {static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(core::BLOCK_COLUMNS)});
    int32_t *const cells = block.mutable_data();
    const std::vector<core::block_segment> segments =
        core::place_lists(records_.data(), static_cast<int64_t>(records_.size()), first_, cells);
    {
        py::gil_scoped_release unlocked;
        core::label_block(cells, rows, segments);
    }
    const std::vector<py::ssize_t> strides{core::BLOCK_COLUMNS * sizeof(int32_t), sizeof(int32_t)};
    for (int32_t r : regions_) {
        region_basis &b = records_[slot(r)];
        for (int list : {1, 2}) {
            const bounded_array_2 &rows_of = list == 1 ? b.list_1 : b.list_2;
            arrays_[2 * slot(r) + (list - 1)] =
                py::array(py::dtype::of<int32_t>(),
                          std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows_of.dim[0].extent),
                                                   static_cast<py::ssize_t>(BASIS_ROW_COLUMNS)},
                          strides, rows_of.base, block);
        }
        b.count_1 = b.count_2 = 0;
        seen_[static_cast<std::size_t>(r)] = 0;
        counted_[slot(r)] = 0;
    }
    block_ = std::move(block);
    lists_exist_ = true;
    filled_ = false;
    count_ran_ = false;
}

void region_lists::attach(int32_t region, py::object list_1, py::object list_2) {
    region_basis &b = record(region);
    py::object given[2];
    for (int list : {1, 2}) {
        const py::object &rows = list == 1 ? list_1 : list_2;
        const std::string name = "region " + std::to_string(region) + " " + list_name(list);
        if (rows.is_none()) continue;
        py::array a = py::array::ensure(rows);
        if (!a) throw py::type_error("attach: " + name + ": expected an array of shape (rows, 11)");
        require_int32(a, name.c_str());
        if (a.ndim() != 2 || a.shape(1) != BASIS_ROW_COLUMNS)
            throw py::value_error(name + ": expected shape (rows, 11)");
        if (!a.writeable()) throw py::value_error(name + ": the array is read-only");
        given[list - 1] = std::move(a);
    }
    // Both lists are checked before either changes.
    for (int list : {1, 2}) {
        if (!given[list - 1]) continue;
        py::array rows = given[list - 1].cast<py::array>();
        (list == 1 ? b.list_1 : b.list_2) = describe_rows(rows);
        arrays_[2 * slot(region) + (list - 1)] = std::move(rows);
        block_ = py::object();
        lists_exist_ = true;
    }
    b.count_1 = b.count_2 = 0;
    seen_[static_cast<std::size_t>(region)] = 0;
    counted_[slot(region)] = 0;
    count_ran_ = std::any_of(counted_.begin(), counted_.end(), [](uint8_t c) { return c != 0; });
}

void region_lists::reset_counts(const std::vector<int32_t> &regions) {
    for (int32_t r : regions) record(r);  // every number is checked before anything changes
    for (region_basis &b : records_) b.count_1 = b.count_2 = 0;
    for (int32_t r : regions) seen_[static_cast<std::size_t>(r)] = 0;
    std::fill(counted_.begin(), counted_.end(), 0);
    filled_ = false;
    count_ran_ = false;
}

int64_t region_lists::capacity(int32_t region, int list) const {
    const region_basis &b = records_[slot(region)];
    return (list == 1 ? b.list_1 : b.list_2).dim[0].extent;
}

py::object region_lists::list(int32_t region, int list) {
    record(region);
    const py::object &rows = arrays_[2 * slot(region) + (list - 1)];
    return rows ? rows : py::none();
}

region_lists::use::use(region_lists &lists) : lists_(lists) {
    if (lists_.busy_.exchange(true))
        throw std::runtime_error("the region set is in use by a pass on another thread");
}

py::tuple region_lists::state() const {
    py::list counts, lists, counted;
    for (int32_t r : regions_) {
        const region_basis &b = records_[slot(r)];
        counts.append(py::make_tuple(b.count_1, b.count_2));
        const py::object &l1 = arrays_[2 * slot(r)], &l2 = arrays_[2 * slot(r) + 1];
        lists.append(py::make_tuple(l1 ? l1 : py::none(), l2 ? l2 : py::none()));
        counted.append(counted_[slot(r)] != 0);
    }
    return py::make_tuple(regions_, set_.basis_total, counts, lists, seen_, seq_, counted, lists_exist_,
                          filled_, count_ran_);
}

std::unique_ptr<region_lists> region_lists::from_state(const py::tuple &state) {
    if (state.size() != 10) throw py::value_error("RegionSet: not a pickled region set");
    auto s = std::make_unique<region_lists>(state[0].cast<std::vector<int32_t>>(), 0);
    s->set_.basis_total = state[1].cast<int32_t>();
    const auto counts = state[2].cast<py::list>(), lists = state[3].cast<py::list>(),
               counted = state[6].cast<py::list>();
    for (std::size_t i = 0; i < s->regions_.size(); ++i) {
        const std::size_t k = s->slot(s->regions_[i]);
        region_basis &b = s->records_[k];
        const auto pair = counts[i].cast<py::tuple>();
        b.count_1 = pair[0].cast<int32_t>();
        b.count_2 = pair[1].cast<int32_t>();
        const auto rows = lists[i].cast<py::tuple>();
        for (int list : {1, 2}) {
            if (rows[list - 1].is_none()) continue;
            py::array a = py::array::ensure(rows[list - 1]);
            require_int32(a, "RegionSet state");
            (list == 1 ? b.list_1 : b.list_2) = describe_rows(a);
            s->arrays_[2 * k + (list - 1)] = std::move(a);
        }
        s->counted_[k] = counted[i].cast<bool>() ? 1 : 0;
    }
    const auto seen = state[4].cast<std::vector<int32_t>>(), seq = state[5].cast<std::vector<int32_t>>();
    if (seen.size() != s->seen_.size() || seq.size() != s->seq_.size())
        throw py::value_error("RegionSet: not a pickled region set");
    s->seen_ = seen;
    s->seq_ = seq;
    s->lists_exist_ = state[7].cast<bool>();
    s->filled_ = state[8].cast<bool>();
    s->count_ran_ = state[9].cast<bool>();
    return s;
}

std::string region_lists::describe() const {
    const bool counted = std::any_of(counted_.begin(), counted_.end(), [](uint8_t c) { return c; });
    const char *stage = counted        ? "counted, lists to size"
                        : filled_      ? "filled"
                        : lists_exist_ ? "lists sized, to fill"
                                       : "to count";
    std::string text = "<kestrom.RegionSet: " + std::to_string(regions_.size()) + " region" +
                       (regions_.size() == 1 ? "" : "s") + ", basis_total " +
                       std::to_string(set_.basis_total) + ", " + stage +
                       "\n  region   count_1   count_2  list_1 rows  list_2 rows";
    auto cell = [](const std::string &v, std::size_t width) {
        return std::string(v.size() < width ? width - v.size() : 0, ' ') + v;
    };
    std::size_t shown = 0;
    for (int32_t r : regions_) {
        if (++shown > 20) {
            text += "\n  ... " + std::to_string(regions_.size() - 20) + " more";
            break;
        }
        const region_basis &b = records_[slot(r)];
        const py::object &l1 = arrays_[2 * slot(r)], &l2 = arrays_[2 * slot(r) + 1];
        text += "\n  " + cell(std::to_string(r), 6) + cell(std::to_string(b.count_1), 10) +
                cell(std::to_string(b.count_2), 10) +
                cell(l1 ? std::to_string(b.list_1.dim[0].extent) : "-", 13) +
                cell(l2 ? std::to_string(b.list_2.dim[0].extent) : "-", 13);
    }
    return text + ">";
}

}  // namespace kestrom::python
