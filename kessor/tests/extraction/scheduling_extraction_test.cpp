// Extraction of the scheduling objects of the modelling layer into the La model: interval bounds,
// precedence delays, time expressions and presence.
#include <gtest/gtest.h>

#include "extraction_test_support.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "zovp/la/la_scheduling.h"

namespace {

// Each test builds modelling objects in the fixture's environment, hands them to extract and
// inspects the La object that comes back; nothing is solved. The interval helper supplies the
// operands that the precedences, time expressions, presence and status relations refer to.
// Argument checks extract an operand a second time and compare pointers, so they hold only if
// repeated extraction of one object yields the same La object. H stands for the far end of the
// time range, and -H for an end minimum left open.
constexpr std::int64_t H = KivIntervalMax;

struct SchedulingExtraction : ExtractionTest {
  // The handle is local and gone on return, so callers rely on the implementation object outliving
  // it.
  KivIntervalVarI* interval(const char* name, KivInt startMin) {
    KivIntervalVar v(env, name);
    v.getImpl()->setBoundMin(KivIntervalVarI::StartMin, startMin);
    return v.getImpl();
  }
};

// The end minimum is not the start minimum plus a size: a start minimum of 7 still gives 0, while
// -5 opens the end down to -H.
TEST_F(SchedulingExtraction, EndMinimumFollowsTheStartMinimum) {
  struct Case {
    KivInt startMin;
    std::int64_t endMin;
  };
  for (const Case& c : {Case{0, 0}, Case{-5, -H}, Case{7, 0}}) {
    auto* la = static_cast<ZovLaIntervalVar*>(extract(interval("a", c.startMin)));
    ASSERT_NE(la, nullptr);
    EXPECT_EQ(la->getOpCode(), ZovLaOp_IntervalVar);
    EXPECT_EQ(la->getStartMin(), c.startMin);
    EXPECT_EQ(la->getEndMin(), c.endMin) << c.startMin;
    EXPECT_EQ(la->getEndMax(), H);
    EXPECT_EQ(la->getStatus(), ZovLaIntervalVar::Present);
    EXPECT_TRUE(la->isAdded());
  }
}

// A zero delay adds no argument, leaving the two intervals; 5 and -2 each add a third. delayMin
// must report the constant in all three cases, 0 included.
TEST_F(SchedulingExtraction, PrecedenceDelays) {
  KivIntervalVarI* a = interval("a", 0);
  KivIntervalVarI* b = interval("b", 0);
  struct Case {
    KivInt delay;
    std::int64_t arguments;
  };
  for (const Case& c : {Case{0, 2}, Case{5, 3}, Case{-2, 3}}) {
    auto* p = new (env.getImpl()) KivPrecedenceI(env.getImpl(), a, KivEndBeforeStart, b, c.delay);
    auto* la = static_cast<ZovLaPrecedence*>(extract(p));
    ASSERT_NE(la, nullptr);
    EXPECT_EQ(la->getSubKind(), ZovLaPrecedence::EndBeforeStart);
    EXPECT_EQ(la->getArgumentCount(), c.arguments) << c.delay;
    EXPECT_EQ(la->delayMin(), c.delay);
    EXPECT_EQ(la->getArgument(0), extract(a));
    EXPECT_EQ(la->getArgument(1), extract(b));
    EXPECT_EQ(la->getTypeCode(), ZovLaType_Constraint);
  }
  // With a variable delay, getDelay must be the La object of d itself, not a constant taken from
  // its range 1..4.
  KivIntVar d(env, 1, 4);
  auto* withExpr = new (env.getImpl()) KivPrecedenceI(env.getImpl(), b, KivStartAtStart, a, d.getImpl());
  auto* la = static_cast<ZovLaPrecedence*>(extract(withExpr));
  EXPECT_EQ(la->getSubKind(), ZovLaPrecedence::StartAtStart);
  EXPECT_EQ(la->getDelay(), extract(d.getImpl()));
}

TEST_F(SchedulingExtraction, TimeExpressionsAndPresence) {
  KivIntervalVarI* a = interval("a", 0);
  // The modelling kind is compared directly with the La sub-kind, so the numbering of these four
  // kinds must agree in both layers.
  for (KivInt kind : {KivStartTime, KivEndTime, KivLengthTime, KivSizeTime}) {
    auto* e = new (env.getImpl()) KivIntervalVarExprI(env.getImpl(), a, kind, KivInt(-1));
    auto* la = static_cast<ZovLaIntervalExpr*>(extract(e));
    ASSERT_NE(la, nullptr);
    EXPECT_EQ(la->getSubKind(), kind);
    EXPECT_EQ(la->getAbsentValue(), -1);
    EXPECT_EQ(la->getTypeCode(), ZovLaType_IntExpr);
  }
  auto* presence = new (env.getImpl()) KivExecuteI(env.getImpl(), a);
  ZovLaObject* la = extract(presence);
  EXPECT_EQ(la->getOpCode(), ZovLaOp_IntervalPresence);
  EXPECT_EQ(la->getArgument(0), extract(a));
}

}  // namespace

namespace {

// The relation kinds of the modelling layer (0 implies, 1 implies-not, 2 or, 3 equivalence,
// 4 opposite) as La implication sub-kinds; a kind outside them gives no La object.
TEST_F(SchedulingExtraction, StatusRelationsBecomeImplications) {
  KivIntervalVarI* a = interval("a", 0);
  KivIntervalVarI* b = interval("b", 0);
  // Indexed by the modelling kind, so the entries must stay in the order 0 to 4.
  const int expected[] = {ZovLaItvImplication::Implies, ZovLaItvImplication::ImpliesNot, ZovLaItvImplication::Or,
                          ZovLaItvImplication::Equivalence, ZovLaItvImplication::Opposite};
  for (std::int32_t kind = 0; kind < 5; ++kind) {
    auto* relation = new (env.getImpl()) KivStatusRelationI(env.getImpl(), kind, a, b);
    ZovLaObject* la = extract(relation);
    ASSERT_NE(la, nullptr);
    EXPECT_EQ(la->getOpCode(), ZovLaOp_ItvImplication);
    EXPECT_EQ(la->getSubKind(), expected[kind]) << kind;
    EXPECT_EQ(la->getArgument(0), extract(a));
    EXPECT_EQ(la->getArgument(1), extract(b));
  }
  // 5 is the first kind past the table; extraction must throw rather than return null.
  auto* unknown = new (env.getImpl()) KivStatusRelationI(env.getImpl(), 5, a, b);
  EXPECT_THROW(extract(unknown), KivAlgorithm::CannotExtractException);
}

}  // namespace
