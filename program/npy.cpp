#include "npy.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace kestrom::program {

std::size_t npy_element_size(npy_type type) {
    return type == npy_type::int8 ? 1 : type == npy_type::int32 ? 4 : 8;
}

std::string npy_header(npy_type type, const std::vector<int64_t> &shape) {
    const char *descr = type == npy_type::int8    ? "|i1"
                        : type == npy_type::int32 ? "<i4"
                        : type == npy_type::int64 ? "<i8"
                                                  : "<f8";
    std::string dims;
    for (int64_t d : shape) dims += std::to_string(d) + ", ";
    if (shape.size() > 1) dims.erase(dims.size() - 2);  // (n,) keeps its comma, (n, m) does not
    else if (!dims.empty()) dims.erase(dims.size() - 1);
    std::string dict =
        "{'descr': '" + std::string(descr) + "', 'fortran_order': False, 'shape': (" + dims + "), }";
    const std::size_t preamble = 10;  // magic, version, header length
    std::size_t total = preamble + dict.size() + 1;
    total = (total + 63) / 64 * 64;
    dict.append(total - preamble - dict.size() - 1, ' ');
    dict += '\n';
    const auto length = static_cast<uint16_t>(dict.size());
    std::string header("\x93NUMPY\x01\x00", 8);
    header += static_cast<char>(length & 0xff);
    header += static_cast<char>(length >> 8);
    return header + dict;
}

namespace {

void write_all(int fd, const char *p, std::size_t n, const std::string &path) {
    while (n > 0) {
        // At most 1 GiB per call: write() may stop short of larger amounts.
        const ssize_t w = ::write(fd, p, n < (1u << 30) ? n : (1u << 30));
        if (w < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

}  // namespace

void write_file(const std::string &path, const void *data, std::size_t bytes, const std::string &prefix) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    try {
        write_all(fd, prefix.data(), prefix.size(), path);
        write_all(fd, static_cast<const char *>(data), bytes, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

void write_npy(const std::string &path, npy_type type, const std::vector<int64_t> &shape, const void *data) {
    std::size_t count = 1;
    for (int64_t d : shape) count *= static_cast<std::size_t>(d);
    write_file(path, data, count * npy_element_size(type), npy_header(type, shape));
}

npy_stream::npy_stream(const std::string &path, npy_type type, const std::vector<int64_t> &shape)
    : path_(path) {
    left_ = npy_element_size(type);
    for (int64_t d : shape) left_ *= static_cast<std::size_t>(d);
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    const std::string header = npy_header(type, shape);
    try {
        write_all(fd_, header.data(), header.size(), path_);
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

npy_stream::~npy_stream() {
    if (fd_ >= 0) ::close(fd_);
}

void npy_stream::write(const void *data, std::size_t bytes) {
    if (bytes > left_) throw std::logic_error("more data than the shape of " + path_ + " holds");
    write_all(fd_, static_cast<const char *>(data), bytes, path_);
    left_ -= bytes;
}

void npy_stream::finish() {
    if (left_ != 0) throw std::logic_error("less data than the shape of " + path_ + " holds");
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
}

npy_mapping::npy_mapping(const std::string &path, npy_type type, const std::vector<int64_t> &shape)
    : path_(path) {
    const std::string header = npy_header(type, shape);
    std::size_t bytes = npy_element_size(type);
    for (int64_t d : shape) bytes *= static_cast<std::size_t>(d);
    map_bytes_ = header.size() + bytes;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    // Blocks reserved now: a store into the mapping that found the disk
    // full would kill the process instead of failing a call.
    if (const int err = ::posix_fallocate(fd_, 0, static_cast<off_t>(map_bytes_)); err != 0) {
        ::close(fd_);
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(err));
    }
    void *map = ::mmap(nullptr, map_bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) {
        ::close(fd_);
        throw std::runtime_error("cannot map " + path + ": " + std::strerror(errno));
    }
    map_ = static_cast<char *>(map);
    std::memcpy(map_, header.data(), header.size());
    data_ = map_ + header.size();
}

npy_mapping::~npy_mapping() {
    if (map_ != nullptr) ::munmap(map_, map_bytes_);
    if (fd_ >= 0) ::close(fd_);
}

void npy_mapping::finish() {
    if (map_ == nullptr) return;
    const int unmapped = ::munmap(map_, map_bytes_);
    map_ = nullptr;
    const int closed = ::close(fd_);
    fd_ = -1;
    if (unmapped != 0 || closed != 0)
        throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
}

}  // namespace kestrom::program
