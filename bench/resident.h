// The memory the process holds, in resident pages: what building a store
// adds to it is what the store costs, heap headers and page rounding
// included. Linux only; 0 where /proc/self/statm cannot be read.
#pragma once

#include <cstddef>
#include <cstdio>

#include <unistd.h>

namespace rbbench {

inline size_t ResidentBytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace rbbench
