// Runs scripts on a machine and collects what they print and the error they end with.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "wuxscript/wux.h"

class CapturingIde : public WuxIde {
public:
  void reportError(WuxRuntimeError* e) override { reported.push_back(e->toText()); }
  int askContinue() override { return continueAnswer; }
  int printText(const char* text) override {
    output += text;
    ++prints;
    return 0;
  }
  std::string output;
  std::vector<std::string> reported;
  int prints = 0;
  int continueAnswer = 0;
};

struct ScriptRun {
  WuxStatus status;
  std::string output;
  std::string error;  // the pending error's text (with its location), or the control exception's name
  WuxHValuePtr result;
};

// Collects cycles when the machine goes, so that the leak checker sees only real leaks.
inline void collectAtMachineEnd() { WuxConfig::SetRunGCOnVMDestruction(true); }

inline ScriptRun RunScript(WuxVM& vm, CapturingIde& ide, const std::string& text, const char* name = "t.js") {
  ide.output.clear();
  WuxLineMap lines;
  WuxStrInputStream stream(text.c_str(), static_cast<int>(text.size()), &lines);
  WuxSource source{&stream, WuxHValuePtr(new WuxHFileSource(&vm, name))};
  ScriptRun run;
  run.status = WuxCompileAndRun(&vm, source, run.result, 0);
  run.output = ide.output;
  if (WuxException* e = vm.getPendingException()) {
    std::ostringstream text;
    if (e->isRuntimeError()) {
      static_cast<WuxRuntimeError*>(e)->print(text, true, false);
    } else {
      e->print(text);
    }
    run.error = text.str();
    vm.disposePendingException();
  }
  return run;
}

// The printed form of a value.
inline std::string Show(const WuxHValuePtr& v) {
  if (!v) return "<none>";
  std::ostringstream out;
  v.get()->printValue(out);
  return out.str();
}
