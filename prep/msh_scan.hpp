// A look at an MSH 4 file's elements before Gmsh reads it. Gmsh's reader
// takes an element's node tag as an unsigned number: a tag of -3 in a text
// file, or a binary one past 2^63, becomes a huge tag that it looks up out
// of range and hands back as whatever it found there, a different number on
// each run. Such a file is refused here with the tag the file holds.
#pragma once

#include <cstddef>
#include <string>

namespace kestrom::prep {

// Throws model_error, naming the element and the tag, when an element of
// the MSH 4 text or binary file's $Elements section names a node tag below
// 1 or past 2^63 - 1. Returns without a word for any other file, and for a
// section it cannot follow (Gmsh's reader then gives its own reason), so it
// never refuses a file that Gmsh reads well. The file is mapped, not read
// into memory.
void refuse_bad_element_nodes(const std::string &path);

// The same over the file's bytes, with name for the messages.
void refuse_bad_element_nodes(const char *data, std::size_t size, const std::string &name);

}  // namespace kestrom::prep
