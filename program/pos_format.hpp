// Gmsh's list-based post-processing views, written without Gmsh: the
// parsed text format for what is small (edge views, the legend's strings,
// view options) and Gmsh's binary format for the triangles, which are many.
// A text file brings in a binary one with a Merge line, so that one file
// opens everything. View names carry no blanks: Gmsh drops them when it
// reads a view back, and the binary format reads a name as one word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrom::program::pos {

// A line element with the same value at both ends.
struct line_element {
    const double *a;  // x, y, z
    const double *b;
    double value;
};

// Appends a view of line elements in the parsed format, numbers as Gmsh
// itself writes them ("%.16g"); nothing when lines is empty.
void append_line_view(std::string &text, const std::string &name, const std::vector<line_element> &lines);

// A string at a place of the window, in pixels from its top left corner,
// centred there.
struct screen_label {
    double x, y;
    std::string text;
};

// Appends a view of screen strings in the parsed format. Blanks, quotes and
// backslashes in a text become '_'.
void append_label_view(std::string &text, const std::string &name, const std::vector<screen_label> &labels);

// The line that merges another view file, named relative to the folder of
// the file that holds the line.
std::string merge_line(const std::string &relative_name);

// A word that Gmsh reads back as one view name or one string: blanks,
// quotes and backslashes become '_'.
std::string plain_word(const std::string &s);

// Gmsh's binary view format (version 1.3, doubles of 8 bytes, this
// machine's byte order, which the file states) for a view of scalar
// triangles with one time step: binary_triangles_head(), then each triangle's
// binary_triangle_doubles numbers in order, then binary_tail.
std::string binary_triangles_head(const std::string &name, int64_t triangles);
extern const char binary_tail[];
constexpr std::size_t binary_triangle_doubles = 12;

// A triangle's numbers in the binary view: the x of its three corners, then
// their y, then their z, then its value at each corner.
inline void encode_triangle(double *out, const double *const corner[3], double value) {
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < 3; ++k) out[3 * axis + k] = corner[k][axis];
    out[9] = out[10] = out[11] = value;
}

}  // namespace kestrom::program::pos
