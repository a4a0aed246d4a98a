// The region set behind kestrom.RegionSet: the library's region records for a
// chosen set of region numbers, the two per-region arrays of the filling
// pass, and each region's two lists, allocated here or the caller's own.
#pragma once

#include "kestrom.h"
#include "passes/basis_block.hpp"
#include "passes/passes.hpp"

#include <pybind11/numpy.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace kestrom::python {

namespace py = pybind11;

// Region numbers run from 0 to the bound the tool takes too.
using kestrom::core::max_region_number;

class region_lists {
public:
    // regions: the set's region numbers, any order, repeats ignored. Throws
    // ValueError for a number outside 0..max_region_number.
    region_lists(const std::vector<int32_t> &regions, int32_t start);
    region_lists(const region_lists &) = delete;
    region_lists &operator=(const region_lists &) = delete;

    const std::vector<int32_t> &regions() const { return regions_; }
    bool contains(int64_t region) const {
        return region >= 0 && region < static_cast<int64_t>(member_.size()) && member_[region];
    }
    // Throws ValueError unless the region is in the set.
    region_basis &record(int64_t region);

    region_set &set() { return set_; }
    int32_t *region_seen() { return seen_.data(); }
    int32_t *region_seq() { return seq_.data(); }
    const std::vector<int32_t> &region_seq_values() const { return seq_; }

    // Every list gets rows 1..its count, as C-order (count, 11) arrays
    // owned here; then counts and region_seen go back to 0.
    void allocate();
    // As allocate(), but every list a window of one block of rows laid out
    // as the kestrom program's basis.npy (region, list, then the row's 11
    // columns; by region, list and row), so that the table of all rows is
    // filled by the pass itself. The lists' rows are compact, 52 bytes apart.
    // The region and list columns are written with the GIL released.
    void allocate_block();
    // The block of allocate_block(), or None when the lists are not (or no
    // longer all) windows of one.
    py::object block() const { return block_ ? block_ : py::none(); }
    // The caller's array as list 1 or 2 of a region, filled in place.
    void attach(int32_t region, int list, py::array rows);
    // Counts to 0, and region_seen to 0 for the given regions.
    void reset_counts(const std::vector<int32_t> &regions);
    bool lists_exist() const { return lists_exist_; }
    // Rows the list can take: its first extent, 0 without a list.
    int64_t capacity(int32_t region, int list) const;
    // The list's array (None without one).
    py::object list(int32_t region, int list);

    // Counts of every record, to restore or compare with.
    std::vector<region_basis> records_copy() const { return records_; }
    // A pass uses the set from one thread at a time; a second user is told.
    class use {
    public:
        explicit use(region_lists &lists);
        ~use() { lists_.busy_ = false; }
        use(const use &) = delete;
        use &operator=(const use &) = delete;
    private:
        region_lists &lists_;
    };

private:
    std::size_t slot(int64_t region) const { return static_cast<std::size_t>(region - first_); }

    std::vector<int32_t> regions_;  // ascending
    int32_t first_ = 0;
    std::vector<uint8_t> member_;   // by region number from 0
    std::vector<region_basis> records_;  // regions first_..last
    std::vector<py::object> arrays_;     // 2 per record: list_1, list_2
    py::object block_;                   // the lists' block, after allocate_block()
    std::vector<int32_t> seen_, seq_;    // by region number from 0
    region_set set_{};
    bool lists_exist_ = false;
    std::atomic<bool> busy_{false};
};

}  // namespace kestrom::python
