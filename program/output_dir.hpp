// The output folder, built whole under a temporary name beside it and put in
// place at the end: a run that fails leaves no partial result, and an
// existing folder is replaced only by a complete new one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrom::program {

// The names of every file a run may write in the output folder.
extern const char *const output_file_names[];

// Whether inner is outer or lies below it; both absolute and normal.
bool path_within(const std::filesystem::path &inner, const std::filesystem::path &outer);

// Refuses, by std::runtime_error with one sentence naming the reason, an
// output folder that a run could not replace without losing what is not
// its own: an existing folder that holds anything but the files in
// output_file_names (an earlier run's output), one that is or holds the
// input file, and the working folder or any folder above it. With
// check_only, an earlier full run's output is refused too: a check writes
// only check.json and the pictures, and would lose the lists. A missing or
// empty folder is fine. Symbolic links are followed for the comparisons.
void check_output_folder(const std::string &final_dir, const std::string &input, bool check_only = false);

// The start of the temporary folder's name for an output folder called
// folder_name, ".NAME.kestrom-" with NAME cut to its first 32 bytes; the
// process number and six random characters follow.
std::string temporary_prefix(const std::string &folder_name);

// Removes the temporary folders in parent of runs that are no longer alive
// (interrupted by a signal that cannot be caught, or by a crash): folders,
// not links, of this user's, named as output_dir names them, with the
// process number of a process that no longer exists or is a zombie.
void remove_stale_folders(const std::string &parent);

class output_dir {
public:
    // Creates the missing parent folders of final_dir and an empty temporary
    // folder beside it, temporary_prefix() + "PID-XXXXXX", first removing the
    // stale ones of runs no longer alive. Throws std::runtime_error when
    // final_dir is not a folder (a symbolic link to one is named as such),
    // or when nothing can be created there.
    explicit output_dir(const std::string &final_dir);
    // Unless commit() has run, removes the temporary folder and the parent
    // folders the constructor created.
    ~output_dir();
    output_dir(const output_dir &) = delete;
    output_dir &operator=(const output_dir &) = delete;

    // Where the file called name goes before the commit.
    std::string file(const std::string &name) const;
    // Puts the complete folder at final_dir, in one rename when final_dir
    // does not exist and by an atomic exchange when it does; the old folder
    // is then removed. Throws std::runtime_error.
    void commit();

private:
    std::string final_;
    std::string temporary_;
    std::vector<std::string> created_parents_;  // innermost first
    bool committed_ = false;
};

}  // namespace kestrom::program
