/* The C tests' check: a failed condition is printed with its line and
 * counted in the test's failures, and the test goes on. */
#ifndef KESTROM_PREP_TESTS_C_CHECK_H
#define KESTROM_PREP_TESTS_C_CHECK_H

#include <stdio.h>

static int failures = 0;

#define CHECK(what, cond)                                                   \
  do {                                                                      \
    if (!(cond)) {                                                          \
      fprintf(stderr, "FAILED: %s: %s (line %d)\n", what, #cond, __LINE__); \
      ++failures;                                                           \
    }                                                                       \
  } while (0)

#endif
