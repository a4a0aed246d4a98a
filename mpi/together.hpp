// Steps that every rank takes together: a step that fails on one rank stops
// every rank at the same point, so that no rank waits in a collective call
// that the failed one never reaches.
#pragma once

#include "kestrom/mpi.hpp"

#include <exception>
#include <string>

namespace kestrom::mpi::detail {

// Collective over comm. Ends a step that each rank ran on its own: when
// failure is non-empty on any rank, every rank throws run_error with the
// lowest failing rank's reason, naming that rank (or the rank it names, for
// a failure that a run_error within the step already named); otherwise it
// returns.
void agree(MPI_Comm comm, const std::string &failure, int named = -1);

// Runs step on this rank, then agree()s with the reason of whatever it
// threw. A step's own calls on comm, if any, are made alike by every rank
// (a run_error from a step within it is met by every rank at once).
template <class Step>
void together(MPI_Comm comm, Step &&step) {
    std::string failure;
    int named = -1;
    try {
        step();
    } catch (const run_error &e) {
        failure = e.what();
        named = e.rank();
    } catch (const std::bad_alloc &) {
        failure = "out of memory";
    } catch (const std::exception &e) {
        failure = e.what();
        if (failure.empty()) failure = "failed";
    }
    agree(comm, failure, named);
}

}  // namespace kestrom::mpi::detail
