// The messages by which the child process that runs Gmsh hands its results
// to the parent: a few tagged records on a pipe, the large arrays written
// in one piece each.
#pragma once

#include "kestrom/prep.hpp"

#include <string>

namespace kestrom::prep {

// What a record on the pipe carries.
enum class pipe_record : char {
    stage = 'S',   // a number: what the child does now (child_stage)
    failure = 'F', // a message: the model cannot be read or meshed
    note = 'N',    // a message for the user
    result = 'R',  // the model
};

// The child's stages, so that a signal can be told apart by what it hit.
enum class child_stage : char { reading = 'r', meshing = 'm', collecting = 'c' };

// Writes records to a file descriptor; throws std::runtime_error when the
// other end is gone.
class pipe_writer {
public:
    explicit pipe_writer(int fd) : fd_(fd) {}
    void stage(child_stage s);
    void message(pipe_record kind, const std::string &text);
    void result(const model &m);

private:
    void raw(const void *data, std::size_t bytes);
    int fd_;
};

// Reads records; next() returns false at the end of the stream. A stream
// that ends inside a record is reported as one that ended (the child died).
class pipe_reader {
public:
    explicit pipe_reader(int fd) : fd_(fd) {}
    bool next(pipe_record &kind);
    child_stage stage();
    std::string message();
    model result();

private:
    bool raw(void *data, std::size_t bytes);
    void need(void *data, std::size_t bytes);
    int fd_;
};

// A stream cut off inside a record.
struct pipe_cut {};

}  // namespace kestrom::prep
