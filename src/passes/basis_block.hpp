// Every region's two lists as windows of one block of rows laid out as the
// kestrom program's basis.npy: 13 int32 per row (region, list, then the
// row's 11 columns), ordered by region, then list, then row. The filling
// pass writes straight into the block through each list's bounds and
// strides, so that the table of all rows is never gathered from the lists.
#pragma once

#include "kestrom.h"

#include <cstdint>
#include <vector>

namespace kestrom::core {

// Columns of a row of the block.
enum { BLOCK_REGION = 0, BLOCK_LIST = 1, BLOCK_FIRST_BASIS_COLUMN = 2, BLOCK_COLUMNS = 13 };

// The rows of one list in the block: from first_row, for the region and list.
struct block_segment {
    int64_t first_row;
    int32_t region, list;
};

// Rows the block needs for the counts of records[0 .. count): the sum of
// both counts of every record.
int64_t block_rows(const region_basis *records, int64_t count);

// Points list_1 and list_2 of every record at its rows of block, region
// records[i] being first_region + i, in record order, list 1 before list 2,
// each with rows 1..its count and the row stride of the block; counts are
// left as they are. Returns the segments of the lists that have rows.
std::vector<block_segment> place_lists(region_basis *records, int64_t count, int32_t first_region,
                                       int32_t *block);

// Writes the region and list columns of the block's rows. The first touch
// of the block's pages, where the memory is found and cleared, is most of
// the cost of placing the rows: threads share it.
void label_block(int32_t *block, int64_t rows, const std::vector<block_segment> &segments);

}  // namespace kestrom::core
