// What the scheduling tests share: an environment with a listener that keeps the kind of every
// scheduling change, and a random generator that hands out chosen 31-bit words.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "env_test_support.h"
#include "funcs_test_support.h"
#include "kiv/extractable_visitor.h"
#include "kiv/random.h"
#include "kiv/scheduling/sched_change.h"

namespace sched_test {

class SchedTest : public funcs_test::FuncsTest {
protected:
  SchedTest() {
    listener->onChange = [this](KivChange* change) {
      if (auto* sched = dynamic_cast<KivSchedChange*>(change)) kinds.push_back(sched->getKind());
    };
  }
  std::vector<int> kinds;
};

// Each draw of a 31-bit word returns the next scripted word (then 1 forever).
class ScriptedRandom : public KivRandomBaseI {
public:
  explicit ScriptedRandom(std::deque<KivInt> words) : words_(std::move(words)) {}
  KivNum nextDouble() override {
    KivInt word = 1;
    if (!words_.empty()) {
      word = words_.front();
      words_.pop_front();
    }
    return static_cast<KivNum>(word) / static_cast<KivNum>(KivInt(1) << 31);
  }

private:
  std::deque<KivInt> words_;
};

// What an object's visitSubExtractables reports: its begin and end calls and its children.
struct Visit : KivExtractableVisitor {
  std::vector<KivExtractableI*> children;
  int begins = 0, ends = 0;
  void beginVisit(KivExtractableI*) override { ++begins; }
  void endVisit(KivExtractableI*) override { ++ends; }
  void visitChild(KivExtractableI*, KivExtractableI* child) override { children.push_back(child); }
};

inline Visit Visited(KivExtractableI* x) {
  Visit visit;
  x->visitSubExtractables(&visit);
  return visit;
}

inline std::vector<KivExtractableI*> Children(KivExtractableI* x) { return Visited(x).children; }

// An address as the stream writes it.
inline std::string Address(const void* p) {
  std::ostringstream os;
  os << p;
  return os.str();
}

}  // namespace sched_test
