// STL files read here rather than by Gmsh's reader, which keeps the solids
// and their names but drops a degenerate facet with a warning, reads a
// truncated binary file as an empty ASCII one, and names no line or facet:
// a surface mesh's faults must be refused at their place, before any
// region is worked out from the shells.
#include "stl_file.hpp"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kestrom::prep {

namespace {

std::vector<char> whole_file(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) throw model_error("cannot open " + path + ": " + std::strerror(errno));
    std::vector<char> bytes;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        if (size > 0) bytes.resize(static_cast<std::size_t>(size));
        std::rewind(f);
    }
    const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || got != bytes.size()) throw model_error("cannot read " + path);
    return bytes;
}

// An ASCII file begins with "solid" and holds text only in its first
// bytes; a binary header may begin with "solid" too, but its facet count
// and coordinates follow at byte 80.
bool is_ascii(const std::vector<char> &bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    if (bytes.size() - i < 5 || std::strncmp(bytes.data() + i, "solid", 5) != 0) return false;
    const std::size_t n = std::min<std::size_t>(bytes.size(), 512);
    for (std::size_t k = 0; k < n; ++k) {
        const auto c = static_cast<unsigned char>(bytes[k]);
        if (c < 32 && c != '\n' && c != '\r' && c != '\t') return false;
        if (c > 126) return false;
    }
    return true;
}

void check_corners(const std::string &place, const double (&v)[3][3]) {
    for (const auto &p : v)
        for (double c : p)
            if (!std::isfinite(c))
                throw model_error(place + ": a corner's coordinate is not a finite number");
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            if (v[a][0] == v[b][0] && v[a][1] == v[b][1] && v[a][2] == v[b][2])
                throw model_error(place + ": the facet has two equal corners, so it has no area");
}

void add_facet(surface_groups &g, const double (&v)[3][3], int32_t group) {
    const auto n = static_cast<int64_t>(g.node_coordinates.size() / 3);
    for (const auto &p : v) g.node_coordinates.insert(g.node_coordinates.end(), p, p + 3);
    g.triangles.push_back({n, n + 1, n + 2});
    g.triangle_group.push_back(group);
}

void read_binary(const std::vector<char> &bytes, surface_groups &g) {
    const std::string &path = g.source;
    if (bytes.size() < 84)
        throw model_error(path + " is a binary STL file cut short: it has " + std::to_string(bytes.size()) +
                          " bytes, fewer than the 84 of its header and facet count");
    uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);  // little-endian, as the platforms built for
    const uint64_t want = 84 + 50 * uint64_t{count};
    if (bytes.size() != want) {
        const uint64_t fits = (bytes.size() - 84) / 50;
        throw model_error(path + ": the binary STL header counts " + std::to_string(count) +
                          " facets, which take " + std::to_string(want) + " bytes, but the file has " +
                          std::to_string(bytes.size()) + " (room for " + std::to_string(fits) + " facets" +
                          ((bytes.size() - 84) % 50 ? " and part of one" : "") + "): the file is " +
                          (bytes.size() < want ? "truncated" : "damaged"));
    }
    g.group_names.push_back("");
    g.node_coordinates.reserve(9 * std::size_t{count});
    g.triangles.reserve(count);
    g.triangle_group.reserve(count);
    const char *at = bytes.data() + 84;
    for (uint32_t f = 0; f < count; ++f, at += 50) {
        float raw[9];
        std::memcpy(raw, at + 12, sizeof raw);  // after the normal
        double v[3][3];
        for (int k = 0; k < 9; ++k) v[k / 3][k % 3] = raw[k];
        bool bad = false;
        for (const double c : raw) bad = bad || !std::isfinite(c);
        if (bad || (v[0][0] == v[1][0] && v[0][1] == v[1][1] && v[0][2] == v[1][2]) ||
            (v[1][0] == v[2][0] && v[1][1] == v[2][1] && v[1][2] == v[2][2]) ||
            (v[0][0] == v[2][0] && v[0][1] == v[2][1] && v[0][2] == v[2][2]))
            check_corners(path + ", facet " + std::to_string(f + 1), v);
        add_facet(g, v, 0);
    }
}

// Lines of an ASCII file, cut at the end of each; words split at blanks.
class ascii_lines {
public:
    explicit ascii_lines(const std::vector<char> &bytes)
        : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    // The next line that holds a word; false at the end of the file.
    bool next() {
        while (at_ < end_) {
            ++line_;
            const char *stop =
                static_cast<const char *>(std::memchr(at_, '\n', static_cast<std::size_t>(end_ - at_)));
            if (!stop) stop = end_;
            begin_ = at_;
            stop_ = stop;
            at_ = stop < end_ ? stop + 1 : end_;
            skip_blanks();
            if (begin_ < stop_) return true;
        }
        return false;
    }
    int64_t line() const { return line_; }
    // The next word of the line ("" at its end).
    std::string word() {
        skip_blanks();
        const char *w = begin_;
        while (begin_ < stop_ && !blank(*begin_)) ++begin_;
        return std::string(w, begin_);
    }
    // The rest of the line without its surrounding blanks.
    std::string rest() {
        skip_blanks();
        const char *e = stop_;
        while (e > begin_ && blank(e[-1])) --e;
        return std::string(begin_, e);
    }
    // The next word as a number; false when it is not one.
    bool number(double &value) {
        skip_blanks();
        if (begin_ >= stop_) return false;
        char buffer[64];
        const char *w = begin_;
        while (begin_ < stop_ && !blank(*begin_)) ++begin_;
        const auto n = static_cast<std::size_t>(begin_ - w);
        if (n >= sizeof buffer) return false;
        std::memcpy(buffer, w, n);
        buffer[n] = 0;
        char *used = nullptr;
        value = std::strtod(buffer, &used);
        return used == buffer + n;
    }

private:
    static bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
    void skip_blanks() {
        while (begin_ < stop_ && blank(*begin_)) ++begin_;
    }
    const char *at_, *end_;
    const char *begin_ = nullptr, *stop_ = nullptr;
    int64_t line_ = 0;
};

void read_ascii(const std::vector<char> &bytes, surface_groups &g) {
    ascii_lines in(bytes);
    auto place = [&] { return g.source + ", line " + std::to_string(in.line()); };
    auto expect = [&](const char *want, const char *what) {
        if (!in.next()) throw model_error(g.source + " ends inside " + what + ": the file is truncated");
        const std::string w = in.word();
        if (w != want)
            throw model_error(place() + ": \"" + want + "\" expected in " + what + ", not \"" + w + "\"");
    };
    while (in.next()) {
        std::string w = in.word();
        if (w != "solid") throw model_error(place() + ": \"solid\" expected, not \"" + w + "\"");
        const std::string name = in.rest();
        int32_t group = -1;
        for (std::size_t i = 0; i < g.group_names.size() && !name.empty(); ++i)
            if (g.group_names[i] == name) group = static_cast<int32_t>(i);
        if (group < 0) {
            group = static_cast<int32_t>(g.group_names.size());
            g.group_names.push_back(name);
        }
        const std::string what = name.empty() ? std::string("an unnamed solid") : "solid \"" + name + "\"";
        for (;;) {
            if (!in.next()) throw model_error(g.source + " ends inside " + what + ": the file is truncated");
            w = in.word();
            if (w == "endsolid") break;
            if (w != "facet")
                throw model_error(place() + ": \"facet\" or \"endsolid\" expected in " + what + ", not \"" +
                                  w + "\"");
            const int64_t facet_line = in.line();
            expect("outer", "a facet");
            double v[3][3];
            for (auto &p : v) {
                expect("vertex", "a facet");
                for (double &c : p)
                    if (!in.number(c)) throw model_error(place() + ": a vertex needs three numbers");
            }
            check_corners(g.source + ", facet at line " + std::to_string(facet_line), v);
            expect("endloop", "a facet");
            expect("endfacet", "a facet");
            add_facet(g, v, group);
            g.source_line.push_back(facet_line);
        }
    }
    if (g.group_names.empty()) throw model_error(g.source + " holds no solid");
}

}  // namespace

surface_groups read_stl_bytes(const std::vector<char> &bytes, const std::string &source) {
    surface_groups g;
    g.source = source;
    if (bytes.empty()) throw model_error(source + " is empty");
    if (is_ascii(bytes)) read_ascii(bytes, g);
    else read_binary(bytes, g);
    if (g.triangles.empty()) throw model_error(source + " holds no facets");
    return g;
}

surface_groups read_stl(const std::string &path) { return read_stl_bytes(whole_file(path), path); }

}  // namespace kestrom::prep
