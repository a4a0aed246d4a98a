#include "mesher_random.hpp"

#include <cstdlib>
#include <dlfcn.h>

namespace {

using rand_routine = int (*)();
using srand_routine = void (*)(unsigned);

// The C library's own routines, found past this program's definitions.
rand_routine library_rand() {
    static const rand_routine routine = reinterpret_cast<rand_routine>(::dlsym(RTLD_NEXT, "rand"));
    return routine;
}
srand_routine library_srand() {
    static const srand_routine routine = reinterpret_cast<srand_routine>(::dlsym(RTLD_NEXT, "srand"));
    return routine;
}

int64_t passed_over = 0;
int64_t handed_out = 0;

}  // namespace

namespace kestrom::prep::mesher_random {

void pass_over_after_reset(int64_t draws) { passed_over = draws; }

int64_t draws() { return handed_out; }

}  // namespace kestrom::prep::mesher_random

// Gmsh's calls to rand() and srand() come here: the executable's
// definitions come before the C library's in the dynamic linker's order.
extern "C" int rand() noexcept {
    ++handed_out;
    return library_rand()();
}

extern "C" void srand(unsigned seed) noexcept {
    library_srand()(seed);
    const rand_routine draw = library_rand();
    for (int64_t i = 0; i < passed_over; ++i) draw();
}
