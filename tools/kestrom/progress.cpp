#include "progress.hpp"

#include <cstdio>
#include <unistd.h>

namespace kestrom::cli {

std::string with_thousands(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

stage_progress::stage_progress(bool quiet)
    : quiet_(quiet), terminal_(isatty(STDERR_FILENO) == 1) {}

stage_progress::~stage_progress() { clear_bar(); }

void stage_progress::begin(const std::string &stage) {
    if (!stage_.empty()) end();
    stage_ = stage;
    started_ = last_drawn_ = clock::now();
}

void stage_progress::advance(int64_t done, int64_t total) {
    if (quiet_ || !terminal_ || stage_.empty() || total <= 0) return;
    const clock::time_point now = clock::now();
    // A bar only for a stage that has already taken a second, redrawn a few
    // times a second: short stages print their one line and nothing else.
    if (now - started_ < std::chrono::seconds(1)) return;
    if (bar_shown_ && now - last_drawn_ < std::chrono::milliseconds(200)) return;
    last_drawn_ = now;
    const int width = 30;
    const int filled = static_cast<int>(width * (done < total ? done : total) / total);
    std::fprintf(stderr, "\r  %-12s [%s%s] %3d%%", stage_.c_str(), std::string(filled, '#').c_str(),
                 std::string(width - filled, ' ').c_str(),
                 static_cast<int>(100 * (done < total ? done : total) / total));
    std::fflush(stderr);
    bar_shown_ = true;
}

void stage_progress::clear_bar() {
    if (!bar_shown_) return;
    std::fprintf(stderr, "\r%60s\r", "");
    bar_shown_ = false;
}

void stage_progress::end(const std::string &what) {
    if (stage_.empty()) return;
    const double seconds = std::chrono::duration<double>(clock::now() - started_).count();
    timings_.emplace_back(stage_, seconds);
    if (holding_) held_.emplace_back(stage_, seconds);
    else print_line(stage_, what, seconds);
    stage_.clear();
}

void stage_progress::print_line(const std::string &stage, const std::string &what, double seconds) {
    if (quiet_) return;
    clear_bar();
    std::fprintf(stderr, "  %-12s %-36s %8.3f s\n", stage.c_str(), what.c_str(), seconds);
}

void stage_progress::hold() { holding_ = true; }

void stage_progress::release(const std::vector<std::pair<std::string, std::string>> &what_by_stage) {
    holding_ = false;
    for (const auto &[stage, seconds] : held_) {
        std::string what;
        for (const auto &[name, text] : what_by_stage)
            if (name == stage) what = text;
        print_line(stage, what, seconds);
    }
    held_.clear();
}

void stage_progress::note(const std::string &message) {
    clear_bar();
    std::fprintf(stderr, "kestrom: %s\n", message.c_str());
}

}  // namespace kestrom::cli
