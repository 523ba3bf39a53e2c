#include "huge_pages.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* Tunables = "GLIBC_TUNABLES";
constexpr const char* HugePages = "glibc.malloc.hugetlb";
// Freed memory stays with the allocator for the next allocations instead of going back to the
// system (which hands out fresh pages again, each zeroed on its first touch): blocks up to 32 MB
// come from the heap, and the heap's top is not given back below 2 GB.
constexpr const char* KeepFreed = "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=2147483648";
// Set before the restart, so that a C library which drops the tunable cannot cause a loop.
constexpr const char* Restarted = "KIV_HUGE_PAGES_RESTARTED";

}  // namespace

void KivRestartWithHugePages(char* argv[]) {
  if (std::getenv(Restarted) != nullptr) return;
  const char* tunables = std::getenv(Tunables);
  if (tunables != nullptr && std::strstr(tunables, HugePages) != nullptr) return;
  const bool had = tunables != nullptr;
  const std::string before = had ? tunables : "";
  std::string value = before.empty() ? std::string() : before + ":";
  value += HugePages;
  value += "=1";
  // Settings of the user's own are kept.
  if (std::strstr(before.c_str(), "glibc.malloc.mmap_threshold") == nullptr &&
      std::strstr(before.c_str(), "glibc.malloc.trim_threshold") == nullptr) {
    value += ":";
    value += KeepFreed;
  }
  if (setenv(Restarted, "1", 1) != 0 || setenv(Tunables, value.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // The restart failed: go on without the setting.
  unsetenv(Restarted);
  if (had)
    setenv(Tunables, before.c_str(), 1);
  else
    unsetenv(Tunables);
}
