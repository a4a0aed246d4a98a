// The messages by which the child process that runs Gmsh hands its results
// to the parent: tagged records on a pipe. The large arrays go as soon as
// Gmsh gives them, straight from Gmsh's own vectors, so that the parent
// copies one surface's triangles while the child asks for the next.
#pragma once

#include "kestrom/prep.hpp"

#include <cstddef>
#include <cstdint>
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
    entities = 'E',   // physical groups, volumes, surfaces, curves: the end
    progress = 'G',   // two numbers: surfaces taken up by the mesher, of all
};

// The child's stages, so that a signal can be told apart by what it hit.
enum class child_stage : char { reading = 'r', meshing = 'm', collecting = 'c' };

// Writes records to a file descriptor; throws std::runtime_error when the
// other end is gone. Node tags come as Gmsh gives them, std::size_t, which
// has the bytes of int64_t on the platforms this builds for.
class pipe_writer {
public:
    explicit pipe_writer(int fd) : fd_(fd) {}
    void stage(child_stage s);
    void message(pipe_record kind, const std::string &text);
    // One write of a few bytes, which the pipe keeps whole even beside a
    // record of another thread.
    void progress(int64_t done, int64_t total);
    void nodes(const std::vector<std::size_t> &tags, const std::vector<double> &xyz);
    void triangles(int32_t surface, const std::vector<std::size_t> &node_tags);
    // Everything of m but its nodes and triangles, which went before.
    void entities(const model &m);

private:
    void raw(const void *data, std::size_t bytes);
    int fd_;
};

// Reads records; next() returns false at the end of the stream. A stream
// that ends inside a record throws pipe_cut (the child died).
class pipe_reader {
public:
    explicit pipe_reader(int fd) : fd_(fd) {}
    bool next(pipe_record &kind);
    child_stage stage();
    std::string message();
    std::pair<int64_t, int64_t> progress();
    // The bodies of nodes, triangles and entities records, into m.
    void nodes(model &m);
    void triangles(model &m);
    void entities(model &m);

private:
    bool raw(void *data, std::size_t bytes);
    void need(void *data, std::size_t bytes);
    int fd_;
};

// A stream cut off inside a record.
struct pipe_cut {};

}  // namespace kestrom::prep
