#include "region_lists.hpp"

#include "mesh_view.hpp"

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

region_lists::region_lists(const std::vector<int32_t> &regions, int32_t start)
    : regions_(regions) {
    for (int32_t r : regions_)
        if (r < 0 || r > max_region_number)
            throw py::value_error("regions: region " + std::to_string(r) + " is outside 0.." +
                                  std::to_string(max_region_number));
    std::sort(regions_.begin(), regions_.end());
    regions_.erase(std::unique(regions_.begin(), regions_.end()), regions_.end());
    const int32_t last = regions_.empty() ? -1 : regions_.back();
    first_ = regions_.empty() ? 0 : regions_.front();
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

void region_lists::allocate() {
    block_ = py::object();
    for (int32_t r : regions_) {
        region_basis &b = records_[slot(r)];
        for (int list : {1, 2}) {
            const int32_t count = list == 1 ? b.count_1 : b.count_2;
            py::array rows = py::array_t<int32_t>({static_cast<py::ssize_t>(count),
                                                   static_cast<py::ssize_t>(BASIS_ROW_COLUMNS)});
            (list == 1 ? b.list_1 : b.list_2) = describe_rows(rows);
            arrays_[2 * slot(r) + (list - 1)] = std::move(rows);
        }
        b.count_1 = b.count_2 = 0;
        seen_[static_cast<std::size_t>(r)] = 0;
    }
    lists_exist_ = true;
}

void region_lists::allocate_block() {
    const int64_t rows = core::block_rows(records_.data(), static_cast<int64_t>(records_.size()));
    py::array_t<int32_t> block({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(core::BLOCK_COLUMNS)});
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
            arrays_[2 * slot(r) + (list - 1)] = py::array(
                py::dtype::of<int32_t>(),
                std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows_of.dim[0].extent),
                                         static_cast<py::ssize_t>(BASIS_ROW_COLUMNS)},
                strides, rows_of.base, block);
        }
        b.count_1 = b.count_2 = 0;
        seen_[static_cast<std::size_t>(r)] = 0;
    }
    block_ = std::move(block);
    lists_exist_ = true;
}

void region_lists::attach(int32_t region, int list, py::array rows) {
    region_basis &b = record(region);
    const std::string name = "region " + std::to_string(region) + " " + list_name(list);
    require_int32(rows, name.c_str());
    if (rows.ndim() != 2 || rows.shape(1) != BASIS_ROW_COLUMNS)
        throw py::value_error(name + ": expected shape (rows, 11)");
    if (!rows.writeable()) throw py::value_error(name + ": the array is read-only");
    (list == 1 ? b.list_1 : b.list_2) = describe_rows(rows);
    arrays_[2 * slot(region) + (list - 1)] = std::move(rows);
    block_ = py::object();
    lists_exist_ = true;
}

void region_lists::reset_counts(const std::vector<int32_t> &regions) {
    for (int32_t r : regions) record(r);  // every number is checked before anything changes
    for (region_basis &b : records_) b.count_1 = b.count_2 = 0;
    for (int32_t r : regions) seen_[static_cast<std::size_t>(r)] = 0;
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

}  // namespace kestrom::python
