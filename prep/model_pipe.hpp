// The messages by which the child process that runs Gmsh hands its results
// to the parent: tagged records on a pipe. The large arrays go as soon as
// Gmsh gives them, their pages handed to the pipe as they are (vmsplice),
// so that they are copied once, by the parent's read into its own memory,
// and the parent copies one surface's triangles while the child asks for
// the next. What the parent checks is that private copy, never memory the
// child can still change.
#pragma once

#include "kestrom/prep.hpp"

#include <cstddef>
#include <cstdint>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kestrom::prep {

// What a record on the pipe carries.
enum class pipe_record : char {
    stage = 'S',      // a number: what the child does now (child_stage)
    failure = 'F',    // a message: the model cannot be read or meshed
    note = 'N',       // a message for the user
    nodes = 'P',      // every node: tags, then x, y, z of each
    triangles = 'T',  // the triangles of one surface, three node tags each
    // Of a part file of a partitioned mesh, after each triangles record:
    // the surface again and its triangles' element tags, in the same order.
    triangle_tags = 'K',
    // Two numbers before the nodes: the model's nodes and triangles, so
    // that the parent sizes its arrays once, and has their pages mapped
    // while the child asks Gmsh for them.
    totals = 'R',
    entities = 'E',   // physical groups, volumes, surfaces, curves: the end
    progress = 'G',   // two numbers: surfaces taken up by the mesher, of all
    saving = 'A',     // a flag: a .msh saved of the model keeps every surface (Mesh.SaveAll)
    // A model meshed in parts: the first part's count of the model's
    // surfaces, each part's surfaces with their own nodes, and the word of
    // a part that cannot mesh to the mesh of one thread.
    surface_count = 'C',  // a number, and a flag: whether the other parts are to be started
    surface_mesh = 'M',   // a surface, its own nodes' x, y, z, its triangles
    whole_only = 'W',     // a message: why the model is to be meshed whole
    // A flag, whether any entity is in a physical group, and the tags of
    // the curves' nodes that the elements of physical points and curves
    // use: Gmsh numbers the nodes of grouped elements first.
    grouped_nodes = 'H',
};

// One surface of a model meshed in parts: the x, y, z of its own nodes (not
// those of its curves), and its triangles' node tags, those up to the
// curves' count the curves' nodes, and curves + 1 + k the k-th own node.
struct surface_piece {
    std::vector<double> node_coordinates;
    std::vector<std::array<int64_t, 3>> triangle_nodes;
};

// The child's stages, so that a signal can be told apart by what it hit.
enum class child_stage : char { reading = 'r', meshing = 'm', collecting = 'c' };

// Writes records to a file descriptor; throws std::runtime_error when the
// other end is gone. Node tags come as Gmsh gives them, std::size_t, which
// has the bytes of int64_t on the platforms this builds for. The arrays are
// taken over, not copied: on a pipe their pages go to it by reference, and
// the writer keeps them unchanged until it is destroyed, which in the
// reader is never before the process ends.
class pipe_writer {
public:
    explicit pipe_writer(int fd) : fd_(fd) {}
    pipe_writer(const pipe_writer &) = delete;
    pipe_writer &operator=(const pipe_writer &) = delete;
    void stage(child_stage s);
    // Words whose options are keys, as the parent's reader gives them back.
    void message(pipe_record kind, const prep::message &words);
    // One write of a few bytes, which the pipe keeps whole even beside a
    // record of another thread.
    void progress(int64_t done, int64_t total);
    void nodes(std::vector<std::size_t> tags, std::vector<double> xyz);
    void triangles(int32_t surface, std::vector<std::size_t> node_tags);
    void triangle_tags(int32_t surface, const std::vector<std::size_t> &element_tags);
    void totals(int64_t nodes, int64_t triangles);
    void saving(bool save_all);
    void grouped_nodes(bool any_group, const std::vector<std::size_t> &tags);
    void surface_count(int64_t surfaces, bool in_parts);
    void surface_mesh(int32_t surface, std::vector<double> xyz, std::vector<std::size_t> node_tags);
    // Everything of m but its nodes and triangles, which went before.
    void entities(const model &m);

private:
    // A record of its kind and two numbers, in one write.
    void two_numbers(pipe_record kind, int64_t first, int64_t second);
    void raw(const void *data, std::size_t bytes);
    // The bytes of an array that stays unchanged until this writer is
    // destroyed: handed to the pipe by reference, or written where the
    // descriptor is not a pipe.
    void array(const void *data, std::size_t bytes);
    int fd_;
    bool splicing_ = true;  // until the descriptor turns out not to be a pipe
    std::vector<std::vector<std::size_t>> kept_tags_;
    std::vector<std::vector<double>> kept_coordinates_;
};

// Reads records; next() returns false at the end of the stream. A stream
// that ends inside a record throws pipe_cut (the child died). before_read,
// when given, runs before every read of the file descriptor: it may wait
// for data, and throw to give up.
class pipe_reader {
public:
    explicit pipe_reader(int fd, std::function<void()> before_read = {})
        : fd_(fd), before_read_(std::move(before_read)) {}
    bool next(pipe_record &kind);
    child_stage stage();
    prep::message message();
    std::pair<int64_t, int64_t> progress();
    // The bodies of nodes, triangles and entities records, into m.
    void nodes(model &m);
    // False, with the record left unread, when its triangles would bring
    // m's beyond most.
    bool triangles(model &m, int64_t most);
    // The element tags of the triangles record just read into m, onto
    // tags; throws pipe_cut when they do not match it.
    void triangle_tags(const model &m, std::vector<int64_t> &tags);
    // Reserves room in m for the nodes and triangles the record announces,
    // at most most triangles (a count beyond the limit is refused by the
    // triangles records) and three nodes a triangle, and maps its pages on
    // several threads: a fresh page costs more than the copy into it.
    void totals(model &m, int64_t most);
    void entities(model &m);
    bool saving();
    bool grouped_nodes(std::vector<int64_t> &tags);
    // The surfaces, and whether the other parts are to be started.
    std::pair<int64_t, bool> surface_count();
    // The surface and its piece; false, with the piece's body unread, when
    // its triangles and taken's would be beyond most.
    bool surface_mesh(int32_t &surface, surface_piece &piece, int64_t taken, int64_t most);

private:
    bool raw(void *data, std::size_t bytes);
    void need(void *data, std::size_t bytes);
    int fd_;
    std::function<void()> before_read_;
};

// A stream cut off inside a record.
struct pipe_cut {};

// What the parent asks of the reader, the helper program that runs Gmsh: it
// goes as the helper's arguments, and the records come back on the file
// descriptor pipe_fd.
struct reader_request {
    std::string path;
    bool mesh = true;          // a .msh read as it is; false for a model meshed first
    std::string cad_format;    // the OpenCASCADE reader's format name, "" for .msh and .geo
    int msh_major = 0;         // a mesh file's MSH version, 0 when unknown
    double mesh_size = 0;      // as options::mesh_size
    bool trust_geo = false;    // as options::trust_geo
    int part = 0;              // of a model meshed in parts, this reader's, from 0
    int parts = 0;             // the parts, or 0 for a model meshed (or a mesh read) whole
    // The fewest triangles, reckoned from the curves' mesh, for which the
    // parts are worth their start: below, the first part meshes every
    // surface and no other part is started.
    int64_t least_triangles_in_parts = 0;
    bool output_kept = false;  // Gmsh's output goes to the caller, not shown: it keeps the errors too
    // Of a part file of a mesh that Gmsh split in a file per part, the part
    // it must hold, from 1: read with its triangles on their parent
    // surfaces. 0 for a mesh read whole, whose partitions are refused.
    int partition = 0;
    long parent = 0;           // the parent's process id: the reader ends when it is gone
    int pipe_fd = 3;

    std::vector<std::string> arguments() const;
    // The request from the helper's arguments (after the program's name);
    // throws std::invalid_argument for any other list.
    static reader_request from_arguments(const std::vector<std::string> &args);
};

}  // namespace kestrom::prep
