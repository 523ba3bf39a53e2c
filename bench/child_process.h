// Measurements in processes of their own, which the runner's whole-road timing programs share: work
// run in a forked child that reports a few numbers back, and programs run to their end with their
// wall time and peak memory.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kiv/exception.h"

using BenchClock = std::chrono::steady_clock;
inline double secondsSince(BenchClock::time_point start) {
  return std::chrono::duration<double>(BenchClock::now() - start).count();
}

// Resident size of this process in bytes: a field of /proc/self/status (VmRSS now, VmHWM peak).
inline double residentBytes(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long long kb = 0;
  const std::size_t len = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, len) == 0) kb = std::atoll(line + len);
  std::fclose(f);
  return 1024.0 * static_cast<double>(kb);
}

// What a child reports back: up to six numbers.
struct ChildReport {
  double value[6] = {0, 0, 0, 0, 0, 0};
  bool ok = false;
};

// Runs the work in a child process; the work fills the report, which comes back through a pipe.
inline ChildReport inChild(const std::function<void(ChildReport&)>& work) {
  std::fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    ChildReport report;
    try {
      work(report);
      report.ok = true;
    } catch (const KivException& e) {
      std::printf("failed: %s\n", e.getMessage());
    } catch (const std::exception& e) {
      std::printf("failed: %s\n", e.what());
    }
    std::fflush(stdout);
    if (write(fds[1], &report, sizeof report) != sizeof report) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  ChildReport report;
  if (read(fds[0], &report, sizeof report) != sizeof report) report.ok = false;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return report;
}

// A program run to its end: wall time, peak memory (MB) and exit code.
struct ProgramRun {
  double seconds = -1;
  // Processor time of the program (user and system), which other work on the machine leaves alone.
  double cpuSeconds = -1;
  double megabytes = -1;
  int exitCode = -1;
};

// Runs the program with its standard output written to `outputPath` (discarded by default).
inline ProgramRun runProgram(const std::vector<std::string>& args, const std::string& outputPath = "/dev/null") {
  std::fflush(stdout);
  const auto start = BenchClock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || dup2(out, 1) < 0 || dup2(in, 0) < 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  ProgramRun run;
  run.seconds = secondsSince(start);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.megabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The page faults of this process so far that needed no disk read.
inline long minorPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

inline bool onPath(const char* program) {
  const std::string command = std::string("command -v ") + program + " > /dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The scratch directory the programs write their files to, made when missing; false, with the
// reason printed, when it cannot be.
inline bool scratchDirectory(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (!error && std::filesystem::is_directory(dir, error)) return true;
  std::fprintf(stderr, "cannot use %s as the scratch directory: %s\n", dir.c_str(),
               error ? error.message().c_str() : "not a directory");
  return false;
}

inline double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

inline void printTarget(const char* what, double value, double limit, const char* unit) {
  std::printf("  %-62s %9.3f %-3s (target <= %.2f) %s\n", what, value, unit, limit, value <= limit ? "met" : "NOT met");
}
