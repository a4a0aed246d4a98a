// The four routines as a solver that loads the library at run time reaches
// them: dlopen of the shared library, then dlsym of each exported name.
#pragma once

#include "kestrom.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

struct routines {
    void (*count_2)(const int32_t *, const surface_mesh *, region_set *);
    void (*fill_2)(const int32_t *, const surface_mesh *, region_set *, const int32_t *, int32_t *,
                   int32_t *);
    void (*count_3)(const int32_t *, const surface_mesh *, region_set *);
    void (*fill_3)(const int32_t *, const surface_mesh *, region_set *, const int32_t *, int32_t *,
                   int32_t *);
};

// Loads the shared library at path (a library of its own even when another
// copy is loaded already) and looks up the four routines; exits with a
// message when any is missing.
inline routines load_routines(const char *path) {
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        std::exit(2);
    }
    auto find = [&](const char *name) {
        void *symbol = dlsym(handle, name);
        if (symbol == nullptr) {
            std::fprintf(stderr, "%s has no %s\n", path, name);
            std::exit(2);
        }
        return symbol;
    };
    routines r;
    r.count_2 = reinterpret_cast<decltype(r.count_2)>(find("KESTROM_2_0"));
    r.fill_2 = reinterpret_cast<decltype(r.fill_2)>(find("KESTROM_2"));
    r.count_3 = reinterpret_cast<decltype(r.count_3)>(find("KESTROM_3_0"));
    r.fill_3 = reinterpret_cast<decltype(r.fill_3)>(find("KESTROM_3"));
    return r;
}

// The library measured: the one that KESTROM_BENCH_LIBRARY names in the
// environment, or else the one built beside the benchmarks.
inline const routines &library() {
    static const routines loaded = [] {
        const char *path = std::getenv("KESTROM_BENCH_LIBRARY");
        return load_routines(path != nullptr && *path != '\0' ? path : KESTROM_BENCH_DEFAULT_LIBRARY);
    }();
    return loaded;
}

}  // namespace bench
