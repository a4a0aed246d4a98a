#include "model_pipe.hpp"

#include "fresh_pages.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <stdexcept>
#include <sys/uio.h>
#include <unistd.h>

namespace kestrom::prep {

namespace {

// Record bodies are built in memory, then written in one call per large
// array: the pipe then moves big blocks, not many small ones.
class packer {
public:
    template <typename T>
    void put(const T &v) {
        const char *p = reinterpret_cast<const char *>(&v);
        bytes_.insert(bytes_.end(), p, p + sizeof(T));
    }
    void put(const std::string &s) {
        put(static_cast<uint64_t>(s.size()));
        bytes_.insert(bytes_.end(), s.begin(), s.end());
    }
    template <typename T>
    void put(const std::vector<T> &v) {
        put(static_cast<uint64_t>(v.size()));
        const char *p = reinterpret_cast<const char *>(v.data());
        bytes_.insert(bytes_.end(), p, p + v.size() * sizeof(T));
    }
    const std::vector<char> &bytes() const { return bytes_; }

private:
    std::vector<char> bytes_;
};

}  // namespace

void pipe_writer::raw(const void *data, std::size_t bytes) {
    const char *p = static_cast<const char *>(data);
    while (bytes > 0) {
        const ssize_t n = ::write(fd_, p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("the reading process lost its pipe");
        p += n;
        bytes -= static_cast<std::size_t>(n);
    }
}

void pipe_writer::array(const void *data, std::size_t bytes) {
    const char *p = static_cast<const char *>(data);
    while (splicing_ && bytes > 0) {
        iovec piece{const_cast<char *>(p), bytes};
        const ssize_t n = ::vmsplice(fd_, &piece, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EBADF || errno == EINVAL || errno == ENOSYS || errno == EPERM)) {
            splicing_ = false;  // not a pipe, or a kernel without the call: written instead
            break;
        }
        if (n <= 0) throw std::runtime_error("the reading process lost its pipe");
        p += n;
        bytes -= static_cast<std::size_t>(n);
    }
    raw(p, bytes);
}

void pipe_writer::stage(child_stage s) {
    const char record[2] = {static_cast<char>(pipe_record::stage), static_cast<char>(s)};
    raw(record, 2);
}

void pipe_writer::two_numbers(pipe_record kind, int64_t first, int64_t second) {
    char record[1 + 2 * sizeof(int64_t)];
    record[0] = static_cast<char>(kind);
    std::memcpy(record + 1, &first, sizeof first);
    std::memcpy(record + 1 + sizeof first, &second, sizeof second);
    raw(record, sizeof record);
}

void pipe_writer::progress(int64_t done, int64_t total) { two_numbers(pipe_record::progress, done, total); }

void pipe_writer::message(pipe_record kind, const prep::message &words) {
    packer p;
    p.put(static_cast<char>(kind));
    p.put(static_cast<uint64_t>(words.parts().size()));
    for (const prep::message::part &part : words.parts()) {
        // 0 for words, else 1 + the option's key.
        p.put(static_cast<uint8_t>(part.names_option ? 1 + static_cast<int>(part.key) : 0));
        p.put(part.words);
    }
    raw(p.bytes().data(), p.bytes().size());
}

static_assert(sizeof(std::size_t) == sizeof(int64_t), "node tags cross the pipe as 64-bit integers");

void pipe_writer::nodes(std::vector<std::size_t> tags, std::vector<double> xyz) {
    const std::vector<std::size_t> &kept_tags = kept_tags_.emplace_back(std::move(tags));
    const std::vector<double> &kept_xyz = kept_coordinates_.emplace_back(std::move(xyz));
    packer head;
    head.put(static_cast<char>(pipe_record::nodes));
    head.put(static_cast<uint64_t>(kept_tags.size()));
    raw(head.bytes().data(), head.bytes().size());
    array(kept_tags.data(), kept_tags.size() * sizeof(std::size_t));
    array(kept_xyz.data(), 3 * kept_tags.size() * sizeof(double));
}

void pipe_writer::triangles(int32_t surface, std::vector<std::size_t> node_tags) {
    const std::vector<std::size_t> &kept = kept_tags_.emplace_back(std::move(node_tags));
    packer head;
    head.put(static_cast<char>(pipe_record::triangles));
    head.put(surface);
    head.put(static_cast<uint64_t>(kept.size() / 3));
    raw(head.bytes().data(), head.bytes().size());
    array(kept.data(), kept.size() / 3 * 3 * sizeof(std::size_t));
}

void pipe_writer::triangle_tags(int32_t surface, const std::vector<std::size_t> &element_tags) {
    packer head;
    head.put(static_cast<char>(pipe_record::triangle_tags));
    head.put(surface);
    head.put(static_cast<uint64_t>(element_tags.size()));
    raw(head.bytes().data(), head.bytes().size());
    raw(element_tags.data(), element_tags.size() * sizeof(std::size_t));
}

void pipe_writer::totals(int64_t nodes, int64_t triangles) {
    two_numbers(pipe_record::totals, nodes, triangles);
}

void pipe_writer::saving(bool save_all) {
    const char record[2] = {static_cast<char>(pipe_record::saving), static_cast<char>(save_all)};
    raw(record, 2);
}

void pipe_writer::grouped_nodes(bool any_group, const std::vector<std::size_t> &tags) {
    packer p;
    p.put(static_cast<char>(pipe_record::grouped_nodes));
    p.put(static_cast<char>(any_group));
    p.put(tags);
    raw(p.bytes().data(), p.bytes().size());
}

void pipe_writer::surface_count(int64_t surfaces, bool in_parts) {
    packer p;
    p.put(static_cast<char>(pipe_record::surface_count));
    p.put(surfaces);
    p.put(static_cast<char>(in_parts));
    raw(p.bytes().data(), p.bytes().size());
}

void pipe_writer::surface_mesh(int32_t surface, std::vector<double> xyz, std::vector<std::size_t> node_tags) {
    const std::vector<double> &kept_xyz = kept_coordinates_.emplace_back(std::move(xyz));
    const std::vector<std::size_t> &kept_tags = kept_tags_.emplace_back(std::move(node_tags));
    packer head;
    head.put(static_cast<char>(pipe_record::surface_mesh));
    head.put(surface);
    head.put(static_cast<uint64_t>(kept_xyz.size() / 3));
    head.put(static_cast<uint64_t>(kept_tags.size() / 3));
    raw(head.bytes().data(), head.bytes().size());
    array(kept_xyz.data(), kept_xyz.size() / 3 * 3 * sizeof(double));
    array(kept_tags.data(), kept_tags.size() / 3 * 3 * sizeof(std::size_t));
}

void pipe_writer::entities(const model &m) {
    packer rest;
    rest.put(static_cast<char>(m.volumes_stored));
    rest.put(static_cast<uint64_t>(m.physical_groups.size()));
    for (const physical_group &g : m.physical_groups) {
        rest.put(g.dim);
        rest.put(g.tag);
        rest.put(g.name);
    }
    rest.put(static_cast<uint64_t>(m.volumes.size()));
    for (const volume_entity &v : m.volumes) {
        rest.put(v.tag);
        rest.put(v.physical_tags);
        rest.put(v.surfaces);
    }
    rest.put(static_cast<uint64_t>(m.surfaces.size()));
    for (const surface_entity &s : m.surfaces) {
        rest.put(s.tag);
        rest.put(s.physical_tags);
    }
    rest.put(static_cast<uint64_t>(m.curves.size()));
    for (const curve_entity &c : m.curves) {
        rest.put(c.tag);
        rest.put(c.surfaces);
        rest.put(c.nodes);
        rest.put(c.end_nodes);
    }
    packer head;
    head.put(static_cast<char>(pipe_record::entities));
    head.put(static_cast<uint64_t>(rest.bytes().size()));
    raw(head.bytes().data(), head.bytes().size());
    raw(rest.bytes().data(), rest.bytes().size());
}

bool pipe_reader::raw(void *data, std::size_t bytes) {
    char *p = static_cast<char *>(data);
    std::size_t got = 0;
    while (got < bytes) {
        if (before_read_) before_read_();
        const ssize_t n = ::read(fd_, p + got, bytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (got == 0) return false;
            throw pipe_cut{};
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

void pipe_reader::need(void *data, std::size_t bytes) {
    if (bytes > 0 && !raw(data, bytes)) throw pipe_cut{};
}

bool pipe_reader::next(pipe_record &kind) {
    char c;
    if (!raw(&c, 1)) return false;
    kind = static_cast<pipe_record>(c);
    return true;
}

child_stage pipe_reader::stage() {
    char c;
    need(&c, 1);
    return static_cast<child_stage>(c);
}

std::pair<int64_t, int64_t> pipe_reader::progress() {
    int64_t done, total;
    need(&done, sizeof done);
    need(&total, sizeof total);
    return {done, total};
}

prep::message pipe_reader::message() {
    uint64_t parts;
    need(&parts, sizeof parts);
    prep::message words;
    for (uint64_t i = 0; i < parts; ++i) {
        uint8_t kind;
        need(&kind, sizeof kind);
        uint64_t n;
        need(&n, sizeof n);
        std::string s(n, '\0');
        need(s.data(), n);
        if (kind == 0) words += s;
        else if (kind <= std::size(all_options)) words += prep::message::named(all_options[kind - 1], s);
        else throw pipe_cut{};
    }
    return words;
}

namespace {

// Reads the fields of the model's small part, in the order they were put.
class unpacker {
public:
    explicit unpacker(const std::vector<char> &bytes) : bytes_(bytes) {}
    template <typename T>
    T get() {
        T v;
        copy(&v, sizeof(T));
        return v;
    }
    std::string text() {
        std::string s(get<uint64_t>(), '\0');
        copy(s.data(), s.size());
        return s;
    }
    template <typename T>
    std::vector<T> list() {
        std::vector<T> v(get<uint64_t>());
        copy(v.data(), v.size() * sizeof(T));
        return v;
    }

private:
    void copy(void *to, std::size_t n) {
        if (n > bytes_.size() - at_) throw pipe_cut{};
        std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n), static_cast<char *>(to));
        at_ += n;
    }
    const std::vector<char> &bytes_;
    std::size_t at_ = 0;
};

}  // namespace

void pipe_reader::nodes(model &m) {
    uint64_t count;
    need(&count, sizeof count);
    m.node_tags.resize(count);
    m.node_coordinates.resize(3 * count);
    need(m.node_tags.data(), count * sizeof(int64_t));
    need(m.node_coordinates.data(), 3 * count * sizeof(double));
}

bool pipe_reader::triangles(model &m, int64_t most) {
    int32_t surface;
    uint64_t count;
    need(&surface, sizeof surface);
    need(&count, sizeof count);
    const std::size_t first = m.triangle_nodes.size();
    if (count > static_cast<uint64_t>(std::max<int64_t>(most, 0)) - std::min<uint64_t>(first, most))
        return false;
    m.triangle_nodes.resize(first + count);
    m.triangle_surface.resize(first + count, surface);
    need(m.triangle_nodes.data() + first, count * sizeof(m.triangle_nodes[0]));
    return true;
}

void pipe_reader::triangle_tags(const model &m, std::vector<int64_t> &tags) {
    int32_t surface;
    uint64_t count;
    need(&surface, sizeof surface);
    need(&count, sizeof count);
    const std::size_t first = tags.size();
    if (first + count != m.triangle_nodes.size() || (count > 0 && m.triangle_surface.back() != surface))
        throw pipe_cut{};
    tags.resize(first + count);
    need(tags.data() + first, count * sizeof(tags[0]));
}

void pipe_reader::totals(model &m, int64_t most) {
    int64_t nodes, triangles;
    need(&nodes, sizeof nodes);
    need(&triangles, sizeof triangles);
    const int64_t room = std::clamp<int64_t>(triangles, 0, std::max<int64_t>(most, 0));
    const int64_t node_room = std::clamp<int64_t>(nodes, 0, room > INT64_MAX / 3 ? INT64_MAX : 3 * room);
    m.node_tags.reserve(static_cast<std::size_t>(node_room));
    m.node_coordinates.reserve(3 * static_cast<std::size_t>(node_room));
    m.triangle_nodes.reserve(static_cast<std::size_t>(room));
    m.triangle_surface.reserve(static_cast<std::size_t>(room));
    map_pages({room_of(m.node_tags), room_of(m.node_coordinates), room_of(m.triangle_nodes),
               room_of(m.triangle_surface)});
}

bool pipe_reader::saving() {
    char c;
    need(&c, 1);
    return c != 0;
}

bool pipe_reader::grouped_nodes(std::vector<int64_t> &tags) {
    char any_group;
    uint64_t n;
    need(&any_group, 1);
    need(&n, sizeof n);
    tags.resize(n);
    need(tags.data(), n * sizeof(int64_t));
    return any_group != 0;
}

std::pair<int64_t, bool> pipe_reader::surface_count() {
    int64_t n;
    char in_parts;
    need(&n, sizeof n);
    need(&in_parts, 1);
    return {n, in_parts != 0};
}

bool pipe_reader::surface_mesh(int32_t &surface, surface_piece &piece, int64_t taken, int64_t most) {
    uint64_t nodes, count;
    need(&surface, sizeof surface);
    need(&nodes, sizeof nodes);
    need(&count, sizeof count);
    if (count > static_cast<uint64_t>(std::max<int64_t>(most, 0)) - std::min<uint64_t>(taken, most)) return false;
    piece.node_coordinates.resize(3 * nodes);
    piece.triangle_nodes.resize(count);
    need(piece.node_coordinates.data(), 3 * nodes * sizeof(double));
    need(piece.triangle_nodes.data(), count * sizeof(piece.triangle_nodes[0]));
    return true;
}

void pipe_reader::entities(model &m) {
    uint64_t length;
    need(&length, sizeof length);
    std::vector<char> bytes(length);
    need(bytes.data(), length);
    unpacker u(bytes);
    m.volumes_stored = u.get<char>() != 0;
    m.physical_groups.resize(u.get<uint64_t>());
    for (physical_group &g : m.physical_groups) {
        g.dim = u.get<int32_t>();
        g.tag = u.get<int32_t>();
        g.name = u.text();
    }
    m.volumes.resize(u.get<uint64_t>());
    for (volume_entity &v : m.volumes) {
        v.tag = u.get<int32_t>();
        v.physical_tags = u.list<int32_t>();
        v.surfaces = u.list<int32_t>();
    }
    m.surfaces.resize(u.get<uint64_t>());
    for (surface_entity &s : m.surfaces) {
        s.tag = u.get<int32_t>();
        s.physical_tags = u.list<int32_t>();
    }
    m.curves.resize(u.get<uint64_t>());
    for (curve_entity &c : m.curves) {
        c.tag = u.get<int32_t>();
        c.surfaces = u.list<int32_t>();
        c.nodes = u.list<int64_t>();
        c.end_nodes = u.list<int64_t>();
    }
}

std::vector<std::string> reader_request::arguments() const {
    char size[32];
    std::snprintf(size, sizeof size, "%.17g", mesh_size);
    return {std::to_string(pipe_fd),         std::to_string(parent),
            mesh ? "mesh" : "model",         cad_format.empty() ? "-" : cad_format,
            std::to_string(msh_major),       size,
            trust_geo ? "trust" : "confine", std::to_string(part),
            std::to_string(parts),           std::to_string(least_triangles_in_parts),
            output_kept ? "kept" : "shown",  std::to_string(partition),
            path};
}

reader_request reader_request::from_arguments(const std::vector<std::string> &args) {
    if (args.size() != 13) throw std::invalid_argument("expected 13 arguments");
    reader_request r;
    r.pipe_fd = std::stoi(args[0]);
    r.parent = std::stol(args[1]);
    if (args[2] != "mesh" && args[2] != "model") throw std::invalid_argument("unknown input kind " + args[2]);
    r.mesh = args[2] == "mesh";
    r.cad_format = args[3] == "-" ? "" : args[3];
    r.msh_major = std::stoi(args[4]);
    r.mesh_size = std::stod(args[5]);
    if (args[6] != "trust" && args[6] != "confine") throw std::invalid_argument("unknown trust " + args[6]);
    r.trust_geo = args[6] == "trust";
    r.part = std::stoi(args[7]);
    r.parts = std::stoi(args[8]);
    if (r.parts < 0 || r.part < 0 || (r.parts > 0 && r.part >= r.parts))
        throw std::invalid_argument("part " + args[7] + " of " + args[8]);
    r.least_triangles_in_parts = std::stoll(args[9]);
    if (args[10] != "kept" && args[10] != "shown") throw std::invalid_argument("unknown output " + args[10]);
    r.output_kept = args[10] == "kept";
    r.partition = std::stoi(args[11]);
    if (r.partition < 0) throw std::invalid_argument("partition " + args[11]);
    r.path = args[12];
    return r;
}

}  // namespace kestrom::prep
