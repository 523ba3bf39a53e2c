// One long token in a data file (a string literal, a line comment, an identifier) read by the data
// parser at two sizes: time per megabyte, flat when the scanner is linear in its input.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "data_parse_timing.h"
#include "data_test_support.h"
#include "kiv/env.h"
#include "kivqel/private/data_parser.h"

int main(int argc, char* argv[]) {
  // Sizes in megabytes: 4 and 32 unless given.
  const long small = argc > 1 ? std::atol(argv[1]) : 4;
  const long large = argc > 2 ? std::atol(argv[2]) : 32;
  struct Kind {
    const char* name;
    std::string (*make)(const std::string& body);
  };
  const Kind kinds[] = {
      {"string literal", [](const std::string& body) { return "s = \"" + body + "\";\n"; }},
      {"line comment", [](const std::string& body) { return "// " + body + "\nx = 1;\n"; }},
      {"identifier", [](const std::string& body) { return "x = " + body + ";\n"; }},
  };
  std::printf("%-16s %10s %10s %12s\n", "token", "MB", "seconds", "s per MB");
  for (const Kind& kind : kinds) {
    for (long mb : {small, large}) {
      const std::string text = kind.make(std::string(static_cast<std::size_t>(mb) << 20, 'a'));
      const double seconds = dataParseSeconds(text);
      std::printf("%-16s %10ld %10.3f %12.4f\n", kind.name, mb, seconds, seconds / static_cast<double>(mb));
    }
  }
  return 0;
}
