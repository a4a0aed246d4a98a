// npy_file.hpp - reads a .npy file back, as numpy would load it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrom::program_tests {

// An array read from a .npy file: its dtype as numpy writes it ("<i4",
// "<i8", "<f8"), its shape, and its elements in C order.
struct npy_array {
    std::string descr;
    bool fortran_order = false;
    std::vector<int64_t> shape;
    std::vector<unsigned char> data;

    int64_t rows() const { return shape.empty() ? 0 : shape[0]; }
    int64_t columns() const { return shape.size() < 2 ? 1 : shape[1]; }
    // Element (row, column), which must be of type T (int32_t, int64_t, double).
    template <class T>
    T at(int64_t row, int64_t column) const;
};

// Reads the file at path; throws std::runtime_error when it is not a .npy
// file of format version 1, 2 or 3 whose data length matches its shape.
npy_array read_npy(const std::string &path);

}  // namespace kestrom::program_tests
