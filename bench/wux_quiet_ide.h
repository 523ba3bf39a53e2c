// The host of the script benchmarks: errors go to standard error, printed text is kept for the
// benchmark to check, and a script that asks whether to go on is stopped.
#pragma once

#include <cstdio>
#include <string>

#include "wuxscript/wux.h"

class QuietIde : public WuxIde {
public:
  void reportError(WuxRuntimeError* e) override { std::fprintf(stderr, "%s\n", e->toText().c_str()); }
  int askContinue() override { return 0; }
  int printText(const char* text) override {
    output += text;
    return 0;
  }
  std::string output;
};
