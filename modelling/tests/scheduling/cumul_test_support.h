// An atom visitor for the tests of cumul function expressions: it records every leaf reached, with
// its visitor step (1 conditional, 2 sub-map, 3 aggregate, 4 language-runtime atom, 5 atom) and
// its sign, and can fail on a chosen atom.
#pragma once

#include <vector>

#include "kiv/exception.h"
#include "kiv/scheduling/cumul_function.h"

namespace sched_test {

struct LeafRecorder : KivCumulFunctionExprI::AtomVisitor {
  struct Visit {
    int step;
    const void* leaf;
    KivInt sign;
    bool operator==(const Visit&) const = default;
  };
  void visit(KivConditionalCumulFunctionExprI* e, KivInt sign) override { seen.push_back({1, e, sign}); }
  void visit(KivCumulFunctionExprSubMapExprI* e, KivInt sign) override { seen.push_back({2, e, sign}); }
  void visit(KivAggregateCumulExprI* e, KivInt sign) override { seen.push_back({3, e, sign}); }
  void visit(KivAdvCumulAtomI* e, KivInt sign) override { seen.push_back({4, e, sign}); }
  void visit(KivCumulAtomI* e, KivInt sign) override {
    if (e == failOn) throw KivException("visitor failed");
    seen.push_back({5, e, sign});
  }
  // The steps and signs only.
  std::vector<std::pair<int, KivInt>> steps() const {
    std::vector<std::pair<int, KivInt>> result;
    for (const Visit& v : seen) result.push_back({v.step, v.sign});
    return result;
  }

  std::vector<Visit> seen;
  const KivCumulAtomI* failOn = nullptr;
};

// The leaves of an expression walked from sign 1.
inline LeafRecorder Walk(KivCumulFunctionExprI* f) {
  LeafRecorder recorder;
  KivInt sign = 1;
  f->visitAtoms(recorder, sign);
  return recorder;
}

}  // namespace sched_test
