// What the fuzz targets share: an invariant that fails aborts (libFuzzer
// reports it as a crash with the input). Scratch folders are the tests'
// gh::test::TempDir (support/TempDir.h).
#pragma once

#include <cstdlib>

namespace gh::fuzz {

inline void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace gh::fuzz
