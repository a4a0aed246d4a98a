// The .npy format, version 1.0: a header that numpy reads the dtype and shape
// from, then the array's bytes in C order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrom::program {

// The element types the outputs use.
enum class npy_type { int8, int32, int64, float64 };

// The header for an array of that type and shape, padded so that the data
// starts on a 64-byte boundary.
std::string npy_header(npy_type type, const std::vector<int64_t> &shape);

// Writes header and data to path. Throws std::runtime_error naming the file.
void write_npy(const std::string &path, npy_type type, const std::vector<int64_t> &shape, const void *data);

// A .npy file written a piece at a time, for arrays made on the way out
// (converted, or joined from several), so that no copy of the whole array
// is held. Throws std::runtime_error naming the file.
class npy_stream {
public:
    npy_stream(const std::string &path, npy_type type, const std::vector<int64_t> &shape);
    ~npy_stream();
    npy_stream(const npy_stream &) = delete;
    npy_stream &operator=(const npy_stream &) = delete;

    // Appends the next bytes of the array's data.
    void write(const void *data, std::size_t bytes);
    // Closes the file, which must then hold all of the array's data.
    void finish();

private:
    std::string path_;
    int fd_ = -1;
    std::size_t left_ = 0;  // bytes of data still to come
};

// Writes bytes to a new file at path. Throws std::runtime_error naming it.
void write_file(const std::string &path, const void *data, std::size_t bytes, const std::string &prefix = "");

// A .npy file whose data is written in place through memory: its header
// written, its space reserved on disk (so that filling it cannot fail for
// lack of room) and its data mapped. Rows filled here reach the file without
// a copy.
class npy_mapping {
public:
    // Throws std::runtime_error naming the file.
    npy_mapping(const std::string &path, npy_type type, const std::vector<int64_t> &shape);
    ~npy_mapping();
    npy_mapping(const npy_mapping &) = delete;
    npy_mapping &operator=(const npy_mapping &) = delete;

    void *data() const { return data_; }
    // Unmaps the file; its data is then the file's. Throws std::runtime_error.
    void finish();

private:
    std::string path_;
    int fd_ = -1;
    char *map_ = nullptr;
    std::size_t map_bytes_ = 0;
    void *data_ = nullptr;
};

// Bytes of one element of the type.
std::size_t npy_element_size(npy_type type);

}  // namespace kestrom::program
