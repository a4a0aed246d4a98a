#include "msh_scan.hpp"

#include "kestrom/prep.hpp"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrom::prep {

namespace {

// Nodes of the element types of the MSH format that a mesh of surfaces and
// volumes holds (first and second order); 0 for any other.
int nodes_of_type(int type) {
    switch (type) {
        case 1:
            return 2;  // line
        case 2:
            return 3;  // triangle
        case 3:
            return 4;  // quadrangle
        case 4:
            return 4;  // tetrahedron
        case 5:
            return 8;  // hexahedron
        case 6:
            return 6;  // prism
        case 7:
            return 5;  // pyramid
        case 8:
            return 3;  // second-order line
        case 9:
            return 6;  // second-order triangle
        case 10:
            return 9;  // second-order quadrangle
        case 11:
            return 10;  // second-order tetrahedron
        case 15:
            return 1;  // point
        case 16:
            return 8;  // eight-node quadrangle
        default:
            return 0;
    }
}

[[noreturn]] void refuse(const std::string &name, const std::string &element, const std::string &tag) {
    throw model_error(name + ": element " + element + " names node " + tag +
                      ", and node tags are whole numbers from 1");
}

// Where text starts a line after from, or end.
const char *find_line(const char *from, const char *end, const char *text) {
    const std::size_t n = std::strlen(text);
    for (const char *p = from; end - p >= static_cast<std::ptrdiff_t>(n);) {
        const void *hit = ::memmem(p, static_cast<std::size_t>(end - p), text, n);
        if (!hit) return end;
        const char *at = static_cast<const char *>(hit);
        if (at == from || at[-1] == '\n') return at;
        p = at + 1;
    }
    return end;
}

bool digits_only(const char *p, const char *end) {
    if (p == end) return false;
    for (; p < end; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

bool separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A text section: every node tag is a run of digits; a '-' that starts a
// number is the sign of a tag below 1, as the section's header lines (entity
// dimension, tag, type, count) and element tags are never negative in a
// file Gmsh writes. A line that is not numbers is left to Gmsh's reader.
void scan_text(const char *const start, const char *end, const std::string &name) {
    const char *line = start, *scanned = start;
    for (const char *p = start, *minus;
         (minus = static_cast<const char *>(std::memchr(p, '-', static_cast<std::size_t>(end - p))));
         p = minus + 1) {
        if (minus > start && !separator(minus[-1])) continue;
        const char *tag_end = minus + 1;
        while (tag_end < end && !separator(*tag_end)) ++tag_end;
        // The line it is on (found from where the last look stopped, so the
        // walk stays linear): its first number is the element's tag.
        if (const void *nl = ::memrchr(scanned, '\n', static_cast<std::size_t>(minus - scanned)))
            line = static_cast<const char *>(nl) + 1;
        scanned = minus;
        const char *first_end = line;
        while (first_end < end && !separator(*first_end)) ++first_end;
        if (line == minus || !digits_only(minus + 1, tag_end) || !digits_only(line, first_end)) continue;
        refuse(name, std::string(line, first_end), std::string(minus, tag_end));
    }
}

template <class T>
bool take(const char *&p, const char *end, T &v) {
    if (end - p < static_cast<std::ptrdiff_t>(sizeof(T))) return false;
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    return true;
}

// A binary section: blocks of elements, each its tag and node tags as
// 64-bit unsigned numbers.
void scan_binary(const char *p, const char *end, const std::string &name) {
    uint64_t blocks = 0, count = 0, low = 0, high = 0;
    if (!take(p, end, blocks) || !take(p, end, count) || !take(p, end, low) || !take(p, end, high)) return;
    for (uint64_t b = 0; b < blocks; ++b) {
        int32_t dim = 0, entity = 0, type = 0;
        uint64_t elements = 0;
        if (!take(p, end, dim) || !take(p, end, entity) || !take(p, end, type) || !take(p, end, elements))
            return;
        const int nodes = nodes_of_type(type);
        if (nodes == 0) return;
        const uint64_t words = static_cast<uint64_t>(nodes) + 1;
        if (elements > static_cast<uint64_t>(end - p) / 8 / words) return;
        for (uint64_t e = 0; e < elements; ++e) {
            uint64_t row[17];
            std::memcpy(row, p, 8 * words);
            p += 8 * words;
            for (uint64_t k = 1; k < words; ++k)
                if (row[k] == 0 || row[k] > uint64_t{INT64_MAX})
                    refuse(name, std::to_string(row[0]), std::to_string(static_cast<int64_t>(row[k])));
        }
    }
}

}  // namespace

void refuse_bad_element_nodes(const char *data, std::size_t size, const std::string &name) {
    const char *end = data + size;
    const char *format = find_line(data, end, "$MeshFormat");
    if (format == end) return;
    const char *version = format + std::strlen("$MeshFormat");
    while (version < end && (*version == '\r' || *version == '\n' || *version == ' ')) ++version;
    // "4.1 0 8" for text, "4.1 1 8" and a 4-byte one for binary.
    if (end - version < 5 || version[0] != '4' || version[1] != '.') return;
    const char *space =
        static_cast<const char *>(std::memchr(version, ' ', static_cast<std::size_t>(end - version)));
    if (!space || end - space < 2) return;
    const bool binary = space[1] == '1';
    if (!binary && space[1] != '0') return;
    // Version 4.0 wrote binary elements in 32-bit numbers; it is left to Gmsh.
    if (binary && !(version[2] == '1' && space == version + 3)) return;
    const char *section = find_line(space, end, "$Elements");
    if (section == end) return;
    const char *body =
        static_cast<const char *>(std::memchr(section, '\n', static_cast<std::size_t>(end - section)));
    if (!body) return;
    ++body;
    if (binary) {
        scan_binary(body, end, name);
        return;
    }
    const char *close = find_line(body, end, "$EndElements");
    scan_text(body, close, name);
}

void refuse_bad_element_nodes(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;  // the reader names the fault
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        ::close(fd);
        return;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // Populated at once: the scan reads the whole file, and one walk of the
    // kernel over its pages costs less than a fault every few of them.
    void *map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return;
    try {
        refuse_bad_element_nodes(static_cast<const char *>(map), size, path);
    } catch (...) {
        ::munmap(map, size);
        throw;
    }
    ::munmap(map, size);
}

}  // namespace kestrom::prep
