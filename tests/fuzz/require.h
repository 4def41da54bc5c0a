// What a harness does when an invariant breaks: say which, then abort, so that libFuzzer keeps
// the input as a finding just as it does for a crash or a sanitizer report.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void Require(bool holds, const char* invariant) {
  if (!holds) {
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
  }
}
