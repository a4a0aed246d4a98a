#include "progress.hpp"

#include "option_names.hpp"
#include "words/words.hpp"

#include <cstdio>
#include <unistd.h>

namespace kestrom::program {

std::string counted(int64_t n, const std::string &noun) {
    return words::thousands(n) + " " + noun + (n == 1 ? "" : "s");
}

stage_progress::stage_progress(bool quiet, std::vector<prep::message> *notes,
                               std::chrono::milliseconds plain_every, std::string program)
    : quiet_(quiet),
      program_(std::move(program)),
      notes_(notes),
      terminal_(isatty(STDERR_FILENO) == 1),
      plain_every_(plain_every) {
    if (!quiet_) ticker_ = std::thread([this] { tick(); });
}

stage_progress::~stage_progress() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        clear_bar();
    }
    wake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
}

void stage_progress::tick() {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto pause = terminal_ ? std::chrono::milliseconds(200)
                                 : std::min(std::chrono::milliseconds(200), plain_every_ / 4 + std::chrono::milliseconds(1));
    while (!stopping_) {
        wake_.wait_for(lock, pause);
        const clock::time_point now = clock::now();
        if (stopping_ || stage_.empty()) continue;
        // A bar only for a stage that has already taken a second, a plain
        // line only for one past plain_every: short stages print their one
        // line and nothing else.
        if (terminal_ && now - started_ >= std::chrono::seconds(1)) draw_bar(now);
        if (!terminal_ && now - started_ >= plain_every_ && now - last_plain_ >= plain_every_) print_plain(now);
    }
}

void stage_progress::draw_bar(clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - started_).count();
    if (total_ > 0) {
        const int width = 30;
        const int64_t done = done_ < total_ ? done_ : total_;
        const int filled = static_cast<int>(width * done / total_);
        std::fprintf(stderr, "\r  %-12s [%s%s] %3d%% %6.1f s", stage_.c_str(),
                     std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(),
                     static_cast<int>(100 * done / total_), seconds);
    } else {
        std::fprintf(stderr, "\r  %-12s ... %6.1f s", stage_.c_str(), seconds);
    }
    std::fflush(stderr);
    bar_shown_ = true;
}

void stage_progress::print_plain(clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - started_).count();
    std::string what = "...";
    if (total_ > 0)
        what = words::thousands(done_ < total_ ? done_ : total_) + " of " + words::thousands(total_) +
               (unit_.empty() ? "" : " " + unit_);
    std::fprintf(stderr, "  %-12s %-36s %8.1f s\n", stage_.c_str(), what.c_str(), seconds);
    std::fflush(stderr);
    last_plain_ = now;
}

void stage_progress::clear_bar() {
    if (!bar_shown_) return;
    std::fprintf(stderr, "\r%70s\r", "");
    bar_shown_ = false;
}

void stage_progress::begin(const std::string &stage) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stage_.empty()) close_stage("");
    stage_ = stage;
    started_ = last_plain_ = clock::now();
    done_ = total_ = 0;
    unit_.clear();
    own_seconds_ = -1;
}

void stage_progress::own_time(const std::string &stage, double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stage == stage_) own_seconds_ = seconds;
}

void stage_progress::advance(int64_t done, int64_t total, const std::string &unit) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = done;
    total_ = total;
    unit_ = unit;
}

void stage_progress::end(const std::string &what) {
    std::lock_guard<std::mutex> lock(mutex_);
    close_stage(what);
}

void stage_progress::close_stage(const std::string &what) {
    if (stage_.empty()) return;
    const double seconds =
        own_seconds_ >= 0 ? own_seconds_ : std::chrono::duration<double>(clock::now() - started_).count();
    timings_.emplace_back(stage_, seconds);
    clear_bar();
    if (holding_) held_.emplace_back(stage_, seconds);
    else print_line(stage_, what, seconds);
    stage_.clear();
}

void stage_progress::print_line(const std::string &stage, const std::string &what, double seconds) {
    if (quiet_) return;
    clear_bar();
    std::fprintf(stderr, "  %-12s %-36s %8.3f s\n", stage.c_str(), what.c_str(), seconds);
}

void stage_progress::hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
}

void stage_progress::release(const std::vector<std::pair<std::string, std::string>> &what_by_stage) {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = false;
    for (const auto &[stage, seconds] : held_) {
        std::string what;
        for (const auto &[name, text] : what_by_stage)
            if (name == stage) what = text;
        print_line(stage, what, seconds);
    }
    held_.clear();
}

void stage_progress::note(const prep::message &message) {
    std::lock_guard<std::mutex> lock(mutex_);
    clear_bar();
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), in_program_terms(message).c_str());
    if (notes_) notes_->push_back(message);
}

void stage_progress::quiet_note(const prep::message &message) {
    if (!quiet_) return note(message);
    std::lock_guard<std::mutex> lock(mutex_);
    if (notes_) notes_->push_back(message);
}

}  // namespace kestrom::program
