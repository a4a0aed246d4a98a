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
#include <memory>
#include <string>
#include <vector>

namespace kestrom::python {

namespace py = pybind11;

// Region numbers run from 0 to the bound the program takes too.
using kestrom::core::max_region_number;

// The most memory a set's records may take. A set spans the region numbers
// from its lowest to its highest: each number of that span costs
// bytes_per_spanned_region, and each number from 0 to the highest
// bytes_per_region_number more, whether or not it is in the set.
constexpr int64_t max_region_set_bytes = int64_t{256} << 20;  // 256 MiB
constexpr int64_t bytes_per_spanned_region = sizeof(region_basis) + 2 * sizeof(py::object);
constexpr int64_t bytes_per_region_number = 1 + 2 * sizeof(int32_t);

class region_lists {
public:
    // regions: the set's region numbers, any order, repeats ignored. Throws
    // ValueError for a number outside 0..max_region_number, for a negative
    // start, and for a set whose records would take more than
    // max_region_set_bytes; argument names the regions' source in messages.
    region_lists(const std::vector<int32_t> &regions, int32_t start, const char *argument = "regions");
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

    // The protocol's order, enforced: each call throws ValueError naming the
    // step that is missing. A counting pass needs counts that no pass has
    // raised since they were last set to 0; it marks every region's counts
    // as counted. The lists are then sized, every region by allocate() or
    // each by attach(), which sets its counts and region_seen back to 0. A
    // filling pass needs no region left with counted counts (beside zero
    // ones); it may follow another filling pass, appending to the lists.
    void before_count() const;
    void after_count();
    void before_fill() const;
    void after_fill() { filled_ = true; }

    // Every list gets rows 1..its count, as C-order (count, 11) arrays
    // owned here; then counts and region_seen go back to 0. Needs a
    // counting pass first.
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
    // The caller's arrays as lists 1 and 2 of a region (none: the list
    // stays as it is), filled in place; then the region's counts and
    // region_seen go back to 0. A list too short for its rows is refused
    // by the filling pass, before it writes anything.
    void attach(int32_t region, py::object list_1, py::object list_2);
    // Counts to 0, and region_seen to 0 for the given regions.
    void reset_counts(const std::vector<int32_t> &regions);

    // Everything the set holds, for pickling, and a set made from it.
    py::tuple state() const;
    static std::unique_ptr<region_lists> from_state(const py::tuple &state);
    // The set's regions, counts and lists, in a few lines.
    std::string describe() const;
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
    std::vector<uint8_t> member_;        // by region number from 0
    std::vector<region_basis> records_;  // regions first_..last
    std::vector<py::object> arrays_;     // 2 per record: list_1, list_2
    py::object block_;                   // the lists' block, after allocate_block()
    std::vector<int32_t> seen_, seq_;    // by region number from 0
    std::vector<uint8_t> counted_;       // per record: counts from a counting pass, unsized
    region_set set_{};
    bool lists_exist_ = false;
    bool filled_ = false;     // a filling pass ran since the counts were last set to 0
    bool count_ran_ = false;  // a counting pass ran since the lists were last sized
    std::atomic<bool> busy_{false};
};

}  // namespace kestrom::python
