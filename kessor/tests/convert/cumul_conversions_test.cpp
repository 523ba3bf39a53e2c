// The conversion of cumul calls of the intermediate model: which expression the height of an atom
// at an interval's start or end becomes, the resource and function a cumul function becomes with
// the signs of its atoms, and the demands of a cumul range.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "convert_test_support.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/cumul_function.h"
#include "zovp/sched/cumul_height_exprs.h"
#include "zovp/sched/interval_exprs.h"
#include "zovp/sched/resource.h"

namespace {

// Present and Absent fix whether the interval exists, while Optional leaves it open; laInterval
// turns the three values into two flags.
enum class Status { Present, Optional, Absent };

// Both length bounds are passed twice in the call, so those two pairs of arguments always agree.
// The flags come out as true, true for Present, false, true for Optional and false, false for
// Absent.
ZovLaObject* laInterval(ZovLaModel* m, Status s, std::int64_t lengthMin, std::int64_t lengthMax) {
  return ZovLaIntervalVar::make(m, 0, 10, 0, 20, lengthMin, lengthMax, lengthMin, lengthMax, s == Status::Present,
                                s != Status::Absent, nullptr, 100);
}

// What a height became: a constant with its value, or an expression of a class.
std::string describe(ZovKSRIntExpI* e) {
  // The class checks come before the isFixed test, so an expression of one of these classes is
  // named by its class even when its value is already fixed.
  if (dynamic_cast<ZovsCapacityExpI*>(e)) return "height";
  if (dynamic_cast<ZovsPulseContribAtStartExpI*>(e)) return "pulse at start";
  if (dynamic_cast<ZovsStepAtEndContribAtStartExpI*>(e)) return "step at end at start";
  // The value is read only once it is known to be fixed. An expression that is neither fixed nor
  // of a class above falls through to the last text, which therefore names no class.
  if (e->isFixed()) return "constant " + std::to_string(e->getValue());
  return "zero or absent";
}

TEST(CumulConversion, HeightsAtStartAndEnd) {
  struct Case {
    const char* what;
    int form;  // 0 pulse, 1 step at start, 2 step at end
    Status status;
    // The last of these is the value the height takes when the interval is absent: the absent
    // interval with 7 here must give "constant 7", whatever its pulse of 3.
    std::int64_t lengthMin, lengthMax, hMin, hMax, absent;
    bool atStart;
    const char* expected;
  };
  // On an optional interval a pulse of 3 is worth 3 if present and the absent value otherwise:
  // with 0 the result stays open, with 3 both outcomes agree and a constant is expected. A minimum
  // length of 0 matters likewise, since start and end may then coincide.
  const Case cases[] = {
      {"pulse 3 at the start of a present interval of positive length", 0, Status::Present, 2, 5, 3, 3, 0, true,
       "constant 3"},
      {"the same on an optional interval", 0, Status::Optional, 2, 5, 3, 3, 0, true, "height"},
      {"the same on an optional interval whose absent value is the height", 0, Status::Optional, 2, 5, 3, 3, 3, true,
       "constant 3"},
      {"an absent interval", 0, Status::Absent, 2, 5, 3, 3, 7, true, "constant 7"},
      {"pulse at the end", 0, Status::Present, 2, 5, 3, 3, 0, false, "constant 0"},
      {"pulse at the end of an optional interval, absent value 2", 0, Status::Optional, 2, 5, 3, 3, 2, false,
       "zero or absent"},
      {"pulse that may have length 0", 0, Status::Present, 0, 5, 3, 3, 0, true, "pulse at start"},
      {"step at start, at its end", 1, Status::Present, 0, 5, 2, 4, 0, false, "height"},
      {"step at start, at its start", 1, Status::Present, 0, 5, 2, 2, 0, true, "constant 2"},
      {"step at end, at the start of a positive length", 2, Status::Present, 1, 5, 2, 2, 0, true, "constant 0"},
      {"step at end, at the start of a length that may be 0", 2, Status::Present, 0, 5, 2, 2, 0, true,
       "step at end at start"},
      {"step at end, at the start of a length 0", 2, Status::Present, 0, 0, 0, 0, 0, true, "constant 0"},
      {"step at end, at its end", 2, Status::Present, 1, 5, 4, 4, 0, false, "constant 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new harness for each case keeps one case's model and conversion out of the next.
    ConvertHarness h;
    ZovLaObject* x = laInterval(h.la(), c.status, c.lengthMin, c.lengthMax);
    // The form is passed on as a plain integer, so the numbers in the table must be the ones the
    // model uses for its kinds of atom.
    ZovLaObject* atom = ZovLaVarCumulAtom::make(h.la(), c.form, x, c.hMin, c.hMax);
    ZovLaObject* height = ZovLaCumulHeight::make(h.la(), c.atStart ? 1 : 0, x, atom, c.absent);
    ASSERT_NE(height->findCatalogRecord(), nullptr);
    // The range -100..100 holds every value in the table, so the equality below brings the height
    // into the model without cutting its values.
    ZovLaObject* v = h.la()->addIntVar(-100, 100, 0, nullptr, "v");
    h.la()->addObject(ZovLaEqual::make(h.la(), v, height));
    ASSERT_TRUE(h.convert());
    EXPECT_EQ(describe(h.converter.getIntExpr(height)), c.expected);
  }
}

TEST(CumulConversion, FunctionAttachesItsAtomsWithTheirSigns) {
  ConvertHarness h;
  ZovLaModel* m = h.la();
  ZovLaObject* a = laInterval(m, Status::Present, 2, 2);
  ZovLaObject* p1 = ZovLaVarCumulAtom::make(m, 0, a, 1, 1);
  ZovLaObject* p2 = ZovLaVarCumulAtom::make(m, 1, a, 2, 2);
  ZovLaObject* p3 = ZovLaVarCumulAtom::make(m, 2, a, 1, 1);
  ZovLaObject* added[] = {p1, p2};
  ZovLaObject* subtracted[] = {p3};
  ZovLaObject* f =
      ZovLaCumulFunction::make(m, m->makeCumulAtomArray(2, added), m->makeCumulAtomArray(1, subtracted), "usage");
  // The bound has slack: the level is 1 + 2 = 3 during the interval and 2 - 1 = 1 after it.
  m->addObject(ZovLaCumulAlwaysIn::makeLessOrEqual(m, f, 5));
  ASSERT_TRUE(h.convert());
  auto* r = h.engine<ZovsResourceI>(f);
  ASSERT_NE(r->getCumulFunction(), nullptr);
  EXPECT_STREQ(r->getName(), "usage");
  EXPECT_NE(r->getFlags() & ZovsResourceI::HasActiveDemand, 0u);
  EXPECT_NE(r->getAlgorithmsInUse() & 0x2, 0u);
  EXPECT_TRUE(h.engine<ZovsDemandI>(p1)->isPositive());
  EXPECT_TRUE(h.engine<ZovsDemandI>(p2)->isPositive());
  EXPECT_FALSE(h.engine<ZovsDemandI>(p3)->isPositive());
  // A subtracted atom differs only in its sign; its demand belongs to the same resource as the
  // added ones.
  for (ZovLaObject* p : {p1, p2, p3}) EXPECT_EQ(h.engine<ZovsDemandI>(p)->getResource(), r);
}

TEST(CumulConversion, RangeBetweenAConstantAndAVariableMakesTwoDemands) {
  ConvertHarness h;
  ZovLaModel* m = h.la();
  ZovLaObject* a = laInterval(m, Status::Present, 2, 2);
  ZovLaObject* atoms[] = {ZovLaVarCumulAtom::make(m, 0, a, 3, 3)};
  ZovLaObject* f = ZovLaCumulFunction::make(m, m->makeCumulAtomArray(1, atoms), m->makeCumulAtomArray(0, nullptr));
  ZovLaObject* x = m->addIntVar(0, 10, 0, nullptr, "x");
  m->addObject(ZovLaCumulRange::make(m, f, ZovLaConstant::make(m, 2.0), x));
  ASSERT_TRUE(h.convert());
  auto* r = h.engine<ZovsResourceI>(f);
  // One range constraint over a single atom is added, yet the resource must hold two constraint
  // demands.
  EXPECT_EQ(r->getConstraintDemandSet()->getSize(), 2);
}

}  // namespace
