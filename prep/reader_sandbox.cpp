#include "reader_sandbox.hpp"

#ifdef KESTROM_HAVE_SECCOMP
#  include <seccomp.h>
#endif

#include <linux/landlock.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace kestrom::prep {

namespace {

// The seccomp filter: everything is allowed but what could run a program
// or change the file system. Opening for reading stays allowed; opening
// with any of the writing flags is refused as a permission error, which
// Gmsh reports as a file it cannot open and goes on.
std::string load_filter() {
#ifndef KESTROM_HAVE_SECCOMP
    return "the reader is built without libseccomp";
#else
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter) return "seccomp_init failed";
    const uint32_t refuse = SCMP_ACT_ERRNO(EPERM), denied = SCMP_ACT_ERRNO(EACCES);
    int failed = 0;
    auto forbid = [&](int call, uint32_t action) {
        if (call < 0) return;  // not a call of this architecture
        if (seccomp_rule_add(filter, action, call, 0) != 0) failed = call;
    };
    for (const char *name : {"execve",
                             "execveat",
                             "creat",
                             "rename",
                             "renameat",
                             "renameat2",
                             "unlink",
                             "unlinkat",
                             "rmdir",
                             "mkdir",
                             "mkdirat",
                             "link",
                             "linkat",
                             "symlink",
                             "symlinkat",
                             "mknod",
                             "mknodat",
                             "chmod",
                             "fchmod",
                             "fchmodat",
                             "fchmodat2",
                             "chown",
                             "fchown",
                             "lchown",
                             "fchownat",
                             "truncate",
                             "utime",
                             "utimes",
                             "utimensat",
                             "futimesat",
                             "setxattr",
                             "lsetxattr",
                             "fsetxattr",
                             "removexattr",
                             "lremovexattr",
                             "fremovexattr",
                             "mount",
                             "umount2",
                             "chroot",
                             "pivot_root",
                             "ptrace",
                             "process_vm_writev",
                             "name_to_handle_at",
                             "open_by_handle_at"})
        forbid(seccomp_syscall_resolve_name(name), refuse);
    forbid(seccomp_syscall_resolve_name("socket"), denied);
    // Calls whose file flags a filter cannot see: io_uring opens files
    // without a system call per file, openat2 takes its flags in memory.
    // The C library falls back to openat without them.
    for (const char *name : {"openat2", "io_uring_setup", "io_uring_enter", "io_uring_register"})
        forbid(seccomp_syscall_resolve_name(name), SCMP_ACT_ERRNO(ENOSYS));
    // open(path, flags) and openat(dir, path, flags) with any flag that
    // writes or creates.
    for (const scmp_datum_t flag :
         {scmp_datum_t{O_WRONLY}, scmp_datum_t{O_RDWR}, scmp_datum_t{O_CREAT}, scmp_datum_t{O_TRUNC}}) {
        if (seccomp_rule_add(filter, denied, SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, flag, flag)) !=
                0 ||
            seccomp_rule_add(filter, denied, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag)) !=
                0)
            failed = SCMP_SYS(openat);
    }
    std::string why;
    if (failed != 0) {
        char *name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, failed);
        why = std::string("seccomp refused a rule for ") + (name ? name : "a system call");
        std::free(name);
    } else if (const int rc = seccomp_load(filter); rc != 0) {
        why = std::string("the kernel refused the seccomp filter: ") + std::strerror(-rc);
    }
    seccomp_release(filter);
    return why;
#endif
}

// Landlock's attributes and rights of later kernels than this header knows.
struct ruleset_attributes {
    uint64_t handled_access_fs;
    uint64_t handled_access_net;
    uint64_t scoped;
};
constexpr uint64_t access_fs_truncate = 1ULL << 14;                                      // ABI 3
constexpr uint64_t access_net_bind_tcp = 1ULL << 0, access_net_connect_tcp = 1ULL << 1;  // ABI 4
constexpr uint64_t scope_abstract_unix_socket = 1ULL << 0, scope_signal = 1ULL << 1;     // ABI 6

// Landlock, where the kernel has it: every right to change the file system
// and to run programs is handled and none is granted, so each is refused
// on every path; reading is not handled, so stays open. False where the
// kernel has no Landlock.
bool restrict_paths() {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) return false;
    ruleset_attributes attributes{};
    attributes.handled_access_fs =
        LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
        LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR |
        LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
        LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    std::size_t size = sizeof(uint64_t);
    if (abi >= 2) attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) attributes.handled_access_fs |= access_fs_truncate;
    if (abi >= 4) {
        attributes.handled_access_net = access_net_bind_tcp | access_net_connect_tcp;
        size = 2 * sizeof(uint64_t);
    }
    if (abi >= 6) {
        // No signals to processes outside the reader, no abstract sockets.
        attributes.scoped = scope_abstract_unix_socket | scope_signal;
        size = sizeof attributes;
    }
    const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attributes, size, 0);
    if (ruleset < 0) return false;
    const bool done = ::syscall(SYS_landlock_restrict_self, static_cast<int>(ruleset), 0) == 0;
    ::close(static_cast<int>(ruleset));
    return done;
}

// The .geo commands that run a program or write a file.
const std::set<std::string> &writing_commands() {
    static const std::set<std::string> names{
        "System",     "SystemCall", "NonBlockingSystemCall", "OnelabRun", "Save", "Print", "CreateDir",
        "DeleteFile", "RenameFile", "SendToServer"};
    return names;
}

// A .geo as a stream of tokens: names, string literals and single
// characters, with comments skipped and the line of each token kept.
struct token {
    enum kind { name, text, other } kind;
    std::string value;
    int line;
};

std::vector<token> tokens_of(const std::string &source) {
    std::vector<token> out;
    int line = 1;
    std::size_t i = 0;
    const std::size_t n = source.size();
    while (i < n) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == '/' && i + 1 < n && source[i + 1] == '/') {
            while (i < n && source[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && source[i + 1] == '*') {
            i += 2;
            while (i + 1 < n && !(source[i] == '*' && source[i + 1] == '/')) line += source[i++] == '\n';
            i += 2;
        } else if (c == '"') {
            const int at = line;
            std::string value;
            for (++i; i < n && source[i] != '"'; ++i) {
                if (source[i] == '\\' && i + 1 < n) ++i;
                line += source[i] == '\n';
                value += source[i];
            }
            ++i;
            out.push_back({token::text, value, at});
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t j = i;
            while (j < n && (std::isalnum(static_cast<unsigned char>(source[j])) || source[j] == '_')) ++j;
            out.push_back({token::name, source.substr(i, j - i), line});
            i = j;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else {
            out.push_back({token::other, std::string(1, c), line});
            ++i;
        }
    }
    return out;
}

std::string folder_of(const std::string &path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool ends_with_geo(const std::string &name) {
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".geo") == 0;
}

std::string scan(const std::string &path, std::set<std::string> &seen) {
    if (!seen.insert(path).second) return "";
    std::ifstream file(path, std::ios::binary);
    if (!file) return "";  // Gmsh reports a missing file itself
    std::ostringstream text;
    text << file.rdbuf();
    const std::vector<token> tokens = tokens_of(text.str());
    auto where = [&](const token &t) { return " on line " + std::to_string(t.line) + " of " + path; };
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const token &t = tokens[k];
        if (t.kind != token::name) continue;
        if (writing_commands().count(t.value)) return t.value + where(t);
        if (t.value == "Printf") {
            // Printf("...", ...) > "file" or >> "file": after the closing
            // parenthesis of its arguments.
            std::size_t j = k + 1;
            int depth = 0;
            for (; j < tokens.size(); ++j) {
                if (tokens[j].value == "(" && tokens[j].kind == token::other) ++depth;
                if (tokens[j].value == ")" && tokens[j].kind == token::other && --depth == 0) break;
            }
            if (j + 1 < tokens.size() && tokens[j + 1].kind == token::other && tokens[j + 1].value == ">")
                return "Printf to a file" + where(t);
        }
        if (t.value == "Include" || t.value == "Merge") {
            const bool literal = k + 1 < tokens.size() && tokens[k + 1].kind == token::text &&
                                 k + 2 < tokens.size() && tokens[k + 2].value == ";";
            if (!literal) return t.value + " of a file name the model computes" + where(t);
            const std::string &name = tokens[k + 1].value;
            if (t.value == "Include" || ends_with_geo(name)) {
                const std::string inner = scan(name.rfind('/', 0) == 0 ? name : folder_of(path) + name, seen);
                if (!inner.empty()) return inner;
            }
        }
    }
    return "";
}

}  // namespace

confinement confine_reader() {
    confinement c;
    const char *off = std::getenv("KESTROM_NO_SANDBOX");
    if (off && std::strcmp(off, "1") == 0) {
        c.why_not = "KESTROM_NO_SANDBOX=1 is set";
        return c;
    }
    // Both need no_new_privs: neither can then be lifted by starting a
    // program with more rights.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        c.why_not = std::string("no_new_privs cannot be set: ") + std::strerror(errno);
        return c;
    }
    c.landlock = restrict_paths();
    const std::string filter_failure = load_filter();
    c.filter = filter_failure.empty();
    if (!c.filter && !c.landlock) c.why_not = filter_failure + ", and the kernel has no Landlock";
    return c;
}

std::string geo_command_that_writes(const std::string &path) {
    std::set<std::string> seen;
    return scan(path, seen);
}

}  // namespace kestrom::prep
