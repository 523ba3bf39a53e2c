// What the scheduling tests share: an environment with a listener that keeps the kind of every
// scheduling change, and a random generator that hands out chosen 31-bit words.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "env_test_support.h"
#include "funcs_test_support.h"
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

}  // namespace sched_test
