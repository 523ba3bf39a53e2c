// The variable-encoding factory over the search phases of a solver: which variables it encodes,
// with which phase index, and when it makes no encoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding_test_support.h"
#include "extraction/qel/qel_model_support.h"
#include "kiv/modelling.h"
#include "kiv/scheduling/interval_arrays.h"
#include "kiv/scheduling/sequence_var.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/multipoint/encoding/var_encoding_factory.h"
#include "zovp/sched/sequence.h"
#include "zovp/searchphase/search_api.h"

namespace {

// A phase of the model: integer variables or intervals, by their places in the model's lists.
struct VarEncodingTestPhase {
  // True makes members index the model's interval list, false its integer variable list. A phase
  // holds one kind, so a mixed search order takes several phases.
  bool intervals;
  std::vector<int> members;
};

// One row of the table: the model to build, the phases to set on the solver and the result to
// expect. The two encoded lists are compared only when an encoding comes back, so rows with made
// false leave them empty.
struct VarEncodingTestCase {
  const char* what;
  std::vector<std::pair<KivInt, KivInt>> vars;  // boxes
  std::vector<KivInt> intervalStatus;           // 0 optional, 1 present, 2 absent
  std::vector<VarEncodingTestPhase> phases;
  // Value given to the parameter that decides whether the last of several phases counts too.
  bool secondary;
  bool made;
  // Order matters here and in the next list, since the run compares whole vectors: entries stand
  // in the order in which the encoding returns them.
  std::vector<std::pair<int, std::int64_t>> encodedVars;       // (model place, phase)
  std::vector<std::pair<int, std::int64_t>> encodedIntervals;  // (model place, phase)
};

// Builds the row's model, sets its phases, extracts it and asks a fresh factory for an encoding.
// Each encoded variable is then translated back to its place in the model's list, so that a row
// can state its result in plain numbers.
void varEncodingTestRun(const VarEncodingTestCase& c) {
  EncodingTestModel m;
  for (const auto& box : c.vars) m.model.add(m.var(box.first, box.second));
  for (KivInt status : c.intervalStatus) {
    // Statuses 0 and 2 both start as optional intervals, because the flag is true for everything
    // but 1. The next line then turns status 2 into an absent one, before the model is extracted.
    KivIntervalVar v = m.interval({0, 20, 2, status != 1});
    if (status == 2) v.getImpl()->setStatusWord(KivIntervalVarI::Absent);
  }
  KivSearchPhaseArray phases(m.env, 0);
  // The position of a phase in this array is the phase index that the encoding later reports,
  // counted from 0. An empty member list still adds a phase and so takes up an index.
  for (const VarEncodingTestPhase& p : c.phases) {
    if (p.intervals) {
      KivIntervalVarArray a(m.env, 0);
      for (int i : p.members) a.add(m.intervals[static_cast<std::size_t>(i)]);
      phases.add(KivSearchPhase(m.env, a));
    } else {
      KivIntVarArray a(m.env, 0);
      for (int i : p.members) a.add(m.vars[static_cast<std::size_t>(i)]);
      phases.add(KivSearchPhase(m.env, a));
    }
  }
  m.cp.setSearchPhases(phases);
  m.solver()->setParameterValue(ZovParamMultiPointConsiderSecondaryVariables, c.secondary ? 1 : 0);
  m.solver()->extract(m.model.getImpl());
  KivGenAlloc* alloc = m.env.getImpl()->getAllocator();
  KivEAVarEncodingFactoryI* factory = KivEAVarEncodingFactory::create(nullptr, alloc, m.solver());
  // The class name and the pool object name are two different strings for the same factory, and
  // both are pinned here.
  EXPECT_STREQ(factory->getClassName(), "KivEAEncodingFactoryI") << c.what;
  EXPECT_STREQ(KivKSRPoolObjectName(factory), "KivEAVarEncodingFactoryI") << c.what;
  // A null result stays null through the static_cast, so the check on the next line sees whether
  // an encoding was made.
  auto* encoding = static_cast<KivEATreeEncodingI*>(factory->makeEncoding(alloc, nullptr, m.cp));
  EXPECT_EQ(encoding != nullptr, c.made) << c.what;
  // The check above does not stop the run, hence this guard: a row that wrongly gets no encoding
  // fails once instead of dereferencing null.
  if (encoding) {
    EXPECT_STREQ(encoding->getName(), "KivEAVarEncodingFactoryI.treeEncoding") << c.what;
    std::vector<std::pair<int, std::int64_t>> vars;
    for (std::int64_t i = 0; i < encoding->getIntVarCount(); ++i) {
      // The place stays -1 if the encoding names a variable that is not in the model's list, and
      // the comparison with the row then fails.
      int place = -1;
      for (std::size_t k = 0; k < m.vars.size(); ++k)
        if (m.vars[k].getImpl() == encoding->getIntVar(i).model) place = static_cast<int>(k);
      // Each entry pairs a modelling variable with its engine variable, and the pair must match
      // the solver's own mapping.
      EXPECT_EQ(encoding->getIntVar(i).engine, m.solver()->getIntVar(encoding->getIntVar(i).model)) << c.what;
      vars.emplace_back(place, encoding->getIntVarPhase(i));
    }
    EXPECT_EQ(vars, c.encodedVars) << c.what;
    std::vector<std::pair<int, std::int64_t>> intervals;
    for (std::int64_t i = 0; i < encoding->getIntervalCount(); ++i) {
      int place = -1;
      for (std::size_t k = 0; k < m.intervals.size(); ++k)
        if (m.intervals[k].getImpl() == encoding->getInterval(i).model) place = static_cast<int>(k);
      intervals.emplace_back(place, encoding->getIntervalPhase(i));
    }
    EXPECT_EQ(intervals, c.encodedIntervals) << c.what;
    // The encoding and the factory are separate objects, and the test deletes both.
    delete encoding;
  }
  delete factory;
}

TEST(MultipointVarEncodingFactoryTest, EncodesTheOpenVariablesOfThePhases) {
  // In the second row the boxes are 0..3, 4..4 and 0..1. Place 1 is already fixed, so places 0 and
  // 2 remain, both with phase 0. In the row with three phases, interval 1 belongs to phases 0 and
  // 1 and gets one entry for each. The empty phase at the end keeps phase 1 from being the last
  // one, and both interval phases are taken with the secondary flag off.
  const std::vector<VarEncodingTestCase> cases = {
      {"one phase of fixed variables gives no encoding", {{3, 3}, {5, 5}}, {}, {{false, {0, 1}}}, false, false, {}, {}},
      {"one phase is always taken",
       {{0, 3}, {4, 4}, {0, 1}},
       {},
       {{false, {0, 1, 2}}},
       false,
       true,
       {{0, 0}, {2, 0}},
       {}},
      {"the last of two phases is secondary", {{3, 3}, {0, 4}}, {}, {{false, {0}}, {false, {1}}}, false, false, {}, {}},
      {"... unless secondary variables are considered",
       {{3, 3}, {0, 4}},
       {},
       {{false, {0}}, {false, {1}}},
       true,
       true,
       {{1, 1}},
       {}},
      {"an interval in two interval phases is encoded twice",
       {},
       {0, 1, 0},
       {{true, {0, 1}}, {true, {1, 2}}, {false, {}}},
       false,
       true,
       {},
       {{0, 0}, {1, 0}, {1, 1}, {2, 1}}},
      {"an absent interval is not encoded",
       {{0, 2}},
       {2, 0},
       {{true, {0, 1}}, {false, {0}}},
       true,
       true,
       {{0, 1}},
       {{1, 0}}},
      {"no phases", {{0, 3}}, {}, {}, false, false, {}, {}},
  };
  for (const VarEncodingTestCase& c : cases) varEncodingTestRun(c);
}

// Gives the sequence tests a suite name of their own, while the base class supplies extract,
// solver and element.
class MultipointVarEncodingSequenceTest : public QelModelTest {};

// A sequence phase after an interval phase: the sequence is encoded with its phase, its intervals
// that the interval phase took keep that phase's index and are not encoded again, the others are
// taken with the sequence's phase.
TEST_F(MultipointVarEncodingSequenceTest, IntervalsOfASequenceAreTakenOnce) {
  extract(
      "using CP;\ndvar interval x[i in 1..3] size i;\ndvar sequence s in x;\n"
      "subject to {\n  noOverlap(s);\n}\n");
  // A fatal assertion inside a helper ends just that helper, so the test has to look for one
  // before it uses the model.
  ASSERT_FALSE(HasFatalFailure());
  KivCP& cp = solver();
  ASSERT_TRUE(cp.getImpl()->propagate());
  auto* s = element<KivIntervalSequenceVarI>("s");
  ASSERT_NE(s, nullptr);
  KivEnv env = cp.getImpl()->getEnv();
  KivIntervalVarArray first(env, 0);
  // Positions count from 0, so this is the middle one of the three intervals.
  first.add(KivIntervalVar(static_cast<KivIntervalVarI*>(s->getInterval(1))));
  KivIntervalSequenceVarArray sequences(env, 0);
  sequences.add(KivIntervalSequenceVar(s));
  KivSearchPhaseArray phases(env, 0);
  phases.add(KivSearchPhase(env, first));
  phases.add(KivSearchPhase(env, sequences));
  cp.setSearchPhases(phases);
  // The sequence phase is the last of two, and a last phase is left out unless this parameter is
  // on.
  cp.setParameterValue(ZovParamMultiPointConsiderSecondaryVariables, 1);
  KivGenAlloc* alloc = env.getImpl()->getAllocator();
  KivEAVarEncodingFactoryI* factory = KivEAVarEncodingFactory::create(nullptr, alloc, cp.getImpl());
  auto* encoding = static_cast<KivEATreeEncodingI*>(factory->makeEncoding(alloc, nullptr, cp));
  ASSERT_NE(encoding, nullptr);
  ASSERT_EQ(encoding->getSequenceCount(), 1);
  EXPECT_EQ(encoding->getSequence(0).model, s);
  std::vector<std::pair<KivExtractableI*, std::int64_t>> intervals;
  for (std::int64_t i = 0; i < encoding->getIntervalCount(); ++i)
    intervals.emplace_back(encoding->getInterval(i).model, encoding->getIntervalPhase(i));
  // Phase 0 takes the interval at position 1. The sequence in phase 1 then adds positions 0 and 2,
  // skipping the one already taken.
  const std::vector<std::pair<KivExtractableI*, std::int64_t>> expected = {
      {s->getInterval(1), 0}, {s->getInterval(0), 1}, {s->getInterval(2), 1}};
  EXPECT_EQ(intervals, expected);
  delete encoding;
  delete factory;
}

// Two sequences held in one order through arrays that pair their intervals crosswise: the engine
// sequence of the second is reordered to the first's positions, and each engine interval the
// encoding takes through it is paired with the modelling interval it became (not the one at its
// position).
TEST_F(MultipointVarEncodingSequenceTest, IntervalsOfAReorderedSequenceKeepTheirOwnModels) {
  // With these tables q = 1 pairs x[1] with y[3], q = 2 pairs x[2] with y[1] and q = 3 pairs x[3]
  // with y[2]. Positions in the two sequences therefore differ, and a pairing by position would
  // give wrong models.
  extract(
      "using CP;\nint A[1..3] = [1, 2, 3];\nint B[1..3] = [3, 1, 2];\n"
      "dvar interval x[i in 1..3] size i;\ndvar interval y[i in 1..3] size i;\n"
      "dvar sequence s in x;\ndvar sequence r in y;\n"
      "subject to {\n  noOverlap(s);\n  noOverlap(r);\n"
      "  sameSequence(s, r, all(q in 1..3) x[A[q]], all(q in 1..3) y[B[q]]);\n}\n");
  ASSERT_FALSE(HasFatalFailure());
  KivCP& cp = solver();
  ASSERT_TRUE(cp.getImpl()->propagate());
  auto* r = element<KivIntervalSequenceVarI>("r");
  ASSERT_NE(r, nullptr);
  KivEnv env = cp.getImpl()->getEnv();
  KivIntervalSequenceVarArray sequences(env, 0);
  sequences.add(KivIntervalSequenceVar(r));
  // A single phase is taken without the secondary parameter, so this test leaves that parameter
  // alone.
  cp.setSearchPhases(KivSearchPhase(env, sequences));
  KivGenAlloc* alloc = env.getImpl()->getAllocator();
  KivEAVarEncodingFactoryI* factory = KivEAVarEncodingFactory::create(nullptr, alloc, cp.getImpl());
  auto* encoding = static_cast<KivEATreeEncodingI*>(factory->makeEncoding(alloc, nullptr, cp));
  ASSERT_NE(encoding, nullptr);
  ASSERT_EQ(encoding->getIntervalCount(), 3);
  for (std::int64_t i = 0; i < encoding->getIntervalCount(); ++i) {
    const KivEAEncodedInterval& taken = encoding->getInterval(i);
    ASSERT_NE(taken.model, nullptr);
    // The model must be one of r's own intervals, not one of the x intervals it is tied to.
    EXPECT_GE(r->getIndexOf(taken.model), 0);
    // Looking up the engine interval from the model must lead back to the engine interval in the
    // entry, which fails if two models were swapped.
    EXPECT_EQ(cp.getImpl()->findEngineInterval(taken.model), taken.engine) << "interval " << i;
  }
  delete encoding;
  delete factory;
}

// A completely ordered sequence is not encoded, and none of its intervals is taken through it.
TEST_F(MultipointVarEncodingSequenceTest, AnOrderedSequenceIsNotEncoded) {
  // The three constraints fix the whole order: x[2] comes first, x[3] right after it and x[1]
  // last.
  extract(
      "using CP;\ndvar interval x[i in 1..3] size i;\ndvar sequence s in x;\nint v = 0;\n"
      "subject to {\n  noOverlap(s);\n  first(s, x[2]);\n  prev(s, x[2], x[3]);\n  last(s, x[1]);\n}\n");
  ASSERT_FALSE(HasFatalFailure());
  KivCP& cp = solver();
  // Propagation has to run before the factory is asked, since it is what turns those constraints
  // into a fixed order.
  ASSERT_TRUE(cp.getImpl()->propagate());
  auto* s = element<KivIntervalSequenceVarI>("s");
  ASSERT_NE(s, nullptr);
  KivEnv env = cp.getImpl()->getEnv();
  KivIntervalSequenceVarArray sequences(env, 0);
  sequences.add(KivIntervalSequenceVar(s));
  cp.setSearchPhases(KivSearchPhase(env, sequences));
  KivGenAlloc* alloc = env.getImpl()->getAllocator();
  KivEAVarEncodingFactoryI* factory = KivEAVarEncodingFactory::create(nullptr, alloc, cp.getImpl());
  // There is just one phase, so the null result comes from the fixed order and not from a skipped
  // secondary phase.
  EXPECT_EQ(factory->makeEncoding(alloc, nullptr, cp), nullptr);
  delete factory;
}

}  // namespace
