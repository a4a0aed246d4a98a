// The reader's confinement. A .geo is a program for Gmsh's parser: it can
// run shell commands (System), write files (Printf to a file, Save, Print)
// and make or remove folders. Models are downloaded and shared, so the
// reader that parses and meshes them may read files but not run programs or
// change anything on disk.
#pragma once

#include <string>

namespace kestrom::prep {

// What confine_reader() put in place.
struct confinement {
    // A seccomp filter: no program can be started (execve, execveat), no
    // file opened for writing or created, no file or folder renamed,
    // removed, linked or changed in its mode, owner or times, no socket made.
    bool filter = false;
    // Landlock: the kernel refuses the same writes, and starting programs,
    // on every path, whatever the system call.
    bool landlock = false;
    // When neither is in place: why.
    std::string why_not;

    bool confined() const { return filter || landlock; }
};

// Confines this process, its threads started later and its children for
// good. Files opened before stay as they were, so the pipe to the parent
// and the log stay writable. Reading stays open everywhere: a model may
// Merge or Include files beside it. Never throws. KESTROM_NO_SANDBOX=1 in
// the environment leaves the process unconfined, as on a kernel without
// seccomp, for the tests of what happens then.
confinement confine_reader();

// The first command of the .geo at path, or of a file it includes or
// merges, that runs a program or writes a file (System, SystemCall,
// Printf to a file, Save, Print, CreateDir, DeleteFile, RenameFile, ...),
// in words such as `System on line 3 of a.geo`; "" when it has none. An
// Include of a name computed by the model cannot be followed and is
// named as such.
std::string geo_command_that_writes(const std::string &path);

}  // namespace kestrom::prep
