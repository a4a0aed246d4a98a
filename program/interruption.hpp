// Ctrl-C and SIGTERM in the middle of a run: the run's temporary output
// folder is removed, its child processes (the Gmsh reader, any other it
// has forked) are ended, and the program exits with status 128 + the signal's
// number, as a shell expects. Nothing of the run stays behind.
#pragma once

#include <string>
#include <vector>

namespace kestrom::program {

// Blocks SIGINT and SIGTERM in this thread and all threads it starts later,
// and starts the thread that waits for them. Child processes forked from
// then on get both signals back, and SIGKILL when the program dies. Call
// once, first thing in main(), before any other thread is started.
// program_name starts the line that says the run was stopped.
void handle_interruptions(const char *program_name = "kestrom");

// When the environment names the program's parent in KESTROM_PARENT_PID
// (kestrom.prepare does), asks for SIGTERM when that parent dies, so that
// the run is interrupted as by a user: its folder removed, its reader
// ended. A parent already gone by then ends the program at once. Call
// after handle_interruptions().
void die_with_caller();

// The temporary folder that an interruption removes, with the parent
// folders made for it (innermost first); "" clears it. Safe from any
// thread. While a guard lives, an interruption waits: for a step that must
// not be cut in two, such as putting the finished folder in place.
void set_temporary_folder(const std::string &folder, const std::vector<std::string> &made_parents);
// The output folder is in place: an interruption from now on no longer says
// that nothing is written.
void output_placed();

// The run is over and its outcome has been said: an interruption from now
// on (as from mpirun, ending the ranks that are still on their way out after
// one has failed) ends the program with no further word.
void outcome_said_already();

class interruption_guard {
public:
    interruption_guard();
    ~interruption_guard();
    interruption_guard(const interruption_guard &) = delete;
    interruption_guard &operator=(const interruption_guard &) = delete;
};

// Whether an interruption is being handled: a failure seen meanwhile (a
// child process ended by the same Ctrl-C) is not the run's to report.
bool interrupted();

}  // namespace kestrom::program
