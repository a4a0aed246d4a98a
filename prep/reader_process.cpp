#include "reader_process.hpp"

#include "kestrom/prep.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace kestrom::prep {

namespace {

const char helper_name[] = "kestrom-reader";

std::string folder_of(const std::string &path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string real_path(const char *path) {
    char resolved[PATH_MAX];
    return path && ::realpath(path, resolved) ? std::string(resolved) : std::string();
}

bool runnable(const std::string &path) { return ::access(path.c_str(), X_OK) == 0; }

// The readers ended by release() and not yet waited for, of every thread.
std::mutex released_mutex;
std::vector<pid_t> released;

}  // namespace

void wait_for_released_readers(bool block) {
    // Taken out of the list, so that other threads start and release
    // readers meanwhile; those still going go back.
    std::vector<pid_t> mine, left;
    {
        const std::lock_guard<std::mutex> lock(released_mutex);
        mine.swap(released);
    }
    for (const pid_t pid : mine) {
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
        }
        // 0: still going; -1 with ECHILD: waited for elsewhere (a caller
        // that waits for all its children), or a process forked since.
        if (got == 0) left.push_back(pid);
    }
    if (left.empty()) return;
    const std::lock_guard<std::mutex> lock(released_mutex);
    released.insert(released.end(), left.begin(), left.end());
}

std::string reader_program() {
    if (const char *named = std::getenv("KESTROM_READER"); named && *named) {
        if (!runnable(named))
            throw model_error(std::string("cannot start Gmsh: KESTROM_READER names ") + named +
                              ", which is not a program that can be run here");
        return named;
    }
    // The object this code is linked into: the shared library, or the
    // program itself when it links the preparation statically.
    std::vector<std::string> folders;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&reader_program), &info) != 0) {
        const std::string object = real_path(info.dli_fname);
        if (!object.empty()) folders.push_back(folder_of(object));
    }
    const std::string program = real_path("/proc/self/exe");
    if (!program.empty() && (folders.empty() || folders[0] != folder_of(program)))
        folders.push_back(folder_of(program));
    std::string looked;
    std::vector<std::string> tried;
    for (const std::string &folder : folders) {
        // Beside it; in the Python package, in _bin beside the extension;
        // in an installation, in libexec/kestrom.
        for (const char *below : {"", "_bin/", KESTROM_READER_FROM_LIBDIR, KESTROM_READER_FROM_BINDIR}) {
            const std::string candidate = folder + "/" + below + helper_name;
            if (runnable(candidate)) return candidate;
            // The installed layouts seen from lib/ and from bin/ can be the
            // same path; name each place once.
            if (std::find(tried.begin(), tried.end(), candidate) != tried.end()) continue;
            tried.push_back(candidate);
            looked += (looked.empty() ? "" : ", ") + candidate;
        }
    }
    throw model_error(std::string("cannot start Gmsh: its helper program ") + helper_name +
                      " is missing (looked for " + looked + "); set KESTROM_READER to its path");
}

reader_process::reader_process(reader_request request, int pipe_end, int log_fd) : pid_(-1) {
    wait_for_released_readers(false);
    const std::string program = reader_program();
    request.parent = static_cast<long>(::getpid());
    request.pipe_fd = 3;
    std::vector<std::string> args = request.arguments();
    args.insert(args.begin(), helper_name);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, pipe_end, 3);
    if (log_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, log_fd, 1);
        posix_spawn_file_actions_adddup2(&actions, log_fd, 2);
    } else {
        posix_spawn_file_actions_adddup2(&actions, 2, 1);  // whatever Gmsh prints goes to standard error
    }
    // The caller may block signals (the program does, for its own thread
    // that waits for them) or catch them; the reader starts with neither.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) throw model_error("cannot start Gmsh (" + program + "): " + std::strerror(failed));
    pid_ = pid;
}

reader_process::~reader_process() {
    if (pid_ > 0) {
        kill();
        wait();
    }
}

int reader_process::wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
}

void reader_process::kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
}

void reader_process::release() {
    if (pid_ <= 0) return;
    kill();
    {
        const std::lock_guard<std::mutex> lock(released_mutex);
        released.push_back(pid_);
    }
    pid_ = -1;
}

int64_t reader_process::resident_bytes() const {
    const std::string path = "/proc/" + std::to_string(pid_) + "/statm";
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    long long size = 0, resident = 0;
    const bool read = std::fscanf(f, "%lld %lld", &size, &resident) == 2;
    std::fclose(f);
    return read ? resident * static_cast<int64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace kestrom::prep
