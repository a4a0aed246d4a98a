// kestrom.hpp - header-only C++ companion of kestrom.h.
//
// Describes a caller's existing arrays as the library's array records
// without copying them, owns region lists for callers that want it, and runs
// the whole counting-then-filling protocol over a list of edges. Needs C++11
// or later.
#ifndef KESTROM_HPP
#define KESTROM_HPP

#include "kestrom.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrom {

// How a rank-2 block of memory is laid out: column-major means the first
// index varies fastest.
enum class order { column_major, row_major };

// A rank-1 array of `extent` elements, indices from `lower`, the first at
// `first`, neighbours `stride_bytes` apart (sizeof(T) when contiguous).
template <class T>
bounded_array_1 describe(T *first, int64_t lower, int64_t extent,
                         int64_t stride_bytes = static_cast<int64_t>(sizeof(T))) {
    return {const_cast<void *>(static_cast<const void *>(first)), {{lower, extent, stride_bytes}}};
}

// A rank-2 array over a dense block: indices (lower_1.., lower_2..), extents
// extent_1 by extent_2. `leading` is the allocated length of the fastest
// dimension (its extent when 0), for blocks with padding.
template <class T>
bounded_array_2 describe(T *first, int64_t lower_1, int64_t extent_1, int64_t lower_2, int64_t extent_2,
                         order layout, int64_t leading = 0) {
    const int64_t size = static_cast<int64_t>(sizeof(T));
    void *base = const_cast<void *>(static_cast<const void *>(first));
    if (layout == order::column_major) {
        const int64_t ld = leading ? leading : extent_1;
        return {base, {{lower_1, extent_1, size}, {lower_2, extent_2, ld * size}}};
    }
    const int64_t ld = leading ? leading : extent_2;
    return {base, {{lower_1, extent_1, ld * size}, {lower_2, extent_2, size}}};
}

// Triangle records that are a member of the caller's own records:
// describe_triangles(records, 1, count, &my_triangle::physics) where physics
// is a mesh_triangle member, whatever the record carries around it.
template <class Record>
bounded_array_1 describe_triangles(Record *first, int64_t lower, int64_t extent,
                                   mesh_triangle Record::*fields) {
    return describe(&(first->*fields), lower, extent, static_cast<int64_t>(sizeof(Record)));
}

// The same for records whose six fields are plain int32_t members in the
// order of mesh_triangle, starting at the member named.
template <class Record>
bounded_array_1 describe_triangles(Record *first, int64_t lower, int64_t extent,
                                   int32_t Record::*surface_tag) {
    return describe(&(first->*surface_tag), lower, extent, static_cast<int64_t>(sizeof(Record)));
}

// Element of a rank-1 or rank-2 array, through its lower bounds and strides.
template <class T>
T &element(const bounded_array_1 &a, int64_t i) {
    return *reinterpret_cast<T *>(static_cast<char *>(a.base) + (i - a.dim[0].lower_bound) * a.dim[0].stride);
}
template <class T>
T &element(const bounded_array_2 &a, int64_t i1, int64_t i2) {
    return *reinterpret_cast<T *>(static_cast<char *>(a.base) +
                                  (i1 - a.dim[0].lower_bound) * a.dim[0].stride +
                                  (i2 - a.dim[1].lower_bound) * a.dim[1].stride);
}

inline int32_t tri_count(const surface_mesh &mesh, int32_t edge) {
    return element<int32_t>(mesh.edges, edge, EDGE_TRI_COUNT);
}

// Sets count_1 and count_2 of every region in the set to 0.
inline void zero_counts(region_set &set) {
    const bounded_array_dim &d = set.regions.dim[0];
    for (int64_t r = d.lower_bound; r < d.lower_bound + d.extent; ++r) {
        region_basis &b = element<region_basis>(set.regions, r);
        b.count_1 = b.count_2 = 0;
    }
}

// Runs the whole protocol over `edges` (any range of int32_t edge numbers):
// counts from zero, lets size_lists(set) give every region's lists rows
// 1..count, resets the counts, sets basis_total to first_number and fills.
// Edges with fewer than two triangles carry no basis function and are passed
// over. The per-edge loops allocate nothing beyond the junction routine's
// own ring table.
template <class EdgeRange, class SizeLists>
void run_protocol(const surface_mesh &mesh, region_set &set, const EdgeRange &edges, SizeLists &&size_lists,
                  int32_t source_id, int32_t *region_seen, int32_t *region_seq, int32_t first_number = 0) {
    zero_counts(set);
    for (const int32_t edge : edges) {
        const int32_t n = tri_count(mesh, edge);
        if (n == 2) KESTROM_2_0(&edge, &mesh, &set);
        else if (n > 2) KESTROM_3_0(&edge, &mesh, &set);
    }
    size_lists(set);
    zero_counts(set);
    set.basis_total = first_number;
    for (const int32_t edge : edges) {
        const int32_t n = tri_count(mesh, edge);
        if (n == 2) KESTROM_2(&edge, &mesh, &set, &source_id, region_seen, region_seq);
        else if (n > 2) KESTROM_3(&edge, &mesh, &set, &source_id, region_seen, region_seq);
    }
}

// Region lists owned on the caller's behalf: regions first..last, each list
// stored as compact basis_row records with rows from 1.
class basis_lists {
public:
    basis_lists(int32_t first_region, int32_t last_region)
        : first_(first_region),
          records_(static_cast<std::size_t>(last_region - first_region + 1)),
          rows_(2 * records_.size()),
          seen_(static_cast<std::size_t>(last_region < 0 ? 0 : last_region) + 1, 0),
          seq_(seen_.size(), 0) {
        set_.caller_data = nullptr;
        set_.regions = describe(records_.data(), first_region, static_cast<int64_t>(records_.size()));
        set_.basis_total = 0;
        for (region_basis &b : records_) {
            b.count_1 = b.count_2 = 0;
            b.list_1 = b.list_2 = describe<int32_t>(nullptr, 1, 0, 0, BASIS_ROW_COLUMNS, order::row_major);
        }
    }
    basis_lists(const basis_lists &) = delete;
    basis_lists &operator=(const basis_lists &) = delete;

    region_set &set() { return set_; }
    // Indexed by region number from 0, as the filling routines expect.
    int32_t *region_seen() { return seen_.data(); }
    int32_t *region_seq() { return seq_.data(); }

    // Gives every list rows 1..its current count; what a caller does
    // between the two passes.
    void size_to_counts() {
        for (std::size_t i = 0; i < records_.size(); ++i) {
            region_basis &b = records_[i];
            size(rows_[2 * i], b.list_1, b.count_1);
            size(rows_[2 * i + 1], b.list_2, b.count_2);
        }
    }

    // Counts, sizes, resets and fills over `edges`.
    template <class EdgeRange>
    void build(const surface_mesh &mesh, const EdgeRange &edges, int32_t source_id = 0,
               int32_t first_number = 0) {
        run_protocol(
            mesh, set_, edges, [this](region_set &) { size_to_counts(); }, source_id, seen_.data(),
            seq_.data(), first_number);
    }

    int32_t count(int32_t region, int list) const {
        const region_basis &b = record(region);
        return list == 1 ? b.count_1 : b.count_2;
    }
    // Row `row` (from 1) of list 1 or 2 of a region.
    const basis_row &row(int32_t region, int list, int32_t row) const {
        return rows_[2 * index(region) + (list == 1 ? 0 : 1)][static_cast<std::size_t>(row - 1)];
    }

private:
    static void size(std::vector<basis_row> &storage, bounded_array_2 &list, int32_t count) {
        storage.assign(static_cast<std::size_t>(count), basis_row{});
        list = describe(reinterpret_cast<int32_t *>(storage.data()), 1, count, 0, BASIS_ROW_COLUMNS,
                        order::row_major);
    }
    std::size_t index(int32_t region) const { return static_cast<std::size_t>(region - first_); }
    const region_basis &record(int32_t region) const { return records_[index(region)]; }

    int32_t first_;
    std::vector<region_basis> records_;
    std::vector<std::vector<basis_row>> rows_;
    std::vector<int32_t> seen_, seq_;
    region_set set_;
};

}  // namespace kestrom

#endif  // KESTROM_HPP
