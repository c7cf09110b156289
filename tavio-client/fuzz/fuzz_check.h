#pragma once

#include <cstdio>
#include <cstdlib>

// A broken oracle ends the run at once, so the fuzzer keeps the input and a
// replayed corpus fails its test.
#define FUZZ_CHECK(condition)                                                      \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                \
    }                                                                              \
  } while (false)
