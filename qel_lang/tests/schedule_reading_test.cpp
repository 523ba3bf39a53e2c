// Scheduling models loaded without solver, then read against a schedule set by hand in a
// solution of the modelling layer: a resource-constrained project whose usage is a sum of pulses
// over a set (read point by point against the usage computed from the data, and its capacity
// constraints through the elements of the array of cumul functions), a job shop whose extracted
// nodes are walked and whose machine orders decide its sequence constraints, and the neighbour
// values and orders of a sequence.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../src/eval/nodes/cumul_composite_nodes.h"
#include "../src/eval/nodes/interval_map_nodes.h"
#include "../src/eval/nodes/piecewise_function_nodes.h"
#include "../src/eval/nodes/scheduling_constraint_nodes.h"
#include "cp_model_load_support.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/collected_map.h"
#include "kiv/forall.h"
#include "kiv/linear_expr.h"
#include "kiv/map.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/solution.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/eval/normalizer.h"
#include "kivqel/eval/solution_schedule_getter.h"

namespace {

class ScheduleReadingTest : public CpModelLoadTest {
protected:
  void TearDown() override {
    if (getter_ != nullptr) {
      evaluator()->removeSolutionGetter(getter_);
      delete getter_;
    }
    solution_.end();
    CpModelLoadTest::TearDown();
  }

  KivEnvI* env() const { return env_.getImpl(); }
  KivAdvModelEvaluatorI* evaluator() const { return KivAdvModelEvaluatorI::DefaultOf(env_.getImpl()); }
  // The cell of a map element at the absolute positions.
  KivExtractableI* cell(const char* name, std::initializer_list<KivInt> positions) const {
    auto* map = static_cast<KivMapI*>(model_->getElementTable()->get(name).getObject());
    void* item = nullptr;
    for (KivInt p : positions) {
      item = map->getAtAbsoluteIndex(p).getPointer();
      map = static_cast<KivMapI*>(item);
    }
    return static_cast<KivExtractableI*>(item);
  }
  KivIntervalVarI* interval(const char* name, std::initializer_list<KivInt> positions) const {
    return static_cast<KivIntervalVarI*>(cell(name, positions));
  }
  template <class Class>
  Class* element(const char* name) const {
    return dynamic_cast<Class*>(static_cast<KivRtti*>(model_->getElementTable()->get(name).getObject()));
  }

  // The schedule: the solution the evaluator reads from now on (its stamp moves).
  KivSolution& schedule() {
    if (solution_.isEmpty()) {
      solution_ = KivSolution(env_);
      getter_ = new (env()) KivSolutionScheduleGetterI(env(), solution_);
      evaluator()->setSolutionGetter(getter_);
    }
    return solution_;
  }
  void place(KivIntervalVarI* x, KivInt start, KivInt end) {
    KivSavedIntervalI* saved = schedule().getSavedInterval(KivIntervalVar(x));
    saved->setPresent();
    saved->setStart(start);
    saved->setEnd(end);
    saved->setSize(end - start, end - start);
    evaluator()->advanceStamp();
  }
  void leaveOut(KivIntervalVarI* x) {
    schedule().getSavedInterval(KivIntervalVar(x))->setAbsent();
    evaluator()->advanceStamp();
  }
  // The order of a sequence, replacing any order given before.
  void order(KivIntervalSequenceVarI* s, const std::vector<KivIntervalVarI*>& intervals) {
    KivSolution& solution = schedule();
    KivIntervalSequenceVar handle(s);
    KivSavedSequenceI* saved = solution.contains(handle)
                                   ? static_cast<KivSavedSequenceI*>(solution.getElement(handle))
                                   : solution.addSequenceVar(handle, KivSavedSequenceI::ShowEndsBit);
    saved->clear();
    if (!intervals.empty()) {
      saved->setFirst(intervals.front());
      saved->setLast(intervals.back());
    }
    for (std::size_t i = 0; i + 1 < intervals.size(); ++i) saved->addPrecedence(intervals[i], intervals[i + 1], true);
    evaluator()->advanceStamp();
  }

  KivIntExprI* constant(KivInt value) { return new (env()) KivIntLinTermI(env(), value); }
  // The range of an integer node of the extractable.
  std::pair<KivInt, KivInt> range(KivExtractableI* e) {
    auto* node = static_cast<KivEvalIntExprI*>(evaluator()->getNode(e));
    return {node->getIntMin(), node->getIntMax()};
  }
  // 1 true, 0 false, -1 undecided.
  KivInt truth(KivExtractableI* constraint) {
    auto [lo, hi] = range(constraint);
    return lo == 1 ? 1 : hi == 0 ? 0 : -1;
  }
  KivInt valueAt(KivCumulFunctionExprI* f, KivInt t) {
    auto [lo, hi] = range(new (env()) KivSegmentFunctionValueExprI(env(), KivCumulValue, f, constant(t)));
    EXPECT_EQ(lo, hi) << t;
    return lo;
  }

  KivSolution solution_;
  KivSolutionScheduleGetterI* getter_ = nullptr;
};

TEST_F(ScheduleReadingTest, ProjectUsageIsTheSumOfThePulsesOfTheSchedule) {
  ASSERT_TRUE(load(CpProjectModel)) << out_.str();
  const KivInt duration[4] = {2, 3, 1, 4};
  const KivInt demand[4][2] = {{1, 0}, {2, 1}, {1, 2}, {0, 1}};
  const KivInt capacity[2] = {3, 2};
  struct Schedule {
    const char* what;
    KivInt start[4];
    bool feasible;
  } schedules[] = {
      {"in a row", {0, 2, 5, 6}, true},
      {"tasks 2 and 3 together", {0, 2, 2, 6}, false},
      {"all at once", {0, 0, 0, 0}, false},
      {"tasks 1 and 3 together", {3, 0, 3, 5}, true},
  };
  std::vector<KivAlwaysInIntervalI*> levels = membersOrBelow<KivAlwaysInIntervalI>();
  ASSERT_EQ(levels.size(), 2u);
  auto* forall = onlyMember<KivForAllI>();
  ASSERT_NE(forall, nullptr);
  auto* stock = element<KivCumulFunctionExprI>("stock");
  ASSERT_NE(stock, nullptr);
  for (const Schedule& s : schedules) {
    SCOPED_TRACE(s.what);
    for (KivInt t = 0; t < 4; ++t) place(interval("itvs", {t}), s.start[t], s.start[t] + duration[t]);
    bool feasible = true;
    for (KivInt r = 0; r < 2; ++r) {
      auto* usage = static_cast<KivCumulFunctionExprI*>(cell("usage", {r}));
      // The usage has a node over the comprehension of the tasks.
      EXPECT_NE(dynamic_cast<KivEvalAggregateCumulExprI*>(evaluator()->getNode(usage)), nullptr);
      for (KivInt time = -1; time <= 12; ++time) {
        KivInt expected = 0;
        for (KivInt t = 0; t < 4; ++t)
          if (time >= s.start[t] && time < s.start[t] + duration[t]) expected += demand[t][r];
        EXPECT_EQ(valueAt(usage, time), expected) << "resource " << r << " at " << time;
        feasible = feasible && expected <= capacity[r];
      }
    }
    EXPECT_EQ(feasible, s.feasible);
    // The capacities in the forall read the usages through the array of cumul functions.
    EXPECT_EQ(truth(forall), s.feasible ? 1 : 0);
    // The stock: 5 from time 0, one less at each task's start.
    for (KivInt time = -1; time <= 8; ++time) {
      KivInt expected = time >= 0 ? 5 : 0;
      for (KivInt t = 0; t < 4; ++t)
        if (time >= s.start[t]) --expected;
      EXPECT_EQ(valueAt(stock, time), expected) << time;
    }
    EXPECT_EQ(truth(levels[1]), 1);
  }
  // Outside the forall the element's key is not bound: the usage it stands for is not known.
  auto* element = dynamic_cast<KivCumulFunctionExprSubMapRootI*>(levels[0]->getFunction());
  ASSERT_NE(element, nullptr);
  auto* node = dynamic_cast<KivEvalCumulFunctionExprSubMapExprI*>(evaluator()->getNode(element));
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->isBound());
  std::vector<KivEvalCumulPiece> pieces;
  EXPECT_THROW(node->addPieces(pieces, 1), KivAlgorithm::NotExtractedException);
}

// An interval left out of the schedule adds nothing; without a schedule the usage of intervals
// that are not fixed is not known.
TEST_F(ScheduleReadingTest, UsageWithoutScheduleAndWithAnAbsentTask) {
  ASSERT_TRUE(load(CpProjectModel)) << out_.str();
  auto* usage = static_cast<KivCumulFunctionExprI*>(cell("usage", {0}));
  auto* reading = new (env()) KivSegmentFunctionValueExprI(env(), KivCumulValue, usage, constant(1));
  EXPECT_EQ(range(reading), std::make_pair(KivInt{0}, KivEvalIntMax));
  place(interval("itvs", {0}), 0, 2);
  place(interval("itvs", {1}), 0, 3);
  leaveOut(interval("itvs", {2}));
  place(interval("itvs", {3}), 0, 4);
  EXPECT_EQ(valueAt(usage, 1), 3);
  EXPECT_EQ(valueAt(usage, 2), 2);
}

// A job shop: two machines, each a sequence of the operations it runs (typed by their jobs'
// kinds), without overlap and with transition times between the kinds.
const char* const JobShop =
    "using CP;\n"
    "range Jobs = 1..3;\nrange Machines = 1..2;\n"
    "int dur[Jobs][Machines] = [[3, 2], [2, 4], [4, 1]];\n"
    "tuple Transition { int before; int after; int time; }\n"
    "{Transition} setup = {<1, 2, 1>, <2, 1, 2>, <1, 1, 0>, <2, 2, 0>};\n"
    "dvar interval op[j in Jobs][m in Machines] size dur[j][m];\n"
    "int kind[Jobs] = [1, 2, 1];\n"
    "dvar sequence mach[m in Machines] in all(j in Jobs) op[j][m] types kind;\n"
    "minimize max(j in Jobs) endOf(op[j][2]);\n"
    "subject to {\n"
    "  noOverlap(mach[1], setup);\n"
    "  noOverlap(mach[2]);\n"
    "  forall(j in Jobs) endBeforeStart(op[j][1], op[j][2]);\n"
    "  first(mach[1], op[1][1]);\n"
    "}\n";

// Counts the nodes of each class met by a walk.
class NodeCounter : public KivEvalExprVisitor {
public:
  void visit(KivEvalExprI* node) override { ++counts[node->getClassName()]; }
  std::map<std::string, int> counts;
};

TEST_F(ScheduleReadingTest, JobShopNodesAndMachineOrders) {
  ASSERT_TRUE(load(JobShop)) << out_.str();
  std::vector<KivAdvNoOverlapI*> noOverlaps = membersOf<KivAdvNoOverlapI>();
  ASSERT_EQ(noOverlaps.size(), 2u);
  auto* first = onlyMember<KivAdvSequenceNextConstraintI>();
  ASSERT_NE(first, nullptr);
  auto* forall = onlyMember<KivForAllI>();
  ASSERT_NE(forall, nullptr);

  // The nodes of the members, walked: each constraint over a machine is one scheduling node over
  // the machine's sequence; the transition table is a tuple-set node.
  NodeCounter counter;
  for (KivExtractableI* member : {static_cast<KivExtractableI*>(noOverlaps[0]),
                                  static_cast<KivExtractableI*>(noOverlaps[1]), static_cast<KivExtractableI*>(first)})
    evaluator()->getNode(member)->accept(&counter);
  EXPECT_EQ(counter.counts["KivEvalSchedulingCtI"], 3);
  EXPECT_EQ(counter.counts["KivEvalIntervalSequenceVarI"], 3);
  EXPECT_EQ(counter.counts["KivEvalIntervalVarI"], 1);
  int others = 0;
  for (const auto& [name, count] : counter.counts)
    if (name != "KivEvalSchedulingCtI" && name != "KivEvalIntervalSequenceVarI" && name != "KivEvalIntervalVarI")
      others += count;
  EXPECT_EQ(others, 1) << "the transition table";

  // Without the machines' orders the sequence constraints are undecided.
  for (KivInt j = 0; j < 3; ++j)
    for (KivInt m = 0; m < 2; ++m) place(interval("op", {j, m}), 0, 1);
  EXPECT_EQ(truth(noOverlaps[0]), -1);
  EXPECT_EQ(truth(first), -1);

  auto* m1 = static_cast<KivIntervalSequenceVarI*>(cell("mach", {0}));
  auto* m2 = static_cast<KivIntervalSequenceVarI*>(cell("mach", {1}));
  KivIntervalVarI* op[3][2];
  for (KivInt j = 0; j < 3; ++j)
    for (KivInt m = 0; m < 2; ++m) op[j][m] = interval("op", {j, m});
  // Machine 1 runs jobs 1 (kind 1), 2 (kind 2), 3 (kind 1): setups 1 then 2 between them.
  struct Case {
    const char* what;
    KivInt start[3];
    std::vector<int> jobs;
    KivInt noOverlap;
    KivInt first;
  } cases[] = {
      {"setups respected", {0, 4, 8}, {0, 1, 2}, 1, 1},      {"setup 1 -> 2 missing", {0, 3, 8}, {0, 1, 2}, 0, 1},
      {"setup 2 -> 1 missing", {0, 4, 7}, {0, 1, 2}, 0, 1},  {"job 2 first", {6, 0, 10}, {1, 0, 2}, 1, 0},
      {"job 3 overlaps job 1", {0, 12, 2}, {0, 2, 1}, 0, 1},
  };
  const KivInt duration[3] = {3, 2, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (KivInt j = 0; j < 3; ++j) place(op[j][0], c.start[j], c.start[j] + duration[j]);
    std::vector<KivIntervalVarI*> run;
    for (int j : c.jobs) run.push_back(op[j][0]);
    order(m1, run);
    EXPECT_EQ(truth(noOverlaps[0]), c.noOverlap);
    EXPECT_EQ(truth(first), c.first);
  }
  // Machine 2 without setups: only consecutive operations are compared.
  const KivInt duration2[3] = {2, 4, 1};
  const KivInt start2[3] = {0, 2, 6};
  for (KivInt j = 0; j < 3; ++j) place(op[j][1], start2[j], start2[j] + duration2[j]);
  order(m2, {op[0][1], op[1][1], op[2][1]});
  EXPECT_EQ(truth(noOverlaps[1]), 1);
  order(m2, {op[0][1], op[2][1], op[1][1]});
  EXPECT_EQ(truth(noOverlaps[1]), 0);
  // An empty machine.
  order(m2, {});
  EXPECT_EQ(truth(noOverlaps[1]), -1) << "a sequence without first interval has no order";
}

// The orders of a sequence and the values of the neighbours of its intervals.
const char* const Orders =
    "using CP;\n"
    "dvar interval a[1..3] size 2;\n"
    "dvar interval b[1..3] optional size 2;\n"
    "int ty[1..3] = [7, 8, 9];\n"
    "dvar sequence s in a types ty;\n"
    "dvar sequence t in a;\n"
    "dvar sequence u in b;\n"
    "dexpr int gap = startOfNext(s, a[1], 100) - endOf(a[1]);\n"
    "minimize gap + typeOfPrev(s, a[2], -1, -2) + endOfNext(u, b[1], 50, 60);\n"
    "subject to {\n"
    "  first(s, a[1]);\n"
    "  last(s, a[3]);\n"
    "  prev(s, a[1], a[2]);\n"
    "  before(s, a[2], a[3]);\n"
    "  sameSequence(s, t);\n"
    "  sameCommonSubsequence(s, u, a, b);\n"
    "}\n";

TEST_F(ScheduleReadingTest, NeighbourValuesAndOrdersOfASequence) {
  ASSERT_TRUE(load(Orders)) << out_.str();
  auto* s = element<KivIntervalSequenceVarI>("s");
  auto* t = element<KivIntervalSequenceVarI>("t");
  auto* u = element<KivIntervalSequenceVarI>("u");
  ASSERT_NE(s, nullptr);
  KivIntervalVarI* a[3] = {interval("a", {0}), interval("a", {1}), interval("a", {2})};
  KivIntervalVarI* b[3] = {interval("b", {0}), interval("b", {1}), interval("b", {2})};
  std::vector<KivAdvSequenceExprI*> values = membersOrBelow<KivAdvSequenceExprI>();
  ASSERT_EQ(values.size(), 3u);
  KivAdvSequenceExprI* startOfNext = nullptr;
  KivAdvSequenceExprI* typeOfPrev = nullptr;
  KivAdvSequenceExprI* endOfNext = nullptr;
  for (KivAdvSequenceExprI* v : values)
    (v->getKind() == KivStartOfNext ? startOfNext : v->getKind() == KivTypeOfPrevious ? typeOfPrev : endOfNext) = v;
  ASSERT_TRUE(startOfNext != nullptr && typeOfPrev != nullptr && endOfNext != nullptr);
  std::vector<KivAdvSequenceNextConstraintI*> nexts = membersOf<KivAdvSequenceNextConstraintI>();
  ASSERT_EQ(nexts.size(), 3u);
  auto* before = onlyMember<KivAdvSequenceBeforeConstraintI>();
  std::vector<KivAdvSameSequenceI*> same = membersOf<KivAdvSameSequenceI>();
  ASSERT_EQ(same.size(), 2u);

  // Without an order the values have the widest range of their kind.
  EXPECT_EQ(range(typeOfPrev), std::make_pair(KivInt{0}, KivEvalIntMax));
  EXPECT_EQ(truth(before), -1);

  const KivInt starts[3] = {0, 3, 6};
  for (KivInt i = 0; i < 3; ++i) {
    place(a[i], starts[i], starts[i] + 2);
    place(b[i], starts[i], starts[i] + 2);
  }
  struct Case {
    const char* what;
    std::vector<int> order;
    std::pair<KivInt, KivInt> startOfNext, typeOfPrev;
    KivInt first, last, prev, before;
  } cases[] = {
      {"a1 a2 a3", {0, 1, 2}, {3, 3}, {7, 7}, 1, 1, 1, 1},
      {"a2 a1 a3", {1, 0, 2}, {6, 6}, {-1, -1}, 0, 1, 0, 1},
      {"a3 a2 a1", {2, 1, 0}, {100, 100}, {9, 9}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KivIntervalVarI*> run;
    for (int i : c.order) run.push_back(a[i]);
    order(s, run);
    order(t, run);
    EXPECT_EQ(range(startOfNext), c.startOfNext);
    EXPECT_EQ(range(typeOfPrev), c.typeOfPrev);
    EXPECT_EQ(truth(nexts[0]), c.first);
    EXPECT_EQ(truth(nexts[1]), c.last);
    EXPECT_EQ(truth(nexts[2]), c.prev);
    EXPECT_EQ(truth(before), c.before);
    EXPECT_EQ(truth(same[0]), 1);
  }
  // t in another order.
  order(t, {a[0], a[1], a[2]});
  EXPECT_EQ(truth(same[0]), 0);

  // u over b, mapped onto s over a: the same order of the intervals present in both.
  order(s, {a[0], a[1], a[2]});
  order(u, {b[0], b[1], b[2]});
  EXPECT_EQ(truth(same[1]), 1);
  order(u, {b[1], b[0], b[2]});
  EXPECT_EQ(truth(same[1]), 0);
  leaveOut(b[1]);
  order(u, {b[0], b[2]});
  EXPECT_EQ(truth(same[1]), 1) << "a[2] has no present counterpart";
  // endOfNext of b[1], which is absent: its absent value; of b[3] (last): the last value.
  EXPECT_EQ(range(endOfNext), std::make_pair(KivInt{2 + 6}, KivInt{2 + 6})) << "b[1] is followed by b[3]";
  order(u, {b[2], b[0]});
  EXPECT_EQ(range(endOfNext), std::make_pair(KivInt{50}, KivInt{50})) << "b[1] is last";
  leaveOut(b[0]);
  order(u, {b[2]});
  EXPECT_EQ(range(endOfNext), std::make_pair(KivInt{60}, KivInt{60})) << "b[1] is absent";

  // The different lengths of sameSequence, and an interval outside the order.
  order(t, {a[0], a[1]});
  try {
    truth(same[0]);
    ADD_FAILURE() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "sameSequence: sizes mismatch!");
  }
  order(s, {a[1], a[2]});
  try {
    range(startOfNext);
    ADD_FAILURE() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivSequenceExpr: the interval is not in the sequence");
  }
}

// The overlap length of two intervals, of an interval and a window, and of an absent interval.
TEST_F(ScheduleReadingTest, OverlapLengthsOfTheSchedule) {
  ASSERT_TRUE(
      load("using CP;\ndvar interval x size 5..10;\ndvar interval y size 5..10;\ndvar interval z optional size 5;\n"
           "minimize overlapLength(x, y) + overlapLength(x, 5, 15) + overlapLength(z, x, 7);\n"
           "subject to { startOf(x) >= 0; }\n"))
      << out_.str();
  auto* x = element<KivIntervalVarI>("x");
  auto* y = element<KivIntervalVarI>("y");
  auto* z = element<KivIntervalVarI>("z");
  std::vector<KivOverlapVarExprI*> pairs = membersOrBelow<KivOverlapVarExprI>();
  ASSERT_EQ(pairs.size(), 2u);
  if (pairs[0]->getInterval() != x) std::swap(pairs[0], pairs[1]);
  auto* window = static_cast<KivOverlapConstExprI*>(findBelowMembers(KivOverlapConstExprI::GetTypeInfo()));
  ASSERT_NE(window, nullptr);
  struct Case {
    KivInt x0, x1, y0, y1, xy, xw;
  } cases[] = {{0, 10, 5, 15, 5, 5}, {0, 5, 5, 10, 0, 0}, {6, 12, 0, 8, 2, 6}, {20, 30, 0, 5, 0, 0}};
  leaveOut(z);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << ".." << c.x1 << " and " << c.y0 << ".." << c.y1);
    place(x, c.x0, c.x1);
    place(y, c.y0, c.y1);
    EXPECT_EQ(range(pairs[0]), std::make_pair(c.xy, c.xy));
    EXPECT_EQ(range(window), std::make_pair(c.xw, c.xw));
    EXPECT_EQ(range(pairs[1]), std::make_pair(KivInt{7}, KivInt{7}));
  }
  place(x, 10, 20);
  place(z, 8, 13);
  EXPECT_EQ(range(pairs[1]), std::make_pair(KivInt{3}, KivInt{3}));
}

// The arrays of intervals the scheduling constraints take have nodes of their own that give the
// nodes of their intervals in order: a whole array, two items appended, the array of a comprehension.
TEST_F(ScheduleReadingTest, ArraysOfIntervalsHaveNodes) {
  ASSERT_TRUE(
      load("using CP;\nrange Tasks = 1..3;\ndvar interval task[t in Tasks] size 2;\n"
           "dvar interval assign[t in Tasks][w in 1..2] optional size 2;\n"
           "dvar interval project;\ndvar interval shadow;\n"
           "subject to {\n  span(project, task);\n  synchronize(shadow, append(task[1], task[3]));\n"
           "  noOverlap(all(t in Tasks : t != 2) assign[t][1]);\n}\n"))
      << out_.str();
  struct Case {
    KivExtractableCollectedMapI* map;
    std::vector<KivExtractableI*> items;
    KivTypeToken node;
  } cases[] = {
      {onlyMember<KivAdvSpanI>()->getSlaves(),
       {cell("task", {0}), cell("task", {1}), cell("task", {2})},
       KivEvalExtractableCollectedMapI::GetTypeInfo()},
      {onlyMember<KivAdvSynchronizeI>()->getSlaves(),
       {cell("task", {0}), cell("task", {2})},
       KivEvalExtractableCollectedMapI::GetTypeInfo()},
      {onlyMember<KivAdvNoOverlapI>()->getIntervals(),
       {cell("assign", {0, 0}), cell("assign", {2, 0})},
       KivEvalRealExtractableCollectedMapI::GetTypeInfo()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map->getClassName());
    KivEvalExprI* node = evaluator()->getNode(c.map);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getTypeInfo(), c.node);
    std::vector<KivEvalIntervalExprI*> intervals =
        static_cast<KivEvalExtractableCollectedMapI*>(node)->makeEvalIntervalArray();
    ASSERT_EQ(intervals.size(), c.items.size());
    for (std::size_t i = 0; i < intervals.size(); ++i)
      EXPECT_EQ(static_cast<KivExtractableI*>(intervals[i]->getSubstitution()), c.items[i]) << i;
  }
}

}  // namespace

// A cumul function written out as a long chain of pulses with `+` and `-` (not with `sum`) is
// extracted, walked and read without one level of recursion per term: its value at each time is
// the signed sum of the heights of the terms whose interval covers it.
TEST_F(ScheduleReadingTest, LongExplicitPulseChainIsRead) {
  constexpr int Terms = 40000;
  constexpr int Intervals = 1000;
  auto sign = [](int i) { return i % 5 == 4 ? -1 : 1; };
  auto height = [](int i) { return i % 3 + 1; };
  std::string chain = "pulse(a[1], 1)";
  for (int i = 1; i < Terms; ++i)
    chain += std::string(sign(i) < 0 ? " - " : " + ") + "pulse(a[" + std::to_string(i % Intervals + 1) + "], " +
             std::to_string(height(i)) + ")";
  ASSERT_TRUE(load("using CP;\ndvar interval a[1..1000] size 1..10;\ncumulFunction f = " + chain +
                   ";\nsubject to {\n  f <= 5000;\n}\n"))
      << out_.str().substr(0, 2000);
  auto* f = element<KivCumulFunctionExprI>("f");
  ASSERT_NE(f, nullptr);
  auto* level = onlyMember<KivAlwaysInIntervalI>();
  ASSERT_NE(level, nullptr);
  // The weight of each interval: the signed heights of its terms.
  std::vector<KivInt> weight(Intervals, 0);
  for (int i = 0; i < Terms; ++i) weight[i % Intervals] += sign(i) * height(i);
  auto start = [](int k) { return KivInt{k % 7}; };
  auto end = [](int k) { return KivInt{k % 7 + 1 + k % 3}; };
  for (int k = 0; k < Intervals; ++k) place(interval("a", {k}), start(k), end(k));
  KivInt highest = 0;
  for (KivInt time = -1; time <= 10; ++time) {
    KivInt expected = 0;
    for (int k = 0; k < Intervals; ++k)
      if (time >= start(k) && time < end(k)) expected += weight[k];
    EXPECT_EQ(valueAt(f, time), expected) << time;
    highest = std::max(highest, expected);
  }
  EXPECT_EQ(truth(level), highest <= 5000 ? 1 : 0);
  // The nodes of the constraint, walked: every term once.
  NodeCounter counter;
  evaluator()->getNode(level)->accept(&counter);
  EXPECT_EQ(counter.counts["KivEvalAdvCumulVarAtomI"], Terms);
}

// Functions measured on intervals: a calendar of an array chosen by the forall's index, and one
// chosen by a constant index, read at the starts of the schedule.
TEST_F(ScheduleReadingTest, FunctionsOfIntervalsFromAnArrayOfCalendars) {
  ASSERT_TRUE(
      load("using CP;\n"
           "pwlFunction cals[i in 1..2] = piecewise{ 0 -> 5 * i; i }(0, 100);\n"
           "dvar interval t[i in 1..2] size 3;\n"
           "maximize startEval(t[1], cals[2]);\n"
           "subject to {\n  forall(i in 1..2) startEval(t[i], cals[i]) <= 105;\n}\n"))
      << out_.str();
  auto* forall = onlyMember<KivForAllI>();
  ASSERT_NE(forall, nullptr);
  std::vector<KivIntervalVarEvalI*> evaluations = membersOrBelow<KivIntervalVarEvalI>();
  ASSERT_FALSE(evaluations.empty());
  // The forall's calendar is an element chosen by its index, the objective's a function itself.
  KivIntervalVarEvalI* objective = nullptr;
  int chosen = 0;
  for (KivIntervalVarEvalI* e : evaluations) {
    if (dynamic_cast<KivAdvPiecewiseFunctionSubMapRootI*>(e->getFunctionExpr()) != nullptr)
      ++chosen;
    else if (e->getInterval() == interval("t", {0}))
      objective = e;
  }
  EXPECT_EQ(chosen, 1);
  // cals[i]: 100 up to 5 * i, then rising by i.
  auto calendar = [](KivInt i, KivInt x) { return x < 5 * i ? 100 : 100 + i * (x - 5 * i); };
  struct Case {
    KivInt start1, start2;
  } cases[] = {{2, 3}, {2, 13}, {11, 3}, {10, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start1 << ", " << c.start2);
    place(interval("t", {0}), c.start1, c.start1 + 3);
    place(interval("t", {1}), c.start2, c.start2 + 3);
    const bool holds = calendar(1, c.start1) <= 105 && calendar(2, c.start2) <= 105;
    EXPECT_EQ(truth(forall), holds ? 1 : 0);
    if (objective != nullptr) {
      KivNum lb = 0, ub = 0;
      static_cast<KivEvalNumExprI*>(evaluator()->getNode(objective))->getRange(lb, ub);
      EXPECT_EQ(lb, calendar(2, c.start1));
      EXPECT_EQ(ub, calendar(2, c.start1));
    }
  }
  EXPECT_NE(objective, nullptr);
}

// The element of an array of functions chosen by an index: asked for every element, its
// normalisation extracts each function of the array; a piecewise aggregate asks for that while it
// normalises its bodies and gives the normaliser's flags back. An element has no body to normalise.
TEST_F(ScheduleReadingTest, ElementsOfAnArrayOfFunctionsNormalisedAll) {
  ASSERT_TRUE(
      load("using CP;\n"
           "pwlFunction cals[i in 1..3] = piecewise{ 0 -> 5 * i; i }(0, 100);\n"
           "pwlFunction rising = piecewise(i in 1..2){ i -> 5 * i; 0 }(0, 0);\n"
           "dvar interval t[i in 1..2] size 3;\n"
           "subject to {\n  forall(i in 1..2) startEval(t[i], cals[i]) <= 105;\n}\n"))
      << out_.str();
  auto* forall = onlyMember<KivForAllI>();
  ASSERT_NE(forall, nullptr);
  KivAdvPiecewiseFunctionSubMapRootI* chosen = nullptr;
  for (KivIntervalVarEvalI* e : membersOrBelow<KivIntervalVarEvalI>())
    if (auto* root = dynamic_cast<KivAdvPiecewiseFunctionSubMapRootI*>(e->getFunctionExpr())) chosen = root;
  ASSERT_NE(chosen, nullptr);
  evaluator()->getNode(forall);
  auto* node = dynamic_cast<KivEvalAdvPiecewiseFunctionSubMapRootI*>(evaluator()->getEvalExpr(chosen));
  ASSERT_NE(node, nullptr);
  auto* cals = static_cast<KivMapI*>(model_->getElementTable()->get("cals").getObject());
  auto function = [&](KivInt i) { return static_cast<KivExtractableI*>(cals->getAtAbsoluteIndex(i).getPointer()); };
  for (KivInt i = 0; i < 3; ++i) EXPECT_EQ(evaluator()->getEvalExpr(function(i)), nullptr) << i;

  KivEvalNormalizer normalizer(static_cast<KivQelModelEvaluatorI*>(evaluator()));
  node->normalize(&normalizer);
  EXPECT_EQ(evaluator()->getEvalExpr(function(2)), nullptr);
  normalizer.setNormalizesAllElements(true);
  node->normalize(&normalizer);
  for (KivInt i = 0; i < 3; ++i) {
    auto* f = dynamic_cast<KivEvalAdvPiecewiseFunctionI*>(evaluator()->getEvalExpr(function(i)));
    ASSERT_NE(f, nullptr) << i;
    EXPECT_EQ(f->getSource(), function(i));
  }
  try {
    node->normalizeBody(&normalizer);
    ADD_FAILURE() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivEvalAdvPiecewiseFunctionSubMapExprI::computeRange() should not be invoked");
  }
  auto* rising = element<KivExtractableI>("rising");
  ASSERT_NE(rising, nullptr);
  KivEvalExprI* aggregate = evaluator()->getNode(rising);
  ASSERT_NE(dynamic_cast<KivEvalAggregatePiecewiseFunctionI*>(aggregate), nullptr);
  normalizer.setNormalizesAllElements(false);
  aggregate->normalize(&normalizer);
  EXPECT_FALSE(normalizer.normalizesAllElements());
  EXPECT_FALSE(normalizer.toleratesFreeIndexes());
}
