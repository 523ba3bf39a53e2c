// The variable-encoding factory over the search phases of a solver: which variables it encodes,
// with which phase index, and when it makes no encoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding_test_support.h"
#include "kiv/modelling.h"
#include "kiv/scheduling/interval_arrays.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/multipoint/encoding/var_encoding_factory.h"
#include "zovp/searchphase/search_api.h"

namespace {

// A phase of the model: integer variables or intervals, by their places in the model's lists.
struct VarEncodingTestPhase {
  bool intervals;
  std::vector<int> members;
};

struct VarEncodingTestCase {
  const char* what;
  std::vector<std::pair<KivInt, KivInt>> vars;  // boxes
  std::vector<KivInt> intervalStatus;           // 0 optional, 1 present, 2 absent
  std::vector<VarEncodingTestPhase> phases;
  bool secondary;
  bool made;
  std::vector<std::pair<int, std::int64_t>> encodedVars;       // (model place, phase)
  std::vector<std::pair<int, std::int64_t>> encodedIntervals;  // (model place, phase)
};

void varEncodingTestRun(const VarEncodingTestCase& c) {
  EncodingTestModel m;
  for (const auto& box : c.vars) m.model.add(m.var(box.first, box.second));
  for (KivInt status : c.intervalStatus) {
    KivIntervalVar v = m.interval({0, 20, 2, status != 1});
    if (status == 2) v.getImpl()->setStatusWord(KivIntervalVarI::Absent);
  }
  KivSearchPhaseArray phases(m.env, 0);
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
  EXPECT_STREQ(factory->getClassName(), "KivEAEncodingFactoryI") << c.what;
  EXPECT_STREQ(KivKSRPoolObjectName(factory), "KivEAVarEncodingFactoryI") << c.what;
  auto* encoding = static_cast<KivEATreeEncodingI*>(factory->makeEncoding(alloc, nullptr, m.cp));
  EXPECT_EQ(encoding != nullptr, c.made) << c.what;
  if (encoding) {
    EXPECT_STREQ(encoding->getName(), "KivEAVarEncodingFactoryI.treeEncoding") << c.what;
    std::vector<std::pair<int, std::int64_t>> vars;
    for (std::int64_t i = 0; i < encoding->getIntVarCount(); ++i) {
      int place = -1;
      for (std::size_t k = 0; k < m.vars.size(); ++k)
        if (m.vars[k].getImpl() == encoding->getIntVar(i).model) place = static_cast<int>(k);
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
    delete encoding;
  }
  delete factory;
}

TEST(MultipointVarEncodingFactoryTest, EncodesTheOpenVariablesOfThePhases) {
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

}  // namespace
