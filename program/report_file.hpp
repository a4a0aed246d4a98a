// The file that --report names: checked and opened before the run does any
// work, written under a temporary name at the end and renamed into place.
#pragma once

#include <string>

namespace kestrom::program {

class report_file {
public:
    // Refuses, by std::runtime_error with one sentence naming the reason, a
    // report path that is the input, lies in the output folder or its
    // temporary folder (paths the run reads or replaces), is a folder, or
    // cannot be written (its folder missing or read-only). Symbolic links
    // are followed for the comparisons. Opens an unnamed file in the
    // report's folder where the file system has them, so that a run cut
    // short leaves nothing behind.
    report_file(const std::string &path, const std::string &input, const std::string &output_dir);
    ~report_file();
    report_file(const report_file &) = delete;
    report_file &operator=(const report_file &) = delete;

    // Writes text and puts it at the path in one rename: a reader sees the
    // earlier file or the whole new one. Throws std::runtime_error.
    void write(const std::string &text);

private:
    std::string path_;
    std::string folder_;
    int fd_ = -1;  // the unnamed file, or -1 where there is none
};

}  // namespace kestrom::program
