// Runs of zero bytes inside one token (a block comment, a line comment, a string literal) of a model
// and of a data file, read by the model parser and the data parser at three sizes a factor 4 apart:
// time per byte, flat when both scanners are linear in their input whatever the bytes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "data_parse_timing.h"
#include "data_test_support.h"
#include "kiv/env.h"
#include "kivqel/private/data_parser.h"
#include "kivqel/qel.h"

namespace {

double modelSeconds(const std::string& text) {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  double seconds = 0;
  {
    std::ostringstream out;
    auto* handler = new (e) KivQelDefaultErrorHandlerI(e, out);
    auto* source = new (e) KivQelModelSourceI(e, "bench.mod");
    source->setStream(new std::istringstream(text));
    auto* settings = new (e) KivQelSettingsI(e, handler);
    auto* definition = new (e) KivQelModelDefinitionI(source, settings);
    auto start = std::chrono::steady_clock::now();
    definition->parse();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!out.str().empty()) std::fprintf(stderr, "unexpected report: %s\n", out.str().c_str());
    delete definition;
  }
  env.end();
  return seconds;
}

}  // namespace

int main(int argc, char* argv[]) {
  // The smallest size in kilobytes (256 unless given); the others are 4 and 16 times as large.
  const long smallest = argc > 1 ? std::atol(argv[1]) : 256;
  struct Kind {
    const char* name;
    double (*read)(const std::string& text);
    const char* before;
    const char* after;
  };
  const Kind kinds[] = {
      {"model /* */", modelSeconds, "int a;\n/*", "*/\nint b;\n"},
      {"model //", modelSeconds, "int a;\n// ", "\nint b;\n"},
      {"model string", modelSeconds, "string s = \"", "\";\n"},
      {"data /* */", dataParseSeconds, "a = 1;\n/*", "*/\nb = 2;\n"},
      {"data //", dataParseSeconds, "a = 1;\n// ", "\nb = 2;\n"},
      {"data string", dataParseSeconds, "s = \"", "\";\n"},
  };
  std::printf("%-14s %10s %10s %14s\n", "zero bytes in", "KB", "seconds", "ns per byte");
  for (const Kind& kind : kinds) {
    for (long kb = smallest; kb <= smallest * 16; kb *= 4) {
      const std::size_t bytes = static_cast<std::size_t>(kb) << 10;
      const std::string text = kind.before + std::string(bytes, '\0') + kind.after;
      const double seconds = kind.read(text);
      std::printf("%-14s %10ld %10.3f %14.2f\n", kind.name, kb, seconds, seconds * 1e9 / static_cast<double>(bytes));
    }
  }
  return 0;
}
