// What the tests of the script interpreter share: running scripts on a machine and collecting what
// they print and the error they end with, the fixture of a machine per test, the makers of values
// and the printed form of a value.
#pragma once

#include <gtest/gtest.h>

#include <memory>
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

// The locales the tests switch to besides the C locale, where installed (the test run compiles them into
// the build tree): a UTF-8 one, a UTF-8 and a single-byte one that write a decimal comma, and one whose
// decimal separator is a character of two bytes.
inline const std::vector<std::string>& ScriptTestLocales() {
  static const std::vector<std::string> names = {"C.UTF-8", "de_DE.UTF-8", "de_DE.ISO-8859-1", "ps_AF.UTF-8"};
  return names;
}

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

// A machine of its own for each test, printing to a capturing IDE; the configuration's parameters
// are built anew after the test.
class ScriptMachineTest : public testing::Test {
protected:
  void SetUp() override {
    collectAtMachineEnd();
    vm = std::make_unique<WuxVM>();
    vm->setIde(&ide);
  }
  void TearDown() override {
    vm->setIde(nullptr);
    vm.reset();
    WuxConfig::deleteParams();
    WuxConfig::buildParams();
  }
  ScriptRun run(const std::string& text) { return RunScript(*vm, ide, text); }

  CapturingIde ide;
  std::unique_ptr<WuxVM> vm;
};

// Values made on a machine of the test's own: strings, numbers and symbols (the symbols held until
// the test ends).
class ValueMakingTest : public testing::Test {
protected:
  WuxHValuePtr str(const char* text) {
    WuxHValuePtr r;
    vm.makeString(text, r);
    return r;
  }
  WuxHValuePtr num(double x) {
    WuxHValuePtr r;
    vm.makeNumber(x, r);
    return r;
  }
  WuxHSymbol* sym(const char* name) {
    WuxHValuePtr r;
    vm.makeSymbol(name, r);
    held.push_back(r);
    return r.as<WuxHSymbol>();
  }

  WuxVM vm;
  std::vector<WuxHValuePtr> held;
};

// The printed form of a value.
inline std::string Show(const WuxHValuePtr& v) {
  if (!v) return "<none>";
  std::ostringstream out;
  v.get()->printValue(out);
  return out.str();
}
