#include "output_dir.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <sys/syscall.h>

namespace fs = std::filesystem;

namespace kestrom::cli {

namespace {

[[noreturn]] void fail(const std::string &what, int err) {
    throw std::runtime_error(what + ": " + std::strerror(err));
}

// Swaps two paths in one step, so that at no moment is final_dir missing.
bool exchange(const std::string &a, const std::string &b) {
#ifdef SYS_renameat2
    return ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), 2 /* RENAME_EXCHANGE */) == 0;
#else
    (void)a, (void)b;
    errno = ENOSYS;
    return false;
#endif
}

}  // namespace

output_dir::output_dir(const std::string &final_dir) {
    fs::path target = fs::path(final_dir).lexically_normal();
    if (target.filename().empty()) target = target.parent_path();  // "out/" is "out"
    if (target.empty() || target == "." || target == "..")
        throw std::runtime_error("the output folder must be named, not '" + final_dir + "'");
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    if (fs::exists(status) && !fs::is_directory(status))
        throw std::runtime_error(final_dir + " exists and is not a folder; it is left as it is");
    fs::path parent = target.parent_path();
    if (parent.empty()) parent = ".";
    for (fs::path p = parent; !p.empty() && p != "." && !fs::exists(p, ec); p = p.parent_path())
        created_parents_.push_back(p.string());
    fs::create_directories(parent, ec);
    if (ec) throw std::runtime_error("cannot create " + parent.string() + ": " + ec.message());
    final_ = target.string();
    std::string pattern = (parent / ("." + target.filename().string() + ".kestrom-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot create a folder in " + parent.string(), errno);
    temporary_ = pattern;
    // mkdtemp keeps the folder private; the result gets the permissions any
    // new folder would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temporary_.c_str(), 0777 & ~mask);
}

output_dir::~output_dir() {
    if (committed_ || temporary_.empty()) return;
    std::error_code ec;
    fs::remove_all(temporary_, ec);
    // Folders made for the result go too; fs::remove leaves any that
    // something else has put a file in meanwhile.
    for (const std::string &p : created_parents_) fs::remove(p, ec);
}

std::string output_dir::file(const std::string &name) const { return temporary_ + "/" + name; }

void output_dir::commit() {
    if (::rename(temporary_.c_str(), final_.c_str()) == 0) {
        committed_ = true;
        return;
    }
    if (errno != EEXIST && errno != ENOTEMPTY) fail("cannot rename the new output into " + final_, errno);
    if (!exchange(temporary_, final_)) {
        // Without an atomic exchange: move the old folder aside, then in.
        const std::string aside = temporary_ + ".old";
        if (::rename(final_.c_str(), aside.c_str()) != 0) fail("cannot replace " + final_, errno);
        if (::rename(temporary_.c_str(), final_.c_str()) != 0) {
            const int err = errno;
            ::rename(aside.c_str(), final_.c_str());
            fail("cannot replace " + final_, err);
        }
        temporary_ = aside;
    }
    // temporary_ now names the old folder.
    committed_ = true;
    std::error_code ec;
    fs::remove_all(temporary_, ec);
}

}  // namespace kestrom::cli
