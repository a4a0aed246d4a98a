#include "report_file.hpp"

#include "interruption.hpp"
#include "output_dir.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kestrom::program {

namespace {

[[noreturn]] void refuse(const std::string &path, const std::string &why) {
    throw std::runtime_error("--report " + path + " " + why + "; nothing is done");
}

fs::path resolved(const std::string &path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? fs::path(path).lexically_normal() : p;
}

void write_all(int fd, const std::string &text, const std::string &path) {
    const char *p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("cannot write the report " + path + ": " + std::strerror(errno));
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

report_file::report_file(const std::string &path, const std::string &input, const std::string &output_dir)
    : path_(path) {
    const fs::path report = resolved(path);
    std::error_code ec;
    if (report == resolved(input) || fs::equivalent(path, input, ec))
        refuse(path, "is the input, which the run reads; name a file of its own");
    fs::path out = resolved(output_dir);
    if (out.filename().empty()) out = out.parent_path();
    if (path_within(report, out))
        refuse(path, "lies in the output folder " + output_dir +
                         ", which the run replaces; name a file outside it");
    // The temporary folder beside the output folder: ".NAME.kestrom-...".
    const std::string temporary = temporary_prefix(out.filename().string());
    if (report.parent_path() == out.parent_path() &&
        report.filename().string().compare(0, temporary.size(), temporary) == 0)
        refuse(path, "has the name of the run's temporary folder");
    if (fs::is_directory(report, ec)) refuse(path, "is a folder; name a file");
    fs::path folder = fs::path(path).parent_path();
    folder_ = folder.empty() ? "." : folder.string();
    if (!fs::is_directory(folder_, ec))
        refuse(path, "cannot be written: its folder " + folder_ + " does not exist");
#ifdef O_TMPFILE
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return;
    // A file system without unnamed files: the folder must take a new one.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        refuse(path, std::string("cannot be written: ") + std::strerror(errno));
#endif
    if (::access(folder_.c_str(), W_OK | X_OK) != 0)
        refuse(path, std::string("cannot be written: ") + std::strerror(errno));
}

report_file::~report_file() {
    if (fd_ >= 0) ::close(fd_);
}

void report_file::write(const std::string &text) {
    // The new report's name until the rename: unique to this run.
    std::string temporary = folder_ + "/.report.kestrom-" + std::to_string(::getpid()) + "-XXXXXX";
    const interruption_guard whole;
    if (fd_ >= 0) {
        write_all(fd_, text, path_);
        // An unnamed file is linked under a name of its own, then renamed.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        const int made = ::mkstemp(temporary.data());
        if (made < 0)
            throw std::runtime_error("cannot write the report " + path_ + ": " + std::strerror(errno));
        ::close(made);
        ::unlink(temporary.c_str());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0)
            throw std::runtime_error("cannot write the report " + path_ + ": " + std::strerror(errno));
    } else {
        const int fd = ::mkstemp(temporary.data());
        if (fd < 0)
            throw std::runtime_error("cannot write the report " + path_ + ": " + std::strerror(errno));
        try {
            write_all(fd, text, path_);
        } catch (...) {
            ::close(fd);
            ::unlink(temporary.c_str());
            throw;
        }
        ::close(fd);
    }
    // mkstemp makes the file private; the report gets the permissions any
    // new file would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temporary.c_str(), 0666 & ~mask);
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot write the report " + path_ + ": " + std::strerror(err));
    }
}

}  // namespace kestrom::program
