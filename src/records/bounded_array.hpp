// Element lookup in the caller's arrays, through lower bounds and strides
// alone. Indices are used unchanged (no shift), widened to 64 bits first.
//
// In a build with KESTROM_CHECKED every lookup is first compared with the
// array's extents; a violation names the routine, the edge, the array and the
// index on standard error and aborts. In the normal build extents are never
// read and the call site record folds away.
#pragma once

#include "kestrom.h"

#include <cstdint>

namespace kestrom::detail {

// Where a lookup happens, for the checked build's message.
struct call_site {
    const char *routine;
    int32_t edge;
};

#ifdef KESTROM_CHECKED
[[noreturn]] void report_bad_index(const call_site &site, const char *array, int64_t index,
                                   const bounded_array_dim &dim);
[[noreturn]] void report_bad_region(const call_site &site, const char *array, int64_t region);
[[noreturn]] void report_failed_ring_table(const call_site &site, int64_t tri_count);

inline void check_index(const call_site &site, const char *array, const bounded_array_dim &dim,
                        int64_t index) {
    if (index < dim.lower_bound || index - dim.lower_bound >= dim.extent)
        report_bad_index(site, array, index, dim);
}
#  define KESTROM_CHECK_INDEX(site, array, dim, index) \
    ::kestrom::detail::check_index((site), (array), (dim), (index))
#  define KESTROM_CHECK_REGION_NUMBER(site, array, region)                               \
    do {                                                                                 \
      if ((region) < 0) ::kestrom::detail::report_bad_region((site), (array), (region)); \
    } while (0)
#else
#  define KESTROM_CHECK_INDEX(site, array, dim, index) ((void)(site))
#  define KESTROM_CHECK_REGION_NUMBER(site, array, region) ((void)(site))
#endif

inline char *address_1(const bounded_array_1 &a, int64_t i) {
    return static_cast<char *>(a.base) + (i - a.dim[0].lower_bound) * a.dim[0].stride;
}

inline char *address_2(const bounded_array_2 &a, int64_t i1, int64_t i2) {
    return static_cast<char *>(a.base) + (i1 - a.dim[0].lower_bound) * a.dim[0].stride +
           (i2 - a.dim[1].lower_bound) * a.dim[1].stride;
}

// The int32_t cells of one row of a rank-2 array, each at a byte offset from
// the base: the row's offset, computed once, plus the column times the
// column step. With Compact the step is sizeof(int32_t), known at compile
// time, so every cell lies at a fixed offset (rows of contiguous cells, as
// compact basis rows and a C row-major table have them); otherwise the step
// is the array's column stride, whatever it is.
template <bool Compact>
class int32_row {
public:
    int32_row(const bounded_array_2 &a, int64_t i1)
        : base_(static_cast<char *>(a.base)),
          step_(Compact ? static_cast<int64_t>(sizeof(int32_t)) : a.dim[1].stride),
          offset_((i1 - a.dim[0].lower_bound) * a.dim[0].stride - a.dim[1].lower_bound * step_) {}

    int32_t &operator[](int64_t column) const {
        return *reinterpret_cast<int32_t *>(base_ + (offset_ + column * step_));
    }

private:
    char *base_;
    int64_t step_;
    int64_t offset_;
};

// Two neighbouring int32_t cells, the first at the lower address, read or
// stored as one 8-byte word. With GCC and Clang it is a vector of int32_t,
// which the compiler takes to alias int32_t alone, as the cells themselves:
// a store of it leaves the arrays' bounds and strides in registers, where a
// copy of bytes would make them be read again.
#if defined(__GNUC__)
typedef int32_t cell_pair __attribute__((vector_size(8), aligned(4)));
inline cell_pair load_cell_pair(const int32_t *cell) { return *reinterpret_cast<const cell_pair *>(cell); }
inline void store_cell_pair(int32_t *cell, cell_pair value) { *reinterpret_cast<cell_pair *>(cell) = value; }
#else
struct cell_pair {
    int32_t first, second;
};
inline cell_pair load_cell_pair(const int32_t *cell) { return {cell[0], cell[1]}; }
inline void store_cell_pair(int32_t *cell, cell_pair value) {
    cell[0] = value.first;
    cell[1] = value.second;
}
#endif

// Whether the columns of an array's rows are contiguous int32_t cells.
inline bool has_compact_rows(const bounded_array_2 &a) {
    return a.dim[1].stride == static_cast<int64_t>(sizeof(int32_t));
}

// One edge's row of the edge table, its address worked out once for the
// cells that a routine reads of it.
class edge_row {
public:
    edge_row(const call_site &site, const surface_mesh &mesh, int64_t edge)
        : site_(site), columns_(mesh.edges.dim[1]), cells_(mesh.edges, edge) {
        KESTROM_CHECK_INDEX(site, "edges (edge row)", mesh.edges.dim[0], edge);
    }

    int32_t operator()(int64_t column) const {
        KESTROM_CHECK_INDEX(site_, "edges (column)", columns_, column);
        return cells_[column];
    }

    // Whether the row's cells are contiguous, so that pair() may be used.
    bool has_compact_columns() const { return columns_.stride == static_cast<int64_t>(sizeof(int32_t)); }

    // Cells column and column + 1 in one read, of a row with compact columns.
    cell_pair pair(int64_t column) const {
        KESTROM_CHECK_INDEX(site_, "edges (column)", columns_, column);
        KESTROM_CHECK_INDEX(site_, "edges (column)", columns_, column + 1);
        return load_cell_pair(&cells_[column]);
    }

private:
    [[maybe_unused]] const call_site &site_;
    const bounded_array_dim &columns_;
    int32_row<false> cells_;
};

// Cell (edge, column) of the edge table.
inline int32_t edge_cell(const call_site &site, const surface_mesh &mesh, int64_t edge, int64_t column) {
    KESTROM_CHECK_INDEX(site, "edges (edge row)", mesh.edges.dim[0], edge);
    KESTROM_CHECK_INDEX(site, "edges (column)", mesh.edges.dim[1], column);
    return *reinterpret_cast<const int32_t *>(address_2(mesh.edges, edge, column));
}

// The cells of one edge row, read column after column from a first column
// on: one step of the column stride per cell, for the loops that copy a
// junction's triangles.
class edge_row_reader {
public:
    edge_row_reader(const call_site &site, const surface_mesh &mesh, int64_t edge, int64_t first_column)
        : site_(site),
          mesh_(mesh),
          column_(first_column),
          cell_(address_2(mesh.edges, edge, first_column)),
          step_(mesh.edges.dim[1].stride) {
        KESTROM_CHECK_INDEX(site, "edges (edge row)", mesh.edges.dim[0], edge);
    }

    int32_t next() {
        KESTROM_CHECK_INDEX(site_, "edges (column)", mesh_.edges.dim[1], column_);
        const int32_t value = *reinterpret_cast<const int32_t *>(cell_);
        cell_ += step_;
        ++column_;
        return value;
    }

    // Steps over a cell that the caller has no use for; the checked build
    // still holds its column to the row's extent.
    void skip() {
        KESTROM_CHECK_INDEX(site_, "edges (column)", mesh_.edges.dim[1], column_);
        cell_ += step_;
        ++column_;
    }

private:
    [[maybe_unused]] const call_site &site_;
    [[maybe_unused]] const surface_mesh &mesh_;
    int64_t column_;
    const char *cell_;
    int64_t step_;
};

inline const mesh_triangle &triangle(const call_site &site, const surface_mesh &mesh, int64_t t) {
    KESTROM_CHECK_INDEX(site, "triangles", mesh.triangles.dim[0], t);
    return *reinterpret_cast<const mesh_triangle *>(address_1(mesh.triangles, t));
}

inline region_basis &region_record(const call_site &site, const region_set &set, int64_t region) {
    KESTROM_CHECK_INDEX(site, "regions", set.regions.dim[0], region);
    return *reinterpret_cast<region_basis *>(address_1(set.regions, region));
}

inline int32_t &list_cell(const bounded_array_2 &list, int64_t row, int64_t column) {
    return *reinterpret_cast<int32_t *>(address_2(list, row, column));
}

}  // namespace kestrom::detail
