// Scheduling models loaded by a model object without solver: a job shop whose machines are
// sequences without overlap under transition times, tasks assigned to workers by alternatives and
// covered by a span, the orders and neighbour values of a sequence, and the objects each generates.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cp_model_load_support.h"
#include "kiv/collected_map.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/forall.h"
#include "kiv/map.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/tuple_set_const.h"
#include "kivqel/model_writer.h"
#include "kivqel/private/expander.h"

namespace {

class SchedulingGenerationTest : public CpModelLoadTest {
protected:
  // The cell of a map element of intervals (or sequences) at the absolute positions.
  KivExtractableI* cell(const char* name, std::initializer_list<KivInt> positions) const {
    auto* map = static_cast<KivMapI*>(model_->getElementTable()->get(name).getObject());
    void* item = nullptr;
    for (KivInt p : positions) {
      item = map->getAtAbsoluteIndex(p).getPointer();
      map = static_cast<KivMapI*>(item);
    }
    return static_cast<KivExtractableI*>(item);
  }
};

// A job shop: two machines, each a sequence of the operations it runs (typed by their jobs' kinds),
// without overlap and with transition times between the kinds; on every machine the first job's
// operation comes before the second's.
const char* const SchedulingGenerationJobShop =
    "using CP;\n"
    "range Jobs = 1..3;\nrange Machines = 1..2;\n"
    "int dur[Jobs][Machines] = [[3, 2], [2, 4], [4, 1]];\n"
    "tuple Transition { int before; int after; int time; }\n"
    "{Transition} setup = {<1, 2, 1>, <2, 1, 2>, <1, 3, 1>};\n"
    "dvar interval op[j in Jobs][m in Machines] size dur[j][m];\n"
    "int kind[Jobs] = [1, 2, 1];\n"
    "dvar sequence mach[m in Machines] in all(j in Jobs) op[j][m] types kind;\n"
    "minimize max(j in Jobs) endOf(op[j][2]);\n"
    "subject to {\n"
    "  noOverlap(mach[1], setup);\n"
    "  noOverlap(mach[2], setup, 1);\n"
    "  forall(j in Jobs) endBeforeStart(op[j][1], op[j][2]);\n"
    "  forall(m in Machines) before(mach[m], op[1][m], op[2][m]);\n"
    "}\n";

TEST_F(SchedulingGenerationTest, JobShopMachinesAreSequencesWithoutOverlap) {
  ASSERT_TRUE(load(SchedulingGenerationJobShop)) << out_.str();
  std::vector<KivAdvNoOverlapI*> noOverlaps = membersOf<KivAdvNoOverlapI>();
  ASSERT_EQ(noOverlaps.size(), 2u);
  auto* setup = model_->getElementTable()->get("setup").getObject();
  for (KivInt m = 0; m < 2; ++m) {
    SCOPED_TRACE(m);
    KivAdvNoOverlapI* ct = noOverlaps[std::size_t(m)];
    EXPECT_EQ(ct->getSequence(), cell("mach", {m}));
    EXPECT_EQ(ct->getIntervals(), nullptr);
    // The transition table is data: a constant tuple-set expression over it.
    auto* distances = dynamic_cast<KivTupleSetConstI*>(ct->getDistances());
    ASSERT_NE(distances, nullptr);
    EXPECT_EQ(static_cast<void*>(distances->getSet()), setup);
    // The machine runs the operations of its column, in job order.
    auto* sequence = dynamic_cast<KivIntervalSequenceVarI*>(ct->getSequence());
    ASSERT_NE(sequence, nullptr);
    ASSERT_EQ(sequence->getSize(), 3);
    const KivInt kinds[] = {1, 2, 1};
    for (KivInt j = 0; j < 3; ++j) {
      EXPECT_EQ(sequence->getInterval(j), cell("op", {j, m}));
      EXPECT_EQ(sequence->getTypeOf(sequence->getInterval(j)), kinds[j]);
    }
  }
  EXPECT_EQ(noOverlaps[0]->getDirect(), nullptr);
  ASSERT_NE(noOverlaps[1]->getDirect(), nullptr);
  EXPECT_EQ(noOverlaps[1]->getDirect()->eval(nullptr), 1);
  // One forall whose body reads the machines' array at its index.
  std::vector<KivAdvSequenceBeforeConstraintI*> befores = membersOrBelow<KivAdvSequenceBeforeConstraintI>();
  ASSERT_EQ(befores.size(), 1u);
  auto* machine = dynamic_cast<KivIntervalSequenceVarSubMapRootI*>(befores[0]->getSequence());
  ASSERT_NE(machine, nullptr);
  EXPECT_EQ(static_cast<void*>(machine->getMap()), model_->getElementTable()->get("mach").getObject());
}

// The types of a sequence are one per interval.
TEST_F(SchedulingGenerationTest, SequenceTypesMatchTheIntervals) {
  EXPECT_FALSE(
      load("using CP;\ndvar interval a[1..3] size 1;\nint t[1..2] = [4, 5];\n"
           "dvar sequence s in a types t;\nsubject to { noOverlap(s); }\n"));
  EXPECT_NE(out_.str().find("sequence types: 2 types for 3 intervals"), std::string::npos) << out_.str();
}

// Tasks done by one of two workers each, a project spanning the tasks, each worker's assignments
// without overlap.
const char* const Assignment =
    "using CP;\n"
    "range Tasks = 1..3;\nrange Workers = 1..2;\n"
    "dvar interval task[t in Tasks] size 2;\n"
    "dvar interval assign[t in Tasks][w in Workers] optional size 2;\n"
    "dvar interval project;\n"
    "dvar interval shadow;\n"
    "minimize endOf(project);\n"
    "subject to {\n"
    "  alternative(task[1], all(w in Workers) assign[1][w]);\n"
    "  alternative(task[2], all(w in Workers) assign[2][w], 1);\n"
    "  span(project, task);\n"
    "  synchronize(shadow, append(task[1], task[3]));\n"
    "  noOverlap(all(t in Tasks) assign[t][1]);\n"
    "}\n";

TEST_F(SchedulingGenerationTest, AlternativesAndSpansForAssignment) {
  ASSERT_TRUE(load(Assignment)) << out_.str();
  std::vector<KivAdvAlternativeI*> alternatives = membersOf<KivAdvAlternativeI>();
  ASSERT_EQ(alternatives.size(), 2u);
  for (KivInt t = 0; t < 2; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(alternatives[std::size_t(t)]->getMaster(), cell("task", {t}));
    // The workers of the task, as the array of a comprehension.
    EXPECT_NE(dynamic_cast<KivRealExtractableCollectedMapI*>(alternatives[std::size_t(t)]->getSlaves()), nullptr);
  }
  EXPECT_EQ(alternatives[0]->getCardinality(), nullptr);
  ASSERT_NE(alternatives[1]->getCardinality(), nullptr);
  EXPECT_EQ(alternatives[1]->getCardinality()->eval(nullptr), 1);

  auto* span = onlyMember<KivAdvSpanI>();
  ASSERT_NE(span, nullptr);
  EXPECT_EQ(span->getMaster(), element<KivIntervalVarI>("project"));
  // The whole array of tasks, wrapped.
  auto* tasks = dynamic_cast<KivMapAsExtractableCollectedMapI*>(span->getSlaves());
  ASSERT_NE(tasks, nullptr);
  EXPECT_EQ(static_cast<void*>(tasks->getMap()), model_->getElementTable()->get("task").getObject());

  auto* synchronize = onlyMember<KivAdvSynchronizeI>();
  ASSERT_NE(synchronize, nullptr);
  EXPECT_EQ(synchronize->getMaster(), element<KivIntervalVarI>("shadow"));
  auto* appended = dynamic_cast<KivAppendedExtractableCollectedMapI*>(synchronize->getSlaves());
  ASSERT_NE(appended, nullptr);

  auto* noOverlap = onlyMember<KivAdvNoOverlapI>();
  ASSERT_NE(noOverlap, nullptr);
  EXPECT_EQ(noOverlap->getSequence(), nullptr);
  EXPECT_NE(dynamic_cast<KivRealExtractableCollectedMapI*>(noOverlap->getIntervals()), nullptr);
}

// The orders of a sequence and the values of the neighbours of its intervals.
const char* const SchedulingGenerationOrders =
    "using CP;\n"
    "dvar interval a[1..3] size 2;\n"
    "dvar sequence s in a;\n"
    "dvar sequence t in a;\n"
    "dexpr int gap = startOfNext(s, a[1], 100) - endOf(a[1]);\n"
    "minimize gap + typeOfPrev(s, a[2], -1, -2);\n"
    "subject to {\n"
    "  first(s, a[1]);\n"
    "  last(s, a[3]);\n"
    "  prev(s, a[1], a[2]);\n"
    "  before(s, a[2], a[3]);\n"
    "  sameSequence(s, t);\n"
    "  sameCommonSubsequence(s, t, a, a);\n"
    "}\n";

TEST_F(SchedulingGenerationTest, SequenceOrdersAndNeighbourValues) {
  ASSERT_TRUE(load(SchedulingGenerationOrders)) << out_.str();
  auto* s = element<KivIntervalSequenceVarI>("s");
  auto* t = element<KivIntervalSequenceVarI>("t");
  ASSERT_NE(s, nullptr);
  ASSERT_NE(t, nullptr);
  KivExtractableI* a[3] = {cell("a", {0}), cell("a", {1}), cell("a", {2})};
  std::vector<KivAdvSequenceNextConstraintI*> nexts = membersOf<KivAdvSequenceNextConstraintI>();
  ASSERT_EQ(nexts.size(), 3u);
  struct Expected {
    KivExtractableI* prev;
    KivExtractableI* next;
  } expected[] = {{nullptr, a[0]}, {a[2], nullptr}, {a[0], a[1]}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nexts[i]->getSequence(), s);
    EXPECT_EQ(nexts[i]->getPrev(), expected[i].prev);
    EXPECT_EQ(nexts[i]->getNext(), expected[i].next);
  }
  auto* before = onlyMember<KivAdvSequenceBeforeConstraintI>();
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->getPred(), a[1]);
  EXPECT_EQ(before->getSucc(), a[2]);
  std::vector<KivAdvSameSequenceI*> same = membersOf<KivAdvSameSequenceI>();
  ASSERT_EQ(same.size(), 2u);
  EXPECT_EQ(same[0]->getSame(), 1);
  EXPECT_EQ(same[0]->getMap1(), nullptr);
  EXPECT_EQ(same[1]->getSame(), 0);
  EXPECT_NE(same[1]->getMap1(), nullptr);
  EXPECT_EQ(same[1]->getSequence1(), s);
  EXPECT_EQ(same[1]->getSequence2(), t);

  // The objective reads the start of the successor of a[1] (100 when a[1] is last) and the type of
  // the predecessor of a[2] (-1 when it is first, -2 when it is absent).
  std::vector<KivAdvSequenceExprI*> values = membersOrBelow<KivAdvSequenceExprI>();
  ASSERT_EQ(values.size(), 2u);
  for (KivAdvSequenceExprI* v : values) {
    EXPECT_EQ(v->getSequence(), s);
    if (v->getKind() == KivStartOfNext) {
      EXPECT_EQ(v->getInterval(), a[0]);
      EXPECT_EQ(v->getLastValue()->eval(nullptr), 100);
      EXPECT_EQ(v->getAbsentValue()->eval(nullptr), 0);
    } else {
      EXPECT_EQ(v->getKind(), KivTypeOfPrevious);
      EXPECT_EQ(v->getInterval(), a[1]);
      EXPECT_EQ(v->getLastValue()->eval(nullptr), -1);
      EXPECT_EQ(v->getAbsentValue()->eval(nullptr), -2);
    }
  }
}

// Expanded, a constraint over the array of a comprehension takes a map over 0..n-1 holding the
// items, the same variables and intervals (not copies).
TEST_F(SchedulingGenerationTest, ExpansionEnumeratesCollectedMaps) {
  ASSERT_TRUE(
      load("using CP;\n"
           "dvar int x[1..4] in 0..9;\n"
           "dvar interval a[1..3] size 2;\n"
           "subject to {\n"
           "  allDifferent(all(j in 2..4) x[j]);\n"
           "  noOverlap(all(t in 1..3 : t != 2) a[t]);\n"
           "}\n"))
      << out_.str();
  auto* expander = dynamic_cast<KivAdvExpanderI*>(env_.getImpl()->getExpander());
  ASSERT_NE(expander, nullptr);
  KivModel target(env_);
  expander->expandInto(target.getImpl(), onlyMember<KivAllDiffCollectedMapI>(), nullptr, nullptr);
  expander->expandInto(target.getImpl(), onlyMember<KivAdvNoOverlapI>(), nullptr, nullptr);
  std::vector<KivExtractableI*> copies;
  for (auto* node = target.getImpl()->getMembers().getFirst(); node != nullptr; node = node->next)
    copies.push_back(node->member);
  ASSERT_EQ(copies.size(), 2u);

  auto* allDifferent = dynamic_cast<KivAllDiffCollectedMapI*>(copies[0]);
  ASSERT_NE(allDifferent, nullptr);
  auto* numbers = dynamic_cast<KivMapAsNumCollectedMapI*>(allDifferent->getCollectedMap());
  ASSERT_NE(numbers, nullptr);
  EXPECT_EQ(numbers->getType(), KivNumCollectedMap::IntVars);
  ASSERT_EQ(numbers->getMap()->getSize(), 3);
  for (KivInt i = 0; i < 3; ++i) EXPECT_EQ(numbers->getMap()->getAtAbsoluteIndex(i).getPointer(), cell("x", {i + 1}));

  auto* noOverlap = dynamic_cast<KivAdvNoOverlapI*>(copies[1]);
  ASSERT_NE(noOverlap, nullptr);
  auto* intervals = dynamic_cast<KivMapAsExtractableCollectedMapI*>(noOverlap->getIntervals());
  ASSERT_NE(intervals, nullptr);
  ASSERT_EQ(intervals->getMap()->getSize(), 2);
  EXPECT_EQ(intervals->getMap()->getAtAbsoluteIndex(0).getPointer(), cell("a", {0}));
  EXPECT_EQ(intervals->getMap()->getAtAbsoluteIndex(1).getPointer(), cell("a", {2}));
  target.end();
}

// Expanded, a forall of alternatives gives one alternative per task over the task's interval and
// the map of its workers' intervals; a forall over the machines resolves each machine's sequence.
TEST_F(SchedulingGenerationTest, ExpansionOfForallsOverSchedulingConstraints) {
  ASSERT_TRUE(
      load("using CP;\n"
           "dvar interval task[t in 1..2] size 2;\n"
           "dvar interval assign[t in 1..2][w in 1..3] optional size 2;\n"
           "dvar sequence worker[w in 1..3] in all(t in 1..2) assign[t][w];\n"
           "subject to {\n"
           "  forall(t in 1..2) alternative(task[t], all(w in 1..3) assign[t][w]);\n"
           "  forall(w in 1..3) before(worker[w], assign[1][w], assign[2][w]);\n"
           "}\n"))
      << out_.str();
  auto* expander = dynamic_cast<KivAdvExpanderI*>(env_.getImpl()->getExpander());
  ASSERT_NE(expander, nullptr);
  std::vector<KivForAllI*> foralls = membersOf<KivForAllI>();
  ASSERT_EQ(foralls.size(), 2u);
  KivModel alternatives(env_);
  EXPECT_EQ(expander->expandInto(alternatives.getImpl(), foralls[0], nullptr, nullptr), 2);
  KivInt t = 0;
  for (auto* node = alternatives.getImpl()->getMembers().getFirst(); node != nullptr; node = node->next, ++t) {
    SCOPED_TRACE(t);
    auto* ct = dynamic_cast<KivAdvAlternativeI*>(node->member);
    ASSERT_NE(ct, nullptr);
    EXPECT_EQ(ct->getMaster(), cell("task", {t}));
    auto* slaves = dynamic_cast<KivMapAsExtractableCollectedMapI*>(ct->getSlaves());
    ASSERT_NE(slaves, nullptr);
    ASSERT_EQ(slaves->getMap()->getSize(), 3);
    for (KivInt w = 0; w < 3; ++w)
      EXPECT_EQ(slaves->getMap()->getAtAbsoluteIndex(w).getPointer(), cell("assign", {t, w}));
  }
  KivModel befores(env_);
  EXPECT_EQ(expander->expandInto(befores.getImpl(), foralls[1], nullptr, nullptr), 3);
  KivInt w = 0;
  for (auto* node = befores.getImpl()->getMembers().getFirst(); node != nullptr; node = node->next, ++w) {
    SCOPED_TRACE(w);
    auto* ct = dynamic_cast<KivAdvSequenceBeforeConstraintI*>(node->member);
    ASSERT_NE(ct, nullptr);
    EXPECT_EQ(ct->getSequence(), cell("worker", {w}));
    EXPECT_EQ(ct->getPred(), cell("assign", {0, w}));
    EXPECT_EQ(ct->getSucc(), cell("assign", {1, w}));
  }
  alternatives.end();
  befores.end();
}

TEST_F(SchedulingGenerationTest, ProjectWithCumulFunctions) {
  ASSERT_TRUE(load(CpProjectModel)) << out_.str();
  // An array of cumul functions holds one function per resource.
  for (KivInt r = 0; r < 2; ++r) EXPECT_NE(dynamic_cast<KivCumulFunctionExprI*>(cell("usage", {r})), nullptr) << r;
  std::vector<KivAlwaysInIntervalI*> levels = membersOrBelow<KivAlwaysInIntervalI>();
  ASSERT_EQ(levels.size(), 2u);
  // The forall's body reads the usage of its resource through the array.
  auto* usage = dynamic_cast<KivCumulFunctionExprSubMapRootI*>(levels[0]->getFunction());
  ASSERT_NE(usage, nullptr);
  EXPECT_EQ(static_cast<void*>(usage->getMap()), model_->getElementTable()->get("usage").getObject());
  EXPECT_EQ(static_cast<void*>(levels[1]->getFunction()), model_->getElementTable()->get("stock").getObject());
  EXPECT_EQ(levels[1]->getLevel1()->eval(nullptr), 0);
  EXPECT_EQ(membersOf<KivForAllI>().size(), 1u);
}

// A machine with a state function over a transition table.
const char* const Oven =
    "using CP;\n"
    "tuple triplet { int s1; int s2; int d; }\n"
    "{triplet} Transitions = {<0, 1, 2>, <1, 0, 2>};\n"
    "dvar interval a[1..3] size 2;\n"
    "stateFunction oven with Transitions;\n"
    "stateFunction plain;\n"
    "subject to {\n"
    "  alwaysEqual(oven, a[1], 0);\n"
    "  alwaysConstant(oven, a[2]);\n"
    "  alwaysNoState(plain, 0, 1);\n"
    "  forall(i in 1..3) alwaysIn(oven, a[i], 0, 1);\n"
    "}\n";

TEST_F(SchedulingGenerationTest, StateFunctionsAndTheirConditions) {
  ASSERT_TRUE(load(Oven)) << out_.str();
  auto* oven = element<KivStateFunctionI>("oven");
  auto* plain = element<KivStateFunctionI>("plain");
  ASSERT_NE(oven, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(oven->getName(), "oven");
  std::vector<KivAdvStateAlwaysVarI*> onIntervals = membersOf<KivAdvStateAlwaysVarI>();
  ASSERT_EQ(onIntervals.size(), 2u);
  EXPECT_EQ(onIntervals[0]->getFunction(), oven);
  EXPECT_EQ(onIntervals[0]->getInterval(), cell("a", {0}));
  EXPECT_EQ(onIntervals[1]->getInterval(), cell("a", {1}));
  auto* window = onlyMember<KivAdvStateAlwaysConstI>();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->getFunction(), plain);
  // The forall's body: one condition over an element of the interval array.
  ASSERT_EQ(membersOf<KivForAllI>().size(), 1u);
  std::vector<KivAdvStateAlwaysVarI*> all = membersOrBelow<KivAdvStateAlwaysVarI>();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_NE(dynamic_cast<KivIntervalVarSubMapRootI*>(all[2]->getInterval()), nullptr);
}

// The calls the type checker refuses, with their reports.
TEST_F(SchedulingGenerationTest, RefusedCalls) {
  const char* const Head =
      "using CP;\ndvar interval a[1..2] size 2;\ndvar interval m[1..2][1..2] size 1;\ndvar sequence s in a;\n"
      "tuple pair { int x; int y; }\n{pair} P = {<1, 2>};\n{string} S = {\"u\", \"v\"};\n"
      "dvar interval b[S] size 1;\nint ix[S] = [1, 2];\n";
  struct Case {
    const char* constraint;
    const char* report;
  } cases[] = {
      // A table of pairs is no transition table.
      {"noOverlap(s, P);",
       "*** ERROR[GENERATE_028] at 11:3-18 m.mod: Function noOverlap(dvar sequence,{tuple-type}):boolean cannot take "
       "arguments of types dvar sequence, {<x:int,y:int>}.\n"},
      // The index array of an isomorphism must be indexed by integers.
      {"isomorphism(b, b, ix, 0);",
       "*** ERROR[GENERATE_028] at 11:3-27 m.mod: Function isomorphism(interval[ ],interval[ ],int[],int):boolean "
       "cannot take arguments of types dvar interval[S], dvar interval[S], int[S], int.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constraint);
    out_.str("");
    delete definition_;
    definition_ = nullptr;
    KivQelModelDefinitionI* definition = define(std::string(Head) + "subject to {\n  " + c.constraint + "\n}\n");
    EXPECT_FALSE(definition->compile());
    EXPECT_EQ(out_.str(), c.report);
  }
}

// The model writer declares numeric variables only: a scheduling model is refused whole (nothing
// written) rather than written as a text that does not parse; a CP model over integers is written.
TEST_F(SchedulingGenerationTest, ModelWriterRefusesSchedulingModels) {
  const char* const refused[] = {
      SchedulingGenerationJobShop,
      CpProjectModel,
      "using CP;\ndvar interval a size 3;\ndvar interval b size 2;\n"
      "minimize endOf(b);\nsubject to { endBeforeStart(a, b); }\n",
      Oven,
      "using CP;\ndvar interval a[1..2] size 2;\ndvar int x in 0..5;\n"
      "maximize x;\nsubject to { x <= 4; noOverlap(a); }\n",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(load(text)) << out_.str();
    std::ostringstream written;
    EXPECT_THROW(KivQelWriteModel(written, model_->getGeneratedModel()), KivWrongUsage);
    EXPECT_EQ(written.str(), "");
    delete model_;
    model_ = nullptr;
    delete definition_;
    definition_ = nullptr;
  }
  ASSERT_TRUE(load("using CP;\ndvar int x in 0..5;\nmaximize x;\nsubject to { x <= 4; }\n")) << out_.str();
  std::ostringstream written;
  KivQelWriteModel(written, model_->getGeneratedModel());
  EXPECT_EQ(written.str(), "dvar int v1 in 0..5;\nmaximize v1;\nsubject to {\n  v1 <= 4;\n}\n");
}

}  // namespace
