#include "split_file.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestrom::mpi {

namespace {

// The text that follows 'key': in the header's dict literal, up to the next
// comma (a tuple whole), or "" when the header has no such key.
std::string header_value(const std::string &header, const std::string &key) {
    const std::string quoted = "'" + key + "':";
    const std::size_t at = header.find(quoted);
    if (at == std::string::npos) return "";
    const std::size_t begin = header.find_first_not_of(' ', at + quoted.size());
    if (begin == std::string::npos) return "";
    const std::size_t end = header[begin] == '(' ? header.find(')', begin) : header.find(',', begin);
    if (end == std::string::npos) return "";
    return header.substr(begin, end - begin + (header[begin] == '(' ? 1 : 0));
}

}  // namespace

std::vector<int32_t> read_split_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    const std::string not_npy = path + " is not a .npy file";
    // Magic, version, then the header's length: 2 bytes in version 1, 4
    // in versions 2 and 3.
    if (bytes.size() < 10 || bytes.compare(0, 6, "\x93NUMPY") != 0) throw std::runtime_error(not_npy);
    const auto major = static_cast<unsigned char>(bytes[6]);
    if (major < 1 || major > 3) throw std::runtime_error(not_npy);
    const std::size_t length_bytes = major == 1 ? 2 : 4, first = 8 + length_bytes;
    if (bytes.size() < first) throw std::runtime_error(not_npy);
    std::size_t length = 0;
    for (std::size_t i = 0; i < length_bytes; ++i)
        length |= std::size_t{static_cast<unsigned char>(bytes[8 + i])} << (8 * i);
    if (bytes.size() < first + length) throw std::runtime_error(not_npy);
    const std::string header = bytes.substr(first, length);

    const std::string descr = header_value(header, "descr"), shape = header_value(header, "shape");
    if (descr.empty() || shape.empty()) throw std::runtime_error(not_npy);
    if (descr != "'<i4'")
        throw std::runtime_error(path + " holds elements of type " + descr +
                                 ", not int32 ('<i4'): save the ranks as numpy.int32");
    // (n,) alone: one rank per triangle.
    const std::size_t comma = shape.find(',');
    const std::string count_text = shape.substr(1, comma == std::string::npos ? 0 : comma - 1);
    if (comma == std::string::npos || shape.find_first_not_of(" )", comma + 1) != std::string::npos ||
        count_text.empty() || count_text.size() > 18 ||
        count_text.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error(path + " holds an array of shape " + shape +
                                 ", not one dimension of one rank per triangle");
    const std::size_t count = std::stoull(count_text), data = first + length;
    if ((bytes.size() - data) / 4 < count || bytes.size() - data != 4 * count)
        throw std::runtime_error(path + " holds " + std::to_string(bytes.size() - data) +
                                 " bytes of ranks where its header gives " + std::to_string(count) +
                                 " int32");
    // '<i4' is this machine's own order: the bytes are the values.
    std::vector<int32_t> ranks(count);
    if (count > 0) std::memcpy(ranks.data(), bytes.data() + data, 4 * count);
    return ranks;
}

}  // namespace kestrom::mpi
