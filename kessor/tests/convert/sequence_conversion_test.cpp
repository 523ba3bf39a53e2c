// Sequences and no-overlap converted from the modelling language: a job shop, an open shop and a
// machine with setup times, their starts fixed to known optimal schedules, propagate to the
// schedule's makespan; the same schedule with one operation moved by one unit onto another one of
// its machine fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "extraction/qel/qel_model_support.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/sequence.h"

namespace {

class SequenceConversionTest : public QelModelTest {
protected:
  // Extracts the text and propagates; false when propagation fails.
  bool propagates(const std::string& text) {
    extract(text);
    if (HasFatalFailure()) return false;
    return solver().getImpl()->propagate();
  }
};

// ft06 (job shop; rows of machine and duration pairs) with an optimal schedule (makespan 55).
const char* const JobShopModel = R"(using CP;
int nbJobs = 6;
int nbMchs = 6;
range Jobs = 0..nbJobs-1;
range Mchs = 0..nbMchs-1;
tuple Operation { int mch; int pt; };
Operation Ops[Jobs][Mchs] = [
  [<2,1>, <0,3>, <1,6>, <3,7>, <5,3>, <4,6>],
  [<1,8>, <2,5>, <4,10>, <5,10>, <0,10>, <3,4>],
  [<2,5>, <3,4>, <5,8>, <0,9>, <1,1>, <4,7>],
  [<1,5>, <0,5>, <2,5>, <3,3>, <4,8>, <5,9>],
  [<2,9>, <1,3>, <4,5>, <5,4>, <0,3>, <3,1>],
  [<1,3>, <3,3>, <5,9>, <0,10>, <4,4>, <2,1>]
];
int S[Jobs][Mchs] = [[5, 6, 16, 30, 38, 49], [0, 8, 13, 28, 38, 48], [0, 5, 9, 18, 27, 42],
                     [8, 13, 22, 27, 30, 45], [13, 22, 25, 41, 48, 52], [13, 16, 19, 28, 38, 42]];
dvar interval itvs[j in Jobs][o in Mchs] size Ops[j][o].pt;
dvar sequence mchs[m in Mchs] in all(j in Jobs, o in Mchs : Ops[j][o].mch == m) itvs[j][o];
dvar int makespan in 0..1000;
minimize max(j in Jobs) endOf(itvs[j][nbMchs-1]);
subject to {
  forall(m in Mchs) noOverlap(mchs[m]);
  forall(j in Jobs, o in 0..nbMchs-2) endBeforeStart(itvs[j][o], itvs[j][o+1]);
  makespan == max(j in Jobs) endOf(itvs[j][nbMchs-1]);
  forall(j in Jobs, o in Mchs) startOf(itvs[j][o]) == S[j][o] + (j == MJ && o == MO ? MD : 0);
}
)";

// A 5 x 5 open shop with an optimal schedule (makespan 68).
const char* const OpenShopModel = R"(using CP;
int n = 5;
range Jobs = 1..n;
range Mchs = 1..n;
int duration[Jobs][Mchs] = [[4, 19, 18, 7, 6], [9, 16, 14, 1, 9], [6, 14, 8, 8, 10], [14, 9, 9, 13, 6],
                            [3, 10, 4, 2, 16]];
int S[Jobs][Mchs] = [[50, 0, 19, 37, 44], [14, 52, 0, 23, 34], [54, 28, 46, 10, 0], [0, 19, 37, 46, 59],
                     [34, 42, 14, 0, 18]];
dvar interval op[j in Jobs][m in Mchs] size duration[j][m];
dvar int makespan in 0..1000;
minimize max(j in Jobs, m in Mchs) endOf(op[j][m]);
subject to {
  forall(j in Jobs) noOverlap(all(m in Mchs) op[j][m]);
  forall(m in Mchs) noOverlap(all(j in Jobs) op[j][m]);
  makespan == max(j in Jobs, m in Mchs) endOf(op[j][m]);
  forall(j in Jobs, m in Mchs) startOf(op[j][m]) == S[j][m] + (j == MJ && m == MO ? MD : 0);
}
)";

// One machine, 12 jobs of 3 types with release dates and a setup matrix (makespan 85).
const char* const SetupModel = R"(using CP;
int n = 12;
range Jobs = 1..n;
int type[Jobs] = [0, 2, 1, 1, 1, 2, 1, 2, 0, 2, 0, 0];
int duration[Jobs] = [9, 9, 3, 5, 10, 5, 4, 4, 3, 5, 7, 9];
int release[Jobs] = [23, 6, 23, 10, 3, 19, 6, 7, 36, 31, 36, 26];
tuple Setup { int t1; int t2; int time; };
{Setup} setupTimes = {<0,0,0>, <0,1,10>, <0,2,3>, <1,0,5>, <1,1,0>, <1,2,8>, <2,0,8>, <2,1,7>, <2,2,0>};
int S[Jobs] = [31, 71, 23, 13, 3, 80, 18, 62, 56, 66, 49, 40];
dvar interval job[j in Jobs] in release[j]..10000 size duration[j];
dvar sequence machine in job types type;
dvar int makespan in 0..10000;
minimize max(j in Jobs) endOf(job[j]);
subject to {
  noOverlap(machine, setupTimes, 1);
  makespan == max(j in Jobs) endOf(job[j]);
  forall(j in Jobs) startOf(job[j]) == S[j] + (j == MJ ? MD : 0);
}
)";

// The model with the moved operation (job, operation or machine, shift) given as data.
std::string sequenceConversionModel(const char* model, int job, int position, int shift) {
  return "int MJ = " + std::to_string(job) + ";\nint MO = " + std::to_string(position) +
         ";\nint MD = " + std::to_string(shift) + ";\n" + model;
}

struct SequenceConversionCase {
  const char* what;
  const char* model;
  int job, position, shift;
  bool fails;
  KivInt makespan;
};

// The moves were checked against the schedules by hand: each puts an operation onto another one
// of its machine and keeps every other constraint of the model.
const SequenceConversionCase SequenceConversionCases[] = {
    {"JobShopOptimum", JobShopModel, -1, -1, 0, false, 55},   {"JobShopMovedLater", JobShopModel, 0, 2, 1, true, 0},
    {"JobShopMovedEarlier", JobShopModel, 4, 3, -1, true, 0}, {"OpenShopOptimum", OpenShopModel, 0, 0, 0, false, 68},
    {"OpenShopMoved", OpenShopModel, 4, 1, 1, true, 0},       {"SetupOptimum", SetupModel, 0, 0, 0, false, 85},
    {"SetupMovedLater", SetupModel, 1, 0, 1, true, 0},        {"SetupMovedEarlier", SetupModel, 10, 0, -1, true, 0},
};

class SequenceConversionSchedules : public SequenceConversionTest,
                                    public ::testing::WithParamInterface<SequenceConversionCase> {};

// Under the unsigned timetable (the default) and under the sequence timetable (algorithm 0).
TEST_P(SequenceConversionSchedules, FixedStartsPropagateToTheMakespan) {
  const SequenceConversionCase& c = GetParam();
  for (int algorithm : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "TimetablingAlgorithm " << algorithm);
    if (algorithm == 0) restart();
    solver().setParameter("TimetablingAlgorithm", algorithm);
    bool ok = propagates(sequenceConversionModel(c.model, c.job, c.position, c.shift));
    if (HasFatalFailure()) return;
    EXPECT_EQ(ok, !c.fails);
    if (!ok || c.fails) continue;
    // Each machine's resource holds the timetable of the algorithm.
    const ZovRevPtrStack& sequences = solver().getImpl()->makeScheduler()->getRegistry(ZovsSchedulerI::Sequences);
    ASSERT_GT(sequences.size(), 0);
    auto* table = static_cast<ZovsPolyCumulTableConstraintI*>(
        static_cast<ZovsSequenceI*>(sequences[0])->getResource()->getTimetableCt());
    EXPECT_EQ(table->getKind(),
              algorithm == 0 ? ZovsPolyCumulTableConstraintI::Sequence : ZovsPolyCumulTableConstraintI::Unsigned);
    KivNumVar makespan = var("makespan");
    EXPECT_EQ(solver().getMin(makespan), c.makespan);
    EXPECT_EQ(solver().getMax(makespan), c.makespan);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, SequenceConversionSchedules, ::testing::ValuesIn(SequenceConversionCases),
                         [](const auto& info) { return std::string(info.param.what); });

// The engine objects behind the model: one sequence per machine over its operations, typed as the
// model gives, on a unary resource; a sequence without types has -1 as its only type.
TEST_F(SequenceConversionTest, SequencesReachTheEngine) {
  ASSERT_TRUE(propagates(sequenceConversionModel(SetupModel, 0, 0, 0)));
  ZovsSchedulerI* scheduler = solver().getImpl()->makeScheduler();
  ASSERT_NE(scheduler, nullptr);
  const ZovRevPtrStack& sequences = scheduler->getRegistry(ZovsSchedulerI::Sequences);
  ASSERT_EQ(sequences.size(), 1);
  auto* s = static_cast<ZovsSequenceI*>(sequences[0]);
  EXPECT_EQ(s->getCount(), 12);
  EXPECT_EQ(s->getMinType(), 0);
  EXPECT_EQ(s->getMaxType(), 2);
  ZovsResourceI* r = s->getResource();
  EXPECT_NE(r->getFlags() & ZovsResourceI::Unary, 0u);
  // The setup matrix satisfies the triangle inequality: the model's direct distances may hold
  // between any two jobs too.
  EXPECT_NE(r->getDirectTransition(), nullptr);

  restart();
  ASSERT_TRUE(propagates(sequenceConversionModel(OpenShopModel, 0, 0, 0)));
  scheduler = solver().getImpl()->makeScheduler();
  const ZovRevPtrStack& shops = scheduler->getRegistry(ZovsSchedulerI::Sequences);
  ASSERT_EQ(shops.size(), 10);
  for (std::int64_t i = 0; i < shops.size(); ++i) {
    auto* q = static_cast<ZovsSequenceI*>(shops[i]);
    EXPECT_EQ(q->getCount(), 5);
    EXPECT_EQ(q->getMinType(), -1);
    EXPECT_EQ(q->getMaxType(), -1);
    EXPECT_EQ(q->getResource()->getDirectTransition(), nullptr);
  }
}

// The algorithms that a machine of a converted job shop runs, by the no-overlap and sequence
// inference levels (a Default level reads DefaultInferenceLevel, itself Basic by default): Low and
// Basic give the timetable beside the precedence graph; Medium the incremental disjunctive; Extended
// edge finding, detectable precedences, not-first/not-last, the energy bound and the edge-finding
// marks; a sequence level from Medium on keeps the graph in its full form.
TEST_F(SequenceConversionTest, TheMachinesAlgorithmsFollowTheInferenceLevels) {
  constexpr std::uint64_t Graph = 0x4 | 0x10 | 0x20;  // the graph with automatic ranking and transitions
  constexpr std::uint64_t Timetable = 0x2;
  constexpr std::uint64_t FullGraph = 0x8;
  constexpr std::uint64_t Disjunctive = 0x200;
  constexpr std::uint64_t EdgeFinding = 0x800 | 0x8000 | 0x20000 | 0x2000 | 0x40000;
  struct Case {
    const char* defaultLevel;
    const char* noOverlapLevel;
    const char* sequenceLevel;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, Graph | Timetable},
      {nullptr, "Low", nullptr, Graph | Timetable},
      {nullptr, "Basic", nullptr, Graph | Timetable},
      {nullptr, "Medium", nullptr, Graph | Disjunctive},
      {nullptr, "Extended", nullptr, Graph | EdgeFinding},
      {nullptr, nullptr, "Medium", Graph | FullGraph | Timetable},
      {"Extended", nullptr, nullptr, Graph | FullGraph | EdgeFinding},
      {"Extended", "Basic", "Low", Graph | Timetable},
      {"Medium", nullptr, "Basic", Graph | Disjunctive},
  };
  for (const Case& c : cases) {
    restart();
    if (c.defaultLevel) solver().setParameter("DefaultInferenceLevel", c.defaultLevel);
    if (c.noOverlapLevel) solver().setParameter("NoOverlapInferenceLevel", c.noOverlapLevel);
    if (c.sequenceLevel) solver().setParameter("IntervalSequenceInferenceLevel", c.sequenceLevel);
    const std::string trace = std::string("default ") + (c.defaultLevel ? c.defaultLevel : "-") + ", no-overlap " +
                              (c.noOverlapLevel ? c.noOverlapLevel : "-") + ", sequence " +
                              (c.sequenceLevel ? c.sequenceLevel : "-");
    SCOPED_TRACE(trace);
    ASSERT_TRUE(propagates(sequenceConversionModel(JobShopModel, 0, 0, 0)));
    const ZovRevPtrStack& sequences = solver().getImpl()->makeScheduler()->getRegistry(ZovsSchedulerI::Sequences);
    ASSERT_EQ(sequences.size(), 6);
    for (std::int64_t i = 0; i < sequences.size(); ++i) {
      const std::uint64_t used = static_cast<ZovsSequenceI*>(sequences[i])->getResource()->getAlgorithmsInUse();
      EXPECT_EQ(used, c.expected) << "machine " << i << " uses 0x" << std::hex << used;
    }
  }
}

}  // namespace

namespace {

// The order read from a solution: first, last and the neighbours of each interval, with an empty
// handle where there is none; an empty sequence handle is refused with the accessor's signature.
TEST_F(SequenceConversionTest, TheOrderIsReadThroughTheSolver) {
  ASSERT_TRUE(
      propagates("using CP;\ndvar interval x[i in 1..3] size i;\ndvar sequence s in x;\n"
                 "subject to {\n  noOverlap(s);\n  first(s, x[2]);\n  prev(s, x[2], x[3]);\n"
                 "  last(s, x[1]);\n}\n"));
  auto* s = element<KivIntervalSequenceVarI>("s");
  ASSERT_NE(s, nullptr);
  KivIntervalSequenceVar seq(s);
  // The intervals by their position in the sequence, x[1] to x[3].
  auto name = [&](const KivIntervalVar& v) {
    for (KivInt i = 0; i < s->getSize(); ++i)
      if (s->getInterval(i) == v.getImpl()) return "x[" + std::to_string(i + 1) + "]";
    return std::string(v.getImpl() ? "another" : "none");
  };
  KivCP& cp = solver();
  KivIntervalVar first = cp._getFirst(seq);
  KivIntervalVar last = cp._getLast(seq);
  EXPECT_EQ(name(first), "x[2]");
  EXPECT_EQ(name(last), "x[1]");
  KivIntervalVar second = cp._getNext(seq, first);
  EXPECT_EQ(name(second), "x[3]");
  EXPECT_EQ(name(cp._getNext(seq, second)), "x[1]");
  EXPECT_EQ(name(cp._getNext(seq, last)), "none");
  EXPECT_EQ(name(cp._getPrev(seq, first)), "none");
  EXPECT_EQ(name(cp._getPrev(seq, last)), "x[3]");
  try {
    cp._getFirst(KivIntervalSequenceVar());
    ADD_FAILURE();
  } catch (const KivCP::EmptyHandle& e) {
    EXPECT_STREQ(e.getMessage(), "KivCP::_getFirst(const KivIntervalSequenceVar seq) const");
  }
  EXPECT_THROW(cp._getNext(seq, KivIntervalVar()), KivCP::EmptyHandle);
}

// The neighbour expressions of a sequence once converted: an absent interval gives the absent
// value, a present last one the edge value, otherwise the next interval's start or type.
TEST_F(SequenceConversionTest, NeighbourExpressionsTakeTheirEdgeAndAbsentValues) {
  struct Case {
    const char* what;
    const char* constraints;
    const char* expression;
    long value;
  };
  const Case cases[] = {
      {"absent", "!presenceOf(t[1]);", "startOfNext(s, t[1], 7, 9)", 9},
      {"last", "presenceOf(t[1]); last(s, t[1]);", "startOfNext(s, t[1], 7, 9)", 7},
      {"before t[2] at 20", "presenceOf(t[1]); presenceOf(t[2]); prev(s, t[1], t[2]); startOf(t[2]) == 20;",
       "startOfNext(s, t[1], 7, 9)", 20},
      {"absent, type", "!presenceOf(t[1]);", "typeOfNext(s, t[1], 3, 4)", 4},
      {"last, type", "presenceOf(t[1]); last(s, t[1]);", "typeOfNext(s, t[1], 3, 4)", 3},
      {"before t[2], type", "presenceOf(t[1]); presenceOf(t[2]); prev(s, t[1], t[2]);", "typeOfNext(s, t[1], 3, 4)", 7},
      {"absent, both optional", "!presenceOf(t[1]); !presenceOf(t[2]);", "endOfPrev(s, t[2], 7, 9)", 9},
  };
  for (const Case& c : cases) {
    restart();
    ASSERT_TRUE(
        propagates(std::string("using CP;\ndvar interval t[i in 1..2] optional size 2;\n"
                               "int ty[1..2] = [5, 7];\ndvar sequence s in t types ty;\ndvar int x in -10..100;\n"
                               "subject to {\n  noOverlap(s);\n  ") +
                   c.constraints + "\n  x == " + c.expression + ";\n}\n"))
        << c.what;
    KivNumVar x = var("x");
    EXPECT_EQ(solver().getMin(x), c.value) << c.what;
    EXPECT_EQ(solver().getMax(x), c.value) << c.what;
  }
}

}  // namespace
