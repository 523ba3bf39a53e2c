// Sequences, state functions and the schedule's precedences in solutions of the CP solver: what a
// stored solution holds against the solver's own accessors and the start times of the schedule, and
// what restoring an edited solution imposes (the reversed order of a sequence, the precedences of a
// schedule, the segments of a state function).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cp_model_support.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_prec_graph.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/solution.h"
#include "kiv/solution_manager.h"

namespace {

// Four intervals on one machine; the state function holds state i mod 2 over interval i.
const char* const SolutionSchedulesModel = R"(using CP;
int d[1..4] = [3, 2, 4, 1];
dvar interval t[i in 1..4] in 0..40 size d[i];
dvar sequence s in all(i in 1..4) t[i];
stateFunction f;
minimize max(i in 1..4) endOf(t[i]);
subject to {
  noOverlap(s);
  forall(i in 1..4) alwaysEqual(f, t[i], i mod 2);
}
)";

constexpr KivInt SequenceRestoreBit = 256;
constexpr KivInt FunctionRestoreBit = 2048;

class CpSolutionSchedules : public CpModelTest {
protected:
  void SetUp() override {
    CpModelTest::SetUp();
    cp_ = KivCP(env_);
    cp_.setParameter("LogVerbosity", "Quiet");
    cp_.setParameter("Workers", 1);
    ASSERT_TRUE(generate(SolutionSchedulesModel)) << out_.str();
    sequence_ = KivIntervalSequenceVar(static_cast<KivIntervalSequenceVarI*>(model_->getElement("s")->asSequence()));
    function_ = static_cast<KivStateFunctionI*>(model_->getElement("f")->asStateFunction());
    for (KivInt i = 0; i < sequence_.getImpl()->getSize(); ++i)
      intervals_.push_back(static_cast<KivIntervalVarI*>(sequence_.getImpl()->getInterval(i)));
    ASSERT_EQ(intervals_.size(), 4u);
  }
  // The intervals by the start times of the solution in force.
  std::vector<KivIntervalVarI*> byStart() {
    std::vector<KivIntervalVarI*> order = intervals_;
    std::sort(order.begin(), order.end(), [&](KivIntervalVarI* a, KivIntervalVarI* b) {
      return cp_._getStart(KivIntervalVar(a)) < cp_._getStart(KivIntervalVar(b));
    });
    return order;
  }
  // The sequence's order as the solver answers it.
  std::vector<KivIntervalVarI*> solverOrder() {
    std::vector<KivIntervalVarI*> order;
    for (KivIntervalVar v = cp_._getFirst(sequence_); v.getImpl(); v = cp_._getNext(sequence_, v))
      order.push_back(v.getImpl());
    return order;
  }
  KivInt stateOf(const KivIntervalVarI* interval) const {
    return static_cast<KivInt>(std::find(intervals_.begin(), intervals_.end(), interval) - intervals_.begin() + 1) % 2;
  }

  KivIntervalSequenceVar sequence_;
  KivStateFunctionI* function_ = nullptr;
  std::vector<KivIntervalVarI*> intervals_;
};

TEST_F(CpSolutionSchedules, StoredSequenceAndFunctionFollowTheSolution) {
  cp_.startNewSearch();
  ASSERT_TRUE(cp_.next());
  KivSolution solution(env_);
  KivSavedSequenceI* saved = solution.addSequenceVar(sequence_, SequenceRestoreBit);
  KivSavedStateFunctionI* savedFunction = solution.addStateFunction(KivExtractable(function_), FunctionRestoreBit);
  solution.store(cp_.getImpl());

  // The order: first, last and the next arcs against the accessors and the start times.
  std::vector<KivIntervalVarI*> order = byStart();
  EXPECT_EQ(solverOrder(), order);
  EXPECT_EQ(saved->getFirst(), order.front());
  EXPECT_EQ(saved->getLast(), order.back());
  for (std::size_t k = 0; k + 1 < order.size(); ++k) EXPECT_EQ(saved->getNext(order[k]), order[k + 1]) << k;
  EXPECT_EQ(saved->getNext(order.back()), nullptr);

  // The segments: contiguous, each of the value the solver reads at its start, and every interval
  // inside a segment of its own state.
  ASSERT_GT(savedFunction->getSegmentCount(), 0);
  const KivStateFunctionExprI* f = function_;
  for (KivInt i = 0; i < savedFunction->getSegmentCount(); ++i) {
    const KivSavedStateFunctionI::SegmentI* s = savedFunction->getSegment(i);
    EXPECT_LT(s->start, s->end) << i;
    if (s->start >= KivIntervalMin && s->start < KivIntervalMax) {
      EXPECT_EQ(cp_._getValue(f, s->start), s->value) << i;
    }
    if (savedFunction->isComplete() && i > 0) {
      EXPECT_EQ(savedFunction->getSegment(i - 1)->end, s->start) << i;
    }
  }
  for (KivIntervalVarI* interval : intervals_) {
    KivInt start = cp_._getStart(KivIntervalVar(interval)), end = cp_._getEnd(KivIntervalVar(interval));
    bool covered = false;
    for (const KivSavedStateFunctionI::SegmentI* s : *savedFunction)
      covered = covered || (s->start <= start && end <= s->end && s->value == stateOf(interval));
    EXPECT_TRUE(covered) << interval->getName();
  }
  cp_.endSearch();
  solution.end();
}

TEST_F(CpSolutionSchedules, RestoredSequenceImposesItsOrder) {
  cp_.startNewSearch();
  ASSERT_TRUE(cp_.next());
  std::vector<KivIntervalVarI*> found = byStart();
  cp_.endSearch();

  // The reversed order of the first solution, as next arcs with first and last.
  std::vector<KivIntervalVarI*> reversed(found.rbegin(), found.rend());
  KivSolution solution(env_);
  KivSavedSequenceI* saved = solution.addSequenceVar(sequence_, SequenceRestoreBit);
  saved->setFirst(reversed.front());
  saved->setLast(reversed.back());
  for (std::size_t k = 0; k + 1 < reversed.size(); ++k) saved->addPrecedence(reversed[k], reversed[k + 1], true);
  ASSERT_TRUE(cp_.getImpl()->restore(solution));
  EXPECT_EQ(byStart(), reversed);
  EXPECT_EQ(solverOrder(), reversed);

  // Without the mask's sequence bit the ends are not imposed, the arcs still are.
  saved->setMask(0);
  ASSERT_TRUE(cp_.getImpl()->restore(solution));
  EXPECT_EQ(byStart(), reversed);
  solution.end();
}

TEST_F(CpSolutionSchedules, RestoredFunctionImposesItsSegments) {
  cp_.startNewSearch();
  ASSERT_TRUE(cp_.next());
  KivSolution solution(env_);
  KivSavedStateFunctionI* saved = solution.addStateFunction(KivExtractable(function_), FunctionRestoreBit);
  solution.store(cp_.getImpl());
  cp_.endSearch();

  // The interval of state 1 that starts first is moved by the function alone: no state before 10
  // and the saved states from 10 on, shifted by 10.
  KivSolution shifted(env_);
  KivSavedStateFunctionI* moved = shifted.addStateFunction(KivExtractable(function_), FunctionRestoreBit);
  moved->addSegment(0, 10, -1);
  std::vector<std::pair<KivInt, KivInt>> states;
  for (const KivSavedStateFunctionI::SegmentI* s : *saved)
    if (s->value >= 0 && s->start >= 0 && s->end <= 40) {
      moved->addSegment(s->start + 10, s->end + 10, s->value);
      states.emplace_back(s->start + 10, s->value);
    }
  ASSERT_FALSE(states.empty());
  ASSERT_TRUE(cp_.getImpl()->restore(shifted));
  const KivStateFunctionExprI* f = function_;
  EXPECT_EQ(cp_._getValue(f, 5), -1);
  for (const auto& [start, value] : states) EXPECT_EQ(cp_._getValue(f, start), value) << start;
  for (KivIntervalVarI* interval : intervals_) EXPECT_GE(cp_._getStart(KivIntervalVar(interval)), 10);

  // Without the function bit nothing is restored: the earliest schedule starts at 0 again.
  moved->setMask(0);
  ASSERT_TRUE(cp_.getImpl()->restore(shifted));
  KivInt earliest = KivIntervalMax;
  for (KivIntervalVarI* interval : intervals_) earliest = std::min(earliest, cp_._getStart(KivIntervalVar(interval)));
  EXPECT_EQ(earliest, 0);
  shifted.end();
  solution.end();
}

// The schedule's precedences (the state function's runs of one state; the machine's order belongs to
// its sequence) hold in the solution they were stored from, and again in the solution a restore of
// them ends in; on a schedule moved away from them the restore fails.
TEST_F(CpSolutionSchedules, SchedulePrecedencesHoldAndAreRestored) {
  KivSolutionManagerI* manager = cp_.getImpl()->getSolutionManager();
  cp_.startNewSearch();
  ASSERT_TRUE(cp_.next());
  KivSolutionOperationsI* ops = manager->getOperations(KivSchedGlobalExtractableI::GetTypeIndex());
  ASSERT_NE(ops, manager->getDefaultOperations());
  ops->setFlags(KivSolutionOperationsI::StoreUnextracted | KivSolutionOperationsI::RestoreUnextracted);
  KivSolution solution(env_);
  KivSavedScheduleI* saved =
      solution.addSchedule(KivExtractable(KivSchedGlobalExtractableI::Ensure(env_.getImpl())), 0);
  solution.store(cp_.getImpl());
  ASSERT_NE(saved->getGraph(), nullptr);
  const KivSavedPrecGraphI* graph = saved->getGraph();
  // Every arc as (before, after, kind), checked against the times of the solution in force.
  struct Arc {
    KivIntervalVar a, b;
    KivInt kind;
  };
  std::vector<Arc> arcs;
  for (KivInt n = 0; n < graph->getNodeCount(); ++n) {
    const KivSavedPrecGraphI::NodeI* node = graph->getNodeAt(n);
    for (KivInt k = 0; k < node->getOutArcCount(); ++k) {
      const KivSavedPrecGraphI::ArcI* arc = node->getOutArc(k);
      arcs.push_back({KivIntervalVar(static_cast<KivIntervalVarI*>(node->interval)),
                      KivIntervalVar(static_cast<KivIntervalVarI*>(arc->target->interval)), arc->kind});
    }
  }
  auto holds = [&](const Arc& arc) {
    KivInt from = (arc.kind & 1) != 0 ? cp_._getStart(arc.a) : cp_._getEnd(arc.a);
    KivInt to = (arc.kind & 2) != 0 ? cp_._getEnd(arc.b) : cp_._getStart(arc.b);
    return from <= to;
  };
  // Two states alternate on four intervals: at least one run follows another.
  EXPECT_FALSE(arcs.empty());
  for (const Arc& arc : arcs) EXPECT_TRUE(holds(arc));
  cp_.endSearch();
  ASSERT_TRUE(cp_.getImpl()->restore(solution));
  for (const Arc& arc : arcs) EXPECT_TRUE(holds(arc));
  // The first arc reversed as well: a cycle, which no schedule meets.
  saved->addPrecedence(arcs.front().b.getImpl(), arcs.front().a.getImpl(), 0);
  EXPECT_FALSE(cp_.getImpl()->restore(solution));
  solution.end();
}

// A model written while a search runs shows the intervals' current windows: at a solution, each
// interval present at its start, end and length.
TEST_F(CpSolutionSchedules, ModelWrittenDuringSearchShowsTheWindows) {
  cp_.startNewSearch();
  ASSERT_TRUE(cp_.next());
  std::ostringstream os;
  cp_.getImpl()->writeModel(os, true);
  for (KivIntervalVarI* interval : intervals_) {
    KivIntervalVar v(interval);
    std::string window = "intervalVar(present, start=" + std::to_string(cp_._getStart(v)) +
                         ", end=" + std::to_string(cp_._getEnd(v)) + ", length=" + std::to_string(cp_._getLength(v)) +
                         ")";
    EXPECT_NE(os.str().find(window), std::string::npos) << window << "\n" << os.str();
  }
  // The sequence has no name of its own: it is written under a generated one, never as "".
  EXPECT_EQ(os.str().find("\"\""), std::string::npos) << os.str();
  cp_.endSearch();
}

}  // namespace

namespace {

// Decision expressions over a schedule and the printed solution of a CP model read the solver's
// schedule: the heights of a cumul function at an interval's start and end, an interval's start,
// and the intervals and the sequence as solution tuples.
class CpScheduleValues : public CpModelTest {
protected:
  KivInt integer(const char* name) {
    model_->clearCaches(false);
    return model_->getElement(name)->asInt();
  }
};

TEST_F(CpScheduleValues, DecisionExpressionsAndPrintedSolutionReadTheSchedule) {
  cp_ = KivCP(env_);
  cp_.setParameter("LogVerbosity", "Quiet");
  ASSERT_TRUE(generate(R"(using CP;
int d[1..2] = [3, 2];
dvar interval t[i in 1..2] in 0..10 size d[i];
cumulFunction u = pulse(t[1], 2) + pulse(t[2], 3) + stepAtStart(t[1], 1);
dexpr int h = heightAtStart(t[1], u);
dexpr int e = heightAtEnd(t[2], u, 9);
dexpr int st = startOf(t[2]);
dvar sequence s in all(i in 1..2) t[i];
dvar interval o optional in 0..10 size 1;
minimize endOf(t[2]) + presenceOf(o);
subject to { endBeforeStart(t[1], t[2]); noOverlap(s); }
)")) << out_.str();
  ASSERT_TRUE(cp_.solve());
  auto* seq = static_cast<KivIntervalSequenceVarI*>(model_->getElement("s")->asSequence());
  const KivIntervalVar first(static_cast<KivIntervalVarI*>(seq->getInterval(0)));
  const KivIntervalVar second(static_cast<KivIntervalVarI*>(seq->getInterval(1)));
  // At its start t[1] carries its pulse and its step; a pulse does not count at an interval's end.
  EXPECT_EQ(integer("h"), 3);
  EXPECT_EQ(integer("e"), 0);
  EXPECT_EQ(integer("st"), cp_._getStart(second));
  std::ostringstream printed;
  model_->printSolution(printed);
  auto tuple = [&](const KivIntervalVar& v) {
    return "<1 " + std::to_string(cp_._getStart(v)) + " " + std::to_string(cp_._getEnd(v)) + " " +
           std::to_string(cp_._getSize(v)) + ">";
  };
  EXPECT_NE(printed.str().find("t = [" + tuple(first) + " " + tuple(second) + "];"), std::string::npos)
      << printed.str();
  // An absent interval: 0 for presence, start, end and size.
  EXPECT_NE(printed.str().find("o = <0 0 0 0>;"), std::string::npos) << printed.str();
  // The sequence in its order: t[1] first at position 0 (declared 0), then t[2].
  const std::string sequence =
      "s = {<\"\" 0 0 0 " + std::to_string(cp_._getStart(first)) + " " + std::to_string(cp_._getEnd(first)) +
      " 3> <\"\" 1 1 1 " + std::to_string(cp_._getStart(second)) + " " + std::to_string(cp_._getEnd(second)) + " 2>};";
  EXPECT_NE(printed.str().find(sequence), std::string::npos) << printed.str();
}

}  // namespace
