// Stage-by-stage progress on standard error: one line per stage with its
// count and time, and, while a stage goes on, on a terminal a bar redrawn in
// place once the stage has run a second, elsewhere (a log, a pipe) a plain
// line at most every plain_every once it has run that long: its counts so
// far, or its elapsed time alone when the stage reports no counts. Times are kept for the
// summary whether or not anything is shown. Safe to call from one thread at
// a time; a ticker thread of its own redraws the bar.
#pragma once

#include "kestrom/option_words.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kestrom::program {

class stage_progress {
public:
    // The spacing of the plain lines when none is given.
    static constexpr std::chrono::milliseconds default_plain_every{5000};

    // quiet: show no stages (notes still show). notes, when given, also
    // receives every note, its options as keys, for a report of the run.
    // program starts every note's line ("kestrom: ...").
    explicit stage_progress(bool quiet, std::vector<prep::message> *notes = nullptr,
                            std::chrono::milliseconds plain_every = default_plain_every,
                            std::string program = "kestrom");
    ~stage_progress();
    stage_progress(const stage_progress &) = delete;
    stage_progress &operator=(const stage_progress &) = delete;

    // Opens a stage, closing the open one without a count.
    void begin(const std::string &stage);
    // Within the open stage: done out of total units of work, which unit
    // names in the plain lines ("surfaces meshed"; "" for none).
    void advance(int64_t done, int64_t total, const std::string &unit = "");
    // Closes the open stage; what says what it produced ("1,024 edges").
    void end(const std::string &what = "");
    // The open stage, if it is called stage, took these seconds of work on
    // a thread of its own, begun before the stage: shown and kept as its
    // time in place of its own span.
    void own_time(const std::string &stage, double seconds);
    // Stages closed from now on keep their lines until release(), which
    // prints them with what each produced, looked up by stage name: for
    // stages whose results are known only when a later one is done.
    void hold();
    void release(const std::vector<std::pair<std::string, std::string>> &what_by_stage);
    // A note for the user, shown even when quiet, between stage lines.
    // Its options are named by their flags.
    void note(const prep::message &message);
    // A note that quiet silences on the terminal; the report still gets it.
    void quiet_note(const prep::message &message);

    // Seconds per closed stage, in the order the stages ran.
    const std::vector<std::pair<std::string, double>> &timings() const { return timings_; }

private:
    using clock = std::chrono::steady_clock;
    void tick();
    void draw_bar(clock::time_point now);
    void print_plain(clock::time_point now);
    void clear_bar();
    void close_stage(const std::string &what);
    void print_line(const std::string &stage, const std::string &what, double seconds);

    bool quiet_;
    std::string program_;
    std::vector<prep::message> *notes_;
    bool terminal_;
    std::chrono::milliseconds plain_every_;
    std::mutex mutex_;  // guards everything below against the ticker
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread ticker_;
    std::string stage_;
    clock::time_point started_;
    int64_t done_ = 0, total_ = 0;  // total 0: the stage reports no counts
    std::string unit_;
    clock::time_point last_plain_;  // the open stage's last plain line
    double own_seconds_ = -1;       // below 0: the stage's own span is its time
    bool bar_shown_ = false;
    bool holding_ = false;
    std::vector<std::pair<std::string, double>> held_;
    std::vector<std::pair<std::string, double>> timings_;
};

// A count with its noun, in the plural unless it is 1: "1 region",
// "1,024 edges".
std::string counted(int64_t n, const std::string &noun);

}  // namespace kestrom::program
