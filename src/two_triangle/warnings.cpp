// The two warnings of two-triangle edges. Solvers that call this library
// expect the messages in the GBK encoding (code page 936), so the bytes are
// spelled out here rather than left to the encoding of this file.
#include "two_triangle_case.hpp"

#include <cstddef>
#include <cstdio>

namespace kestrom::detail {

namespace {
// " 存在多余金属面" (a superfluous metal face): blank, 14 GBK bytes, newline.
const char superfluous_metal_line[] = " \xB4\xE6\xD4\xDA\xB6\xE0\xD3\xE0\xBD\xF0\xCA\xF4\xC3\xE6\n";
// " 存在冗余交界面" (a redundant interface): blank, 14 GBK bytes, newline.
const char redundant_interface_line[] = " \xB4\xE6\xD4\xDA\xC8\xDF\xD3\xE0\xBD\xBB\xBD\xE7\xC3\xE6\n";

constexpr std::size_t line_length = 1 + 14 + 1;  // blank, 14 bytes, newline
static_assert(sizeof(superfluous_metal_line) == line_length + 1, "");
static_assert(sizeof(redundant_interface_line) == line_length + 1, "");
}  // namespace

void write_warning_line(two_triangle_warning warning) {
    const char *line = nullptr;
    switch (warning) {
        case two_triangle_warning::none:
            return;
        case two_triangle_warning::superfluous_metal:
            line = superfluous_metal_line;
            break;
        case two_triangle_warning::redundant_interface:
            line = redundant_interface_line;
            break;
    }
    // One write of the whole line, then a flush, so the warning neither
    // interleaves with nor trails behind the caller's own output.
    std::fwrite(line, 1, line_length, stdout);
    std::fflush(stdout);
}

}  // namespace kestrom::detail
