// The delta of an integer variable after several changes of one propagation (holes, bounds, holes
// that a bound passes later) is exactly what the variable lost, read value by value and by its
// iterator, against the domains before and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "brute_force.h"
#include "zovp/kessor.h"

namespace {

using DomainDeltaValues = std::set<std::int64_t>;

// Records, when the variable's demon runs, the values the delta holds by both readings.
struct DomainDeltaDeltaRecorder : ZovKSRDemonI {
  // The two result sets belong to the test, which reads them after the demon has run. If nothing
  // changes, the demon adds nothing and both stay empty.
  DomainDeltaDeltaRecorder(ZovManagerI* m, ZovKSRIntVarI* x, std::int64_t lo, std::int64_t hi,
                           DomainDeltaValues* byTest, DomainDeltaValues* byIterator)
      : ZovKSRDemonI(m), x(x), lo(lo), hi(hi), byTest(byTest), byIterator(byIterator) {}
  void propagate() override {
    // The test passes -7 and 7, one beyond the widest domain on each side, so a value that was
    // never in the domain would show up here.
    for (std::int64_t v = lo; v <= hi; ++v)
      if (x->isInDelta(v)) byTest->insert(v);
    ZovKSRIntVarDeltaIterator it(x);
    std::int64_t v;
    while (it.next(v)) EXPECT_TRUE(byIterator->insert(v).second) << "twice: " << v;
  }
  ZovKSRIntVarI* x;
  std::int64_t lo, hi;
  DomainDeltaValues* byTest;
  DomainDeltaValues* byIterator;
};

TEST(DomainDelta, HolesThatABoundPassesStayInTheDelta) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    auto pick = [&](std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(rng); };
    brute::Domain domain;
    // Even seeds take the whole of -6..6. Odd seeds drop each value with a chance of one in four,
    // so the domain has holes from the start.
    for (std::int64_t v = -6; v <= 6; ++v)
      if (seed % 2 == 0 || pick(0, 3) > 0) domain.push_back(v);
    // With a single value, a change could only fail or do nothing.
    if (domain.size() < 2) continue;
    ZovManagerI m;
    m.leaveEditMode();
    ZovKSRIntVarI* x = brute::makeVar(m, domain);
    DomainDeltaValues byTest, byIterator;
    x->whenDomain(m.make<DomainDeltaDeltaRecorder>(&m, x, -7, 7, &byTest, &byIterator));
    const brute::Domain before = brute::domainOf(x);
    bool failed = false;
    // The frozen queue holds the demon back, so that all the changes gather in one delta. Removing
    // 3 from 0..6 and then raising the minimum to 5 must give 0 to 4, with 3 included.
    m.getQueue()->freeze();
    try {
      for (std::int64_t k = pick(1, 5); k > 0; --k) {
        // The bounds are read again for each change, as the earlier ones have already narrowed the
        // variable. A value drawn may be a hole, and removing it changes nothing.
        switch (pick(0, 3)) {
          case 0:
            x->removeValue(pick(x->getMin(), x->getMax()));
            break;
          case 1:
            x->setMin(pick(x->getMin(), x->getMax()));
            break;
          case 2:
            x->setMax(pick(x->getMin(), x->getMax()));
            break;
          default: {
            std::int64_t a = pick(x->getMin(), x->getMax());
            x->removeRange(a, a + pick(0, 2));
          }
        }
      }
      m.getQueue()->unfreeze();
    } catch (const ZovKSRFailException&) {
      failed = true;
      // The failure skipped the unfreeze, so the queue is reset instead.
      m.getQueue()->reset();
    }
    if (failed) continue;
    const brute::Domain after = brute::domainOf(x);
    DomainDeltaValues lost;
    // set_difference needs both domains in ascending order.
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::inserter(lost, lost.end()));
    EXPECT_EQ(byTest, lost) << "before " << testing::PrintToString(before) << " after "
                            << testing::PrintToString(after);
    EXPECT_EQ(byIterator, lost);
  }
}

}  // namespace
