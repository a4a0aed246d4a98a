// How the four exported routines, and the whole passes built on their
// bodies, are compiled.
#pragma once

// Each is compiled as one piece: everything of this library that it calls
// and can see is inlined into it, whatever the build type. At -O2 (the
// default build, RelWithDebInfo) the compiler's own limits otherwise kept the
// decision, its row visitor and the row step out of line, and a filling call
// for an interface edge made four calls with the row's values passed through
// memory: a quarter more instructions than the same code at -O3.
#if defined(__GNUC__)
#  define KESTROM_WHOLE_ROUTINE __attribute__((flatten))
#else
#  define KESTROM_WHOLE_ROUTINE
#endif
