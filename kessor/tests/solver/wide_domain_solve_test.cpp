// Global constraints over a variable as wide as the integers go: the constraint is posted while the
// variable spans the whole range, then bounds added after it bring the variable back to a small
// box; every solution must be the enumeration's over the small boxes.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "random_cp_models.h"
#include "sweep_seeds.h"

namespace wide_domain_solve {

using namespace random_cp_models;

constexpr KivInt Widest = 9007199254740991;

// The variables a constraint reads, in the order of its description.
std::vector<int> varsOf(const Constraint& c) {
  std::vector<int> out;
  for (const Term& t : c.terms) out.push_back(t.var);
  for (const Term& t : c.second) out.push_back(t.var);
  if (c.kind == Kind::Element || c.kind == Kind::VarElement) {
    out.push_back(c.index);
    out.push_back(static_cast<int>(c.value));
  }
  if (c.kind == Kind::Pack && c.value >= 0) out.push_back(static_cast<int>(c.value));
  return out;
}

struct Case {
  const char* name;
  Kind kind;
};

const Case cases[] = {{"count", Kind::Count},           {"all-different", Kind::AllDiff},
                      {"element", Kind::Element},       {"element of variables", Kind::VarElement},
                      {"table", Kind::Table},           {"forbidden table", Kind::ForbiddenTable},
                      {"distribute", Kind::Distribute}, {"all-min-distance", Kind::AllMinDistance},
                      {"sequence", Kind::Sequence},     {"pack", Kind::Pack},
                      {"inverse", Kind::Inverse},       {"lex", Kind::Lex}};

// Every family at the given level (Default leaves them at their defaults).
void setLevels(KivCP& cp, KivNum level) {
  for (KivInt id : {ZovParamAllDiffInferenceLevel, ZovParamDistributeInferenceLevel, ZovParamCountInferenceLevel,
                    ZovParamSequenceInferenceLevel, ZovParamAllMinDistanceInferenceLevel, ZovParamElementInferenceLevel,
                    ZovParamCountDifferentInferenceLevel})
    cp.setParameterValue(id, level);
}

// The model with variable wide over the widest range, its constraint of the case first, the
// others after, then the bounds of the variable's box: every solution, at most 100000.
std::set<Values> solveWide(const Model& m, std::size_t first, int wide, KivNum level) {
  Built b;
  for (std::size_t i = 0; i < m.boxes.size(); ++i) {
    const bool w = static_cast<int>(i) == wide;
    b.vars.add(KivIntVar(b.env, w ? -Widest : static_cast<KivInt>(m.boxes[i].first),
                         w ? Widest : static_cast<KivInt>(m.boxes[i].second)));
  }
  b.model.add(b.vars);
  addConstraint(b, m.constraints[first]);
  for (std::size_t i = 0; i < m.constraints.size(); ++i)
    if (i != first) addConstraint(b, m.constraints[i]);
  b.model.add(b.vars[wide] >= static_cast<KivNum>(m.boxes[static_cast<std::size_t>(wide)].first));
  b.model.add(b.vars[wide] <= static_cast<KivNum>(m.boxes[static_cast<std::size_t>(wide)].second));
  b.cp = KivCP(b.env);
  b.cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  b.cp.setParameterValue(ZovParamWorkers, 1);
  b.cp.setParameterValue(ZovParamPresolve, ZovValueOff);
  setLevels(b.cp, level);
  b.cp.getImpl()->extract(b.model.getImpl());
  std::set<Values> found;
  b.cp.startNewSearch();
  while (found.size() <= 100000 && b.cp.next()) {
    Values x;
    for (KivInt i = 0; i < b.vars.getSize(); ++i)
      x.push_back(static_cast<std::int64_t>(b.cp.getValue(KivNumVar(b.vars[i]))));
    found.insert(x);
  }
  b.cp.endSearch();
  return found;
}

// For each kind, rich models that hold a constraint of that kind, each variable of it made wide in
// turn, at the default and the extended levels: four models of each kind from seed 1, or with
// KIV_SWEEP_SEEDS=first:count count models of each kind from seed first.
TEST(WideDomainSolve, GlobalConstraintsOverTheWidestVariableAgreeWithEnumeration) {
  const auto [firstSeed, wanted] = sweepSeeds(1, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t models = 0;
    for (std::uint64_t seed = firstSeed; seed < firstSeed + 1000ull * wanted && models < wanted; ++seed) {
      Model m = randomModel(seed, Draw::Rich);
      m.objective = 0;
      m.cost.clear();
      std::size_t first = m.constraints.size();
      for (std::size_t i = 0; i < m.constraints.size() && first == m.constraints.size(); ++i)
        if (m.constraints[i].kind == c.kind) first = i;
      if (first == m.constraints.size()) continue;
      ++models;
      SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + describe(m));
      const std::set<Values> expected = enumerate(m).solutions;
      std::set<int> tried;
      for (int wide : varsOf(m.constraints[first])) {
        if (!tried.insert(wide).second) continue;
        for (KivNum level : {KivNum{ZovValueDefault}, KivNum{ZovValueExtended}}) {
          SCOPED_TRACE("variable " + std::to_string(wide) + " wide, level " + std::to_string(level));
          EXPECT_EQ(solveWide(m, first, wide, level), expected);
        }
      }
    }
    EXPECT_EQ(models, wanted);
  }
}

}  // namespace wide_domain_solve
