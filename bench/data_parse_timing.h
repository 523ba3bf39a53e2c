// The time the data parser takes to read one data file text, on an environment of its own; a
// report from the parser is printed, since the benchmarks' texts are sound.
#pragma once

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>

#include "data_test_support.h"
#include "kiv/env.h"
#include "kivqel/private/data_parser.h"

inline double dataParseSeconds(const std::string& text) {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  double seconds = 0;
  {
    RecordingErrorHandler errors(e);
    RecordingDataHandler handler(e);
    KivQelDataParser parser(&errors, &handler);
    std::istringstream in(text);
    auto start = std::chrono::steady_clock::now();
    parser.parse(in, "bench.dat");
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!errors.reports.empty()) std::fprintf(stderr, "unexpected report: %s\n", errors.reports[0].c_str());
  }
  env.end();
  return seconds;
}
