// The reader as a process of its own: found, started and ended. It is
// started by posix_spawn of the helper program, so that the caller's other
// threads, their locks and their signal handlers play no part in it.
#pragma once

#include "model_pipe.hpp"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace kestrom::prep {

// The helper program's path: $KESTROM_READER when set; else kestrom-reader
// beside the shared library, program or Python extension that holds this
// code, in the _bin folder beside it (the Python package's), or in
// libexec/kestrom of the installation it is part of. Throws model_error,
// naming the places looked at, when there is none.
std::string reader_program();

// A started reader. The destructor kills it (SIGKILL) and waits for it
// unless wait() has been called.
class reader_process {
public:
    // Starts the reader for request (whose parent and pipe_fd it fills in)
    // with pipe_end as its pipe_fd, its standard output and error on log_fd
    // (or its standard output on the caller's standard error for -1), and
    // every signal at its default. Throws model_error when it cannot start.
    reader_process(reader_request request, int pipe_end, int log_fd);
    ~reader_process();
    reader_process(const reader_process &) = delete;
    reader_process &operator=(const reader_process &) = delete;

    // Waits for the end of the process and returns its wait status.
    int wait();
    // Ends the process at once (SIGKILL); wait() still has to follow.
    void kill();
    // Ends the process at once (SIGKILL) without waiting for it, so that
    // the caller goes on while the kernel frees its memory: for a reader
    // that has handed over all it had. It is waited for later, by
    // wait_for_released_readers() or when another reader starts.
    void release();
    // The process's resident memory in bytes, 0 when it cannot be read.
    int64_t resident_bytes() const;

private:
    pid_t pid_;
};

// Waits for the readers that release() ended: with block, for each until it
// is gone; else only for those gone already. The preparation calls it once
// its own work is done, by which time the kernel has long freed them.
void wait_for_released_readers(bool block);

}  // namespace kestrom::prep
