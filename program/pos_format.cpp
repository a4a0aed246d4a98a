#include "pos_format.hpp"

#include <cstdio>
#include <cstring>

namespace kestrom::program::pos {

namespace {

void append_number(std::string &text, double x) {
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%.16g", x);
    text.append(buffer, static_cast<std::size_t>(n));
}

// Gmsh's style code of a centred screen string in the default font.
constexpr int centred_string_style = 65551;

}  // namespace

std::string plain_word(const std::string &s) {
    std::string word = s;
    for (char &c : word)
        if (c == ' ' || c == '"' || c == '\\' || c == '\t' || c == '\n' || c == '\r') c = '_';
    return word;
}

void append_line_view(std::string &text, const std::string &name, const std::vector<line_element> &lines) {
    if (lines.empty()) return;
    text += "View \"" + plain_word(name) + "\" {\n";
    for (const line_element &l : lines) {
        text += "SL(";
        for (int axis = 0; axis < 3; ++axis) {
            append_number(text, l.a[axis]);
            text += ',';
        }
        for (int axis = 0; axis < 3; ++axis) {
            append_number(text, l.b[axis]);
            text += axis < 2 ? ',' : ')';
        }
        text += '{';
        append_number(text, l.value);
        text += ',';
        append_number(text, l.value);
        text += "};\n";
    }
    text += "};\n";
}

void append_label_view(std::string &text, const std::string &name, const std::vector<screen_label> &labels) {
    text += "View \"" + plain_word(name) + "\" {\n";
    for (const screen_label &l : labels) {
        text += "T2(";
        append_number(text, l.x);
        text += ',';
        append_number(text, l.y);
        text += ',' + std::to_string(centred_string_style) + "){\"" + plain_word(l.text) + "\"};\n";
    }
    text += "};\n";
}

std::string merge_line(const std::string &relative_name) { return "Merge \"" + relative_name + "\";\n"; }

std::string binary_triangles_head(const std::string &name, int64_t triangles) {
    const std::string word = plain_word(name);
    // The name, one time step, then the counts of the 24 element lists
    // (points, lines, triangles, quadrangles, tetrahedra, hexahedra, prisms,
    // pyramids; each scalar, vector, tensor) and of the 2D and 3D strings
    // and their characters.
    std::string head = "$PostFormat /* Gmsh 1.3, binary */\n1.3 1 8\n$EndPostFormat\n$View /* " + word +
                       " */\n" + word + " 1";
    for (int list = 0; list < 24; ++list)
        head += list == 6 ? " " + std::to_string(triangles) : std::string(" 0");
    head += " 0 0 0 0\n";
    // The number 1, by which the reader knows the byte order; then the one
    // time step's value.
    const int32_t one = 1;
    const double time = 0;
    head.append(reinterpret_cast<const char *>(&one), sizeof one);
    head.append(reinterpret_cast<const char *>(&time), sizeof time);
    return head;
}

const char binary_tail[] = "\n$EndView\n";

}  // namespace kestrom::program::pos
