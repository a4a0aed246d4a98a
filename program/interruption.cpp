#include "interruption.hpp"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kestrom::program {

namespace {

std::recursive_mutex folder_mutex;  // held while the folder changes, and by guards
std::string temporary_folder;
std::vector<std::string> made_parents;
bool placed = false;
bool outcome_said = false;
std::atomic<bool> handling{false};
pid_t program_pid = 0;

sigset_t interruptions() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// In every child forked after handle_interruptions(): the signals a user
// sends reach it again, and it dies with the program, whichever way the
// program ends.
thread_local pid_t forking_pid = 0;  // the process that forks, as the child sees it
// A fork holds the folder's lock until the child exists, so that an
// interruption, which holds it to the end, finds every child the program
// has made, and no child is made after it looked.
void before_fork() {
    folder_mutex.lock();
    forking_pid = ::getpid();
}
void in_parent() { folder_mutex.unlock(); }
void in_child() {
    folder_mutex.unlock();
    const sigset_t set = interruptions();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != forking_pid) ::_exit(1);  // the parent died before the prctl
}

// The program's own children, from /proc: each process's parent is the
// fourth field of its stat line, after the command in parentheses.
std::vector<pid_t> children() {
    std::vector<pid_t> found;
    DIR *proc = ::opendir("/proc");
    if (!proc) return found;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0) continue;
        const std::string path = "/proc/" + std::string(entry->d_name) + "/stat";
        std::FILE *f = std::fopen(path.c_str(), "r");
        if (!f) continue;
        char line[512] = {};
        const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        const std::string stat(line, n);
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %*c %d", &parent) == 1 && parent == program_pid)
            found.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return found;
}

// Set once, before the signal thread starts.
const char *stopped_program_name = "kestrom";

[[noreturn]] void end_run(int signal) {
    handling = true;
    std::lock_guard<std::recursive_mutex> lock(folder_mutex);
    // The folder goes first: mpirun follows its SIGTERM with SIGKILL as soon
    // as any rank has exited, which can be a few milliseconds later, too
    // soon to end and reap a reader first. Whatever a child or a thread of
    // the run writes into it meanwhile goes in the second pass.
    const auto remove_folder = [] {
        if (temporary_folder.empty()) return;
        std::error_code ec;
        for (int attempt = 0; attempt < 20 && fs::exists(temporary_folder, ec); ++attempt)
            fs::remove_all(temporary_folder, ec);
        for (const std::string &p : made_parents) fs::remove(p, ec);
    };
    remove_folder();
    for (pid_t pid : children()) ::kill(pid, SIGKILL);
    for (pid_t pid : children()) ::waitpid(pid, nullptr, 0);
    remove_folder();
    if (outcome_said) ::_exit(128 + signal);
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    std::fprintf(stderr, "%s%s: stopped by %s%s\n", terminal ? "\r\33[K" : "", stopped_program_name,
                 signal == SIGINT ? "Ctrl-C (SIGINT)" : "SIGTERM",
                 placed ? ", after the output was in place" : "; nothing is written");
    std::fflush(stderr);
    ::_exit(128 + signal);
}

}  // namespace

void handle_interruptions(const char *program_name) {
    stopped_program_name = program_name;
    program_pid = ::getpid();
    const sigset_t set = interruptions();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    pthread_atfork(before_fork, in_parent, in_child);
    // The reader forks while this thread lives. A thread still starting up
    // may hold an allocator lock at that moment, which the child would then
    // wait on for ever (the sanitizers' allocator has no fork handlers), so
    // the program goes on only once the thread is in sigwait, holding none.
    static std::mutex ready_mutex;
    static std::condition_variable ready_signal;
    static bool ready = false;
    std::thread([set] {
        {
            std::lock_guard<std::mutex> lock(ready_mutex);
            ready = true;
        }
        ready_signal.notify_one();
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        end_run(signal);
    }).detach();
    std::unique_lock<std::mutex> lock(ready_mutex);
    ready_signal.wait(lock, [] { return ready; });
}

void die_with_caller() {
    const char *named = std::getenv("KESTROM_PARENT_PID");
    if (!named || !*named) return;
    char *end = nullptr;
    const long parent = std::strtol(named, &end, 10);
    if (*end != '\0' || parent <= 0) return;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != static_cast<pid_t>(parent)) std::_Exit(128 + SIGTERM);
}

void set_temporary_folder(const std::string &folder, const std::vector<std::string> &parents) {
    std::lock_guard<std::recursive_mutex> lock(folder_mutex);
    temporary_folder = folder;
    made_parents = parents;
}

void output_placed() {
    std::lock_guard<std::recursive_mutex> lock(folder_mutex);
    temporary_folder.clear();
    made_parents.clear();
    placed = true;
}

void outcome_said_already() {
    std::lock_guard<std::recursive_mutex> lock(folder_mutex);
    outcome_said = true;
}

interruption_guard::interruption_guard() { folder_mutex.lock(); }
interruption_guard::~interruption_guard() { folder_mutex.unlock(); }

bool interrupted() { return handling; }

}  // namespace kestrom::program
