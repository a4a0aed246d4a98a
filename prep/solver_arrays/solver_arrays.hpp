// What a fast solver reads beside the basis lists, made from the edge table
// and the rows alone (no Gmsh): the order in which the passes take the
// edges so that nearby basis functions get nearby global numbers, the place
// and extent of every basis function, and which rows of each region live
// on each triangle. The kestrom program and the Python module both build
// them here.
//
// Rows are read from the block that the programs fill (13 int32 per row:
// region, list, then the row's 11 columns; ordered by region, then list,
// then row), as basis.npy stores them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kestrom::solver {

// Node coordinates found by node tag: tags ascending (as the preparation
// hands them out), xyz three per node. A table when the tags are dense
// enough, a binary search when they are not. The arrays are borrowed.
class node_places {
public:
    node_places(const int64_t *tags, const double *xyz, int64_t count);
    // x, y, z of the node with this tag, or null when no node has it.
    // Inline for the table, which every place and every key looks up.
    const double *find(int64_t tag) const {
        if (table_.empty()) return find_sparse(tag);
        if (tag < 0 || tag >= static_cast<int64_t>(table_.size())) return nullptr;
        const int32_t i = table_[static_cast<std::size_t>(tag)];
        return i < 0 ? nullptr : xyz_ + 3 * static_cast<int64_t>(i);
    }
    // The lowest x, y, z of the nodes, then the highest; zeros for none.
    std::array<double, 6> bounds() const;

private:
    // find() by binary search, for tags too sparse for a table.
    const double *find_sparse(int64_t tag) const;

    const int64_t *tags_;
    const double *xyz_;
    int64_t count_;
    std::vector<int32_t> table_;  // tag -> position, -1 for none; empty when sparse
};

// The Hilbert index of a point of a 2^bits grid in three dimensions
// (bits from 1 to 21): consecutive indices are cells that share a face, and
// every cell has one index below 2^(3 bits).
uint64_t hilbert_index(uint32_t x, uint32_t y, uint32_t z, int bits);

// The edges 1..edge_count in the order of a Hilbert curve through their
// midpoints, on a grid of 2^16 cubic cells along the longest side of the
// nodes' bounding box, each edge once (edges of one cell by number). edges: the edge table, row-major,
// edge_columns cells per row, nodes by tag in columns 1 and 2. Throws std::invalid_argument naming an edge
// whose node is not among nodes.
std::vector<int32_t> hilbert_edge_order(const int32_t *edges, int64_t edge_count, int32_t edge_columns,
                                        const node_places &nodes);

// For every global number g from first_number to last_number, in row
// g - first_number of out (4 doubles a row): the midpoint of its edge and
// its radius, the largest distance from that midpoint to a vertex of any
// triangle of its rows. rows: row_count rows of the block. A number that no
// row holds gets zeros. Throws std::invalid_argument for a row whose global
// number is outside the range or whose node is not among nodes.
void unknown_places(const int32_t *rows, int64_t row_count, int32_t first_number, int32_t last_number,
                    const node_places &nodes, double *out);

// The triangle incidence of the regions given (ascending region numbers),
// as compressed rows over triangles 1..triangle_count. Region i's triangle
// t has the entries offsets[i (T + 1) + t - 1] to offsets[i (T + 1) + t] - 1;
// each entry is a row of that region, its half on the triangle (+1 plus,
// -1 minus) and the row's global number. The row is counted within the
// region's rows, list_1 rows first and then list_2's, from 0. Entries of
// one triangle come in row order, plus half before minus half; regions in
// the order given, one after the other. Rows of other regions are left out.
struct incidence_counts {
    std::vector<int64_t> offsets;  // regions.size() * (triangle_count + 1), ascending
    int64_t entries() const { return offsets.empty() ? 0 : offsets.back(); }
};

// First step: the offsets. Throws std::invalid_argument for a row whose
// triangle is outside 1..triangle_count.
incidence_counts count_incidence(const int32_t *rows, int64_t row_count, const std::vector<int32_t> &regions,
                                 int64_t triangle_count);

// Second step: the entries, into arrays of counts.entries() elements.
void fill_incidence(const int32_t *rows, int64_t row_count, const std::vector<int32_t> &regions,
                    int64_t triangle_count, const incidence_counts &counts, int32_t *row_of, int8_t *half_of,
                    int32_t *number_of);

// The numbering of the same model with the edges taken 1..edge_count, for
// rows numbered first_number..last_number in another edge order: an edge's
// global numbers depend on its classification alone and come one after the
// other, so renumbering keeps each edge's numbers in their order and puts
// the edges in ascending order. to_default[g - first_number] is the default
// number of g; from_default[d - first_number] the number that default
// number d has here. Throws std::invalid_argument for a row whose edge or
// global number is out of range.
void default_numbering(const int32_t *rows, int64_t row_count, int64_t edge_count, int32_t first_number,
                       int32_t last_number, int32_t *to_default, int32_t *from_default);

}  // namespace kestrom::solver
