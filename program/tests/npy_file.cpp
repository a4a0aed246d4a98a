#include "npy_file.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestrom::program_tests {

namespace {

// The value that follows 'key': in the header's Python dict literal.
std::string header_value(const std::string &header, const std::string &key) {
    const std::string quoted = "'" + key + "':";
    const auto at = header.find(quoted);
    if (at == std::string::npos) throw std::runtime_error("npy header lacks " + key);
    auto begin = header.find_first_not_of(' ', at + quoted.size());
    auto end = header[begin] == '(' ? header.find(')', begin) + 1 : header.find(',', begin);
    return header.substr(begin, end - begin);
}

std::vector<int64_t> parse_shape(const std::string &text) {
    std::vector<int64_t> shape;
    for (size_t i = 1; i < text.size();) {
        const size_t next = text.find_first_of(",)", i);
        const std::string item = text.substr(i, next - i);
        if (item.find_first_not_of(' ') != std::string::npos) shape.push_back(std::stoll(item));
        i = next + 1;
    }
    return shape;
}

size_t item_size(const std::string &descr) {
    if (descr == "<i4") return 4;
    if (descr == "<i8" || descr == "<f8") return 8;
    throw std::runtime_error("npy dtype not read here: " + descr);
}

template <class T>
const char *descr_of();
template <>
const char *descr_of<int32_t>() {
    return "<i4";
}
template <>
const char *descr_of<int64_t>() {
    return "<i8";
}
template <>
const char *descr_of<double>() {
    return "<f8";
}

}  // namespace

template <class T>
T npy_array::at(int64_t row, int64_t column) const {
    if (descr != descr_of<T>()) throw std::runtime_error("npy element read as the wrong type");
    T value;
    std::memcpy(&value, data.data() + (row * columns() + column) * sizeof(T), sizeof(T));
    return value;
}
template int32_t npy_array::at<int32_t>(int64_t, int64_t) const;
template int64_t npy_array::at<int64_t>(int64_t, int64_t) const;
template double npy_array::at<double>(int64_t, int64_t) const;

npy_array read_npy(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() < 10 || std::memcmp(bytes.data(), "\x93NUMPY", 6) != 0)
        throw std::runtime_error(path + " is not a .npy file");
    const int version = bytes[6];
    size_t header_length, header_start;
    if (version == 1) {
        header_length = bytes[8] | bytes[9] << 8;
        header_start = 10;
    } else if (version == 2 || version == 3) {
        header_length = bytes[8] | bytes[9] << 8 | bytes[10] << 16 | size_t(bytes[11]) << 24;
        header_start = 12;
    } else {
        throw std::runtime_error(path + ": npy format version not known");
    }
    if ((header_start + header_length) % 16 != 0)
        throw std::runtime_error(path + ": npy data not aligned to 16 bytes");
    const std::string header(bytes.begin() + header_start, bytes.begin() + header_start + header_length);
    npy_array array;
    array.descr = header_value(header, "descr");
    array.descr = array.descr.substr(1, array.descr.size() - 2);
    array.fortran_order = header_value(header, "fortran_order") == "True";
    array.shape = parse_shape(header_value(header, "shape"));
    size_t elements = 1;
    for (int64_t extent : array.shape) elements *= size_t(extent);
    const size_t data_start = header_start + header_length;
    if (bytes.size() - data_start != elements * item_size(array.descr))
        throw std::runtime_error(path + ": npy data length does not match its shape");
    array.data.assign(bytes.begin() + data_start, bytes.end());
    return array;
}

}  // namespace kestrom::program_tests
