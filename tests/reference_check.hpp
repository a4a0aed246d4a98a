// The library's lists compared with the plain reference, row by row, over
// the whole counting-then-filling protocol.
#pragma once

#include "caller_records.hpp"
#include "reference_decision.hpp"

namespace kestrom_test {

// What the reference gives for the protocol that run_protocol_and_check
// runs on `c` over `edges`. Call it before that, while region_seq still
// holds its values on entry.
kestrom_reference::records reference_protocol(caller_records &c, const std::vector<int32_t> &edges,
                                              int32_t first_number, int32_t source_id);

// Passes when the counts, every row of every list, basis_total, region_seen
// and region_seq of `c` are those of `expected`.
testing::AssertionResult matches_reference(caller_records &c, const kestrom_reference::records &expected);

// The triangles and edge rows of `c` that `edges` name, one per line, for
// the message of a failed comparison.
std::string mesh_text(caller_records &c, const std::vector<int32_t> &edges);

// The lines that the warnings of `r` print, in order.
std::string printed_warnings(const kestrom_reference::records &r);

}  // namespace kestrom_test
