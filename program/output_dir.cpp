#include "output_dir.hpp"

#include "interruption.hpp"
#include "words/words.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kestrom::program {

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

// Whether process pid may still write: it exists and is not a zombie (a
// process killed outright whose parent has not yet collected it, as an
// MPI rank's may never be where nothing reaps orphans).
bool alive(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE *f = std::fopen(path, "r");
    if (f == nullptr) return true;
    char line[512] = {};
    const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    // The state follows the command, which is in parentheses.
    const std::string stat(line, n);
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

}  // namespace

void remove_stale_folders(const std::string &parent) {
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // ".NAME.kestrom-PID-XXXXXX", and ".old" after it for an output
        // folder set aside while it was being replaced.
        const auto mark = name.rfind(".kestrom-");
        if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark == 0) continue;
        std::size_t at = mark + std::strlen(".kestrom-"), digits = 0;
        while (at + digits < name.size() && std::isdigit(static_cast<unsigned char>(name[at + digits])))
            ++digits;
        if (digits == 0 || digits > 9 || at + digits >= name.size() || name[at + digits] != '-') continue;
        const std::string rest = name.substr(at + digits + 1);
        if (rest.size() != 6 && !(rest.size() == 10 && rest.compare(6, 4, ".old") == 0)) continue;
        const auto pid = static_cast<pid_t>(std::stol(name.substr(at, digits)));
        if (pid <= 0 || pid == ::getpid() || alive(pid)) continue;
        // Only a folder of this user's: another's is not this run's to judge.
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        std::error_code gone;
        fs::remove_all(it->path(), gone);
    }
}

const char *const output_file_names[] = {"summary.json",
                                         "basis.npy",
                                         "triangles.npy",
                                         "triangle_nodes.npy",
                                         "nodes.npy",
                                         "edges.npy",
                                         "basis.pos",
                                         "basis_faces.pos",
                                         "basis.csv",
                                         "triangles.txt",
                                         "edges.txt",
                                         "check.json",
                                         "basis_check.pos",
                                         "unknowns.npy",
                                         "incidence_offsets.npy",
                                         "incidence_rows.npy",
                                         "incidence_halves.npy",
                                         "incidence_numbers.npy",
                                         "edge_order.npy",
                                         "to_default.npy",
                                         "from_default.npy",
                                         nullptr};

namespace {

bool is_output_file(const std::string &name) {
    for (const char *const *n = output_file_names; *n != nullptr; ++n)
        if (name == *n) return true;
    return false;
}

}  // namespace

bool path_within(const fs::path &inner, const fs::path &outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (o->empty()) continue;  // the trailing "" of "/a/b/"
        else if (i == inner.end() || *i != *o) return false;
    return true;
}

std::string temporary_prefix(const std::string &folder_name) {
    // At most this much of the name: a name that is legal in itself must not
    // make the temporary one too long for the file system (255 bytes).
    constexpr std::size_t kept = 32;
    return "." + folder_name.substr(0, kept) + ".kestrom-";
}

namespace {

// The files of a full run that a check alone does not write.
bool written_by_check(const std::string &name) {
    return name == "check.json" || name == "basis.pos" || name == "basis_faces.pos" ||
           name == "basis_check.pos";
}

}  // namespace

void check_output_folder(const std::string &final_dir, const std::string &input, bool check_only) {
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(fs::absolute(final_dir, ec), ec);
    if (ec) return;  // the output folder's own creation names the fault
    const fs::path here = fs::weakly_canonical(fs::current_path(ec), ec);
    if (!ec && path_within(here, target))
        throw std::runtime_error("the output folder " + final_dir +
                                 " is the working folder or holds it; name a folder of its own");
    const fs::path model = fs::weakly_canonical(fs::absolute(input, ec), ec);
    if (!ec && path_within(model, target))
        throw std::runtime_error("the output folder " + final_dir + " holds the input " + input +
                                 "; name a folder of its own");
    if (!fs::is_directory(fs::symlink_status(final_dir, ec))) return;
    std::vector<std::string> foreign;
    for (fs::directory_iterator it(final_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        if (!is_output_file(name) || !it->is_regular_file(kind)) foreign.push_back(name);
    }
    if (ec) throw std::runtime_error("cannot read the output folder " + final_dir + ": " + ec.message());
    if (foreign.empty() && check_only) {
        // A check writes only its own files: replacing an earlier full output
        // with them would lose its lists.
        std::vector<std::string> lists;
        for (fs::directory_iterator it(final_dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!written_by_check(name)) lists.push_back(name);
        }
        if (!lists.empty()) {
            std::sort(lists.begin(), lists.end());
            throw std::runtime_error(
                "the output folder " + final_dir + " holds an earlier run's " + lists[0] +
                (lists.size() > 1 ? " and " + std::to_string(lists.size() - 1) + " more files" : "") +
                ", which --check-only does not write; it is left as it is (name a new "
                "folder for the check)");
        }
    }
    if (foreign.empty()) return;
    std::sort(foreign.begin(), foreign.end());
    const std::string names = words::joined(foreign, 8);
    const bool one = foreign.size() == 1;
    throw std::runtime_error(
        "the output folder " + final_dir + " holds " +
        (one ? "" : std::to_string(foreign.size()) + " entries that no run of kestrom writes: ") + names +
        (one ? ", which no run of kestrom writes" : "") +
        "; it is left as it is (name a new or empty folder, or one of an earlier run)");
}

output_dir::output_dir(const std::string &final_dir) {
    fs::path target = fs::path(final_dir).lexically_normal();
    if (target.filename().empty()) target = target.parent_path();  // "out/" is "out"
    if (target.empty() || target == "." || target == "..")
        throw std::runtime_error("the output folder must be named, not '" + final_dir + "'");
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    if (fs::is_symlink(status))
        throw std::runtime_error(final_dir +
                                 " is a symbolic link; it is left as it is (name the folder "
                                 "it points to, or a new one)");
    if (fs::exists(status) && !fs::is_directory(status))
        throw std::runtime_error(final_dir + " exists and is not a folder; it is left as it is");
    fs::path parent = target.parent_path();
    if (parent.empty()) parent = ".";
    // Whatever is made here is known to an interruption as soon as it exists.
    const interruption_guard whole;
    for (fs::path p = parent; !p.empty() && p != "." && !fs::exists(p, ec); p = p.parent_path())
        created_parents_.push_back(p.string());
    fs::create_directories(parent, ec);
    if (ec) throw std::runtime_error("cannot create " + parent.string() + ": " + ec.message());
    final_ = target.string();
    remove_stale_folders(parent.string());
    // The run's process number in the name tells a later run whether the
    // folder's run is still alive.
    std::string pattern =
        (parent / (temporary_prefix(target.filename().string()) + std::to_string(::getpid()) + "-XXXXXX"))
            .string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot create a folder in " + parent.string(), errno);
    temporary_ = pattern;
    set_temporary_folder(temporary_, created_parents_);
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
    set_temporary_folder("", {});
}

std::string output_dir::file(const std::string &name) const { return temporary_ + "/" + name; }

void output_dir::commit() {
    // An interruption waits until the folder is in place, and then finds
    // nothing to remove.
    const interruption_guard whole;
    if (::rename(temporary_.c_str(), final_.c_str()) == 0) {
        committed_ = true;
        output_placed();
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
    output_placed();
    std::error_code ec;
    fs::remove_all(temporary_, ec);
}

}  // namespace kestrom::program
