// Cumul functions whose interval atoms all count negatively (pulses and steps of intervals
// subtracted, on top of an optional fixed stock from time 0), under level constraints, written in
// QEL and solved by a depth-first search, against an enumeration of every placement over small
// windows: a model that some placement satisfies propagates and solves, and reaches the optimum
// of the placements for objectives weighing the two starts in every direction; a model that none
// satisfies fails. The level of a cumul function that a constraint uses never goes below 0: a
// lower bound below 0 counts as 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cp_model_support.h"
#include "zovp/solver/parameters.h"

namespace {

// One subtracted atom of an interval: a pulse over [start, end), or a step from its start or from
// its end on.
enum class SubtractedAtomKind { Pulse, AtStart, AtEnd };
struct SubtractedAtom {
  int interval;  // 0 for a, 1 for b
  SubtractedAtomKind kind;
  int height;
  int heightMax = 0;  // a height range [height, heightMax] when above height
  int top() const { return std::max(height, heightMax); }
};

// A level condition on f: over the horizon (f >= lo, f <= hi), over a fixed window [from, to), or
// while an interval executes.
enum class SubtractedLimitKind { AtLeast, AtMost, Window, During };
struct SubtractedLimit {
  SubtractedLimitKind kind;
  int lo, hi;
  int from = 0, to = 0;
  int interval = 0;
};

// a of length 2 starts in 0..4; b of length 3 starts in 0..3, optional when the case asks. A
// placement is (present, start) per interval.
struct SubtractedPlacement {
  bool present;
  int start;
};
constexpr int SubtractedLengths[2] = {2, 3};
constexpr int SubtractedLastStarts[2] = {4, 3};
constexpr int SubtractedHorizon = 7;

struct SubtractedCase {
  const char* what;
  std::vector<SubtractedAtom> atoms;
  std::vector<SubtractedLimit> limits;
  bool optionalB = false;
  bool withB = true;
  int stock = 0;  // the height of a fixed step at 0, none when 0
};

std::string subtractedAtomText(const SubtractedAtom& atom) {
  const char* name = atom.interval == 0 ? "a" : "b";
  const char* call = atom.kind == SubtractedAtomKind::Pulse     ? "pulse"
                     : atom.kind == SubtractedAtomKind::AtStart ? "stepAtStart"
                                                                : "stepAtEnd";
  return std::string(call) + "(" + name + ", " + std::to_string(atom.height) +
         (atom.top() > atom.height ? ", " + std::to_string(atom.top()) : std::string()) + ")";
}

std::string subtractedModel(const SubtractedCase& c, const std::string& objective) {
  std::ostringstream os;
  os << "using CP;\n";
  os << "dvar interval a in 0.." << SubtractedLastStarts[0] + SubtractedLengths[0] << " size " << SubtractedLengths[0]
     << ";\n";
  if (c.withB)
    os << "dvar interval b " << (c.optionalB ? "optional " : "") << "in 0.."
       << SubtractedLastStarts[1] + SubtractedLengths[1] << " size " << SubtractedLengths[1] << ";\n";
  os << "cumulFunction f =";
  if (c.stock > 0) os << " step(0, " << c.stock << ")";
  for (const SubtractedAtom& atom : c.atoms) os << " - " << subtractedAtomText(atom);
  os << ";\n" << objective << "subject to {\n";
  for (const SubtractedLimit& l : c.limits) {
    switch (l.kind) {
      case SubtractedLimitKind::AtLeast:
        os << "  f >= " << l.lo << ";\n";
        break;
      case SubtractedLimitKind::AtMost:
        os << "  f <= " << l.hi << ";\n";
        break;
      case SubtractedLimitKind::Window:
        os << "  alwaysIn(f, " << l.from << ", " << l.to << ", " << l.lo << ", " << l.hi << ");\n";
        break;
      case SubtractedLimitKind::During:
        os << "  alwaysIn(f, " << (l.interval == 0 ? "a" : "b") << ", " << l.lo << ", " << l.hi << ");\n";
        break;
    }
  }
  os << "}\n";
  return os.str();
}

// The level of f at time t for the placement and the heights of the atoms.
int subtractedLevel(const SubtractedCase& c, const std::vector<SubtractedPlacement>& p, const std::vector<int>& heights,
                    int t) {
  int level = t >= 0 ? c.stock : 0;
  for (std::size_t i = 0; i < c.atoms.size(); ++i) {
    const SubtractedAtom& atom = c.atoms[i];
    const SubtractedPlacement& x = p[static_cast<std::size_t>(atom.interval)];
    if (!x.present) continue;
    const int end = x.start + SubtractedLengths[atom.interval];
    const bool on = atom.kind == SubtractedAtomKind::Pulse     ? x.start <= t && t < end
                    : atom.kind == SubtractedAtomKind::AtStart ? x.start <= t
                                                               : end <= t;
    if (on) level -= heights[i];
  }
  return level;
}

bool subtractedHoldsWith(const SubtractedCase& c, const std::vector<SubtractedPlacement>& p,
                         const std::vector<int>& heights) {
  for (int t = -1; t <= SubtractedHorizon + 1; ++t)
    if (subtractedLevel(c, p, heights, t) < 0) return false;
  for (const SubtractedLimit& l : c.limits) {
    int from = -1, to = SubtractedHorizon + 1, lo = l.lo, hi = l.hi;
    if (l.kind == SubtractedLimitKind::AtLeast) hi = 1 << 20;
    if (l.kind == SubtractedLimitKind::AtMost) lo = 0;
    if (l.kind == SubtractedLimitKind::Window) from = l.from, to = l.to;
    if (l.kind == SubtractedLimitKind::During) {
      const SubtractedPlacement& x = p[static_cast<std::size_t>(l.interval)];
      if (!x.present) continue;
      from = x.start, to = x.start + SubtractedLengths[l.interval];
    }
    for (int t = from; t < to; ++t) {
      const int v = subtractedLevel(c, p, heights, t);
      if (v < lo || v > hi) return false;
    }
  }
  return true;
}

// Some heights of the atoms within their ranges satisfy the case with the placement.
bool subtractedHolds(const SubtractedCase& c, const std::vector<SubtractedPlacement>& p) {
  std::vector<int> heights;
  for (const SubtractedAtom& atom : c.atoms) heights.push_back(atom.height);
  for (;;) {
    if (subtractedHoldsWith(c, p, heights)) return true;
    std::size_t i = 0;
    while (i < heights.size() && heights[i] == c.atoms[i].top()) heights[i] = c.atoms[i].height, ++i;
    if (i == heights.size()) return false;
    ++heights[i];
  }
}

// Every placement that the case allows, as (presence, start) per interval (start -1 when absent).
std::set<std::vector<KivInt>> subtractedEnumerate(const SubtractedCase& c) {
  std::set<std::vector<KivInt>> found;
  std::vector<SubtractedPlacement> p(2, SubtractedPlacement{false, -1});
  for (int sa = 0; sa <= SubtractedLastStarts[0]; ++sa) {
    p[0] = {true, sa};
    std::vector<SubtractedPlacement> bs;
    if (!c.withB || c.optionalB) bs.push_back({false, -1});
    if (c.withB)
      for (int sb = 0; sb <= SubtractedLastStarts[1]; ++sb) bs.push_back({true, sb});
    for (const SubtractedPlacement& b : bs) {
      p[1] = b;
      if (subtractedHolds(c, p)) found.insert({1, sa, b.present ? 1 : 0, b.start});
    }
  }
  return found;
}

// The objectives whose optima, over the enumerated placements, the solver must reach: a start
// weighed against the other (b's start counts as -1 when b is absent or not in the model).
struct SubtractedObjective {
  bool maximise;
  int weightA, weightB;
};
constexpr SubtractedObjective SubtractedObjectives[] = {{false, 10, 1}, {true, 10, 1}, {false, -1, 10}, {true, -1, 10}};

std::string subtractedObjectiveText(const SubtractedCase& c, const SubtractedObjective& o) {
  return std::string(o.maximise ? "maximize " : "minimize ") + std::to_string(o.weightA) + " * startOf(a) + " +
         std::to_string(o.weightB) + " * " + (c.withB ? "startOf(b, -1)" : "(-1)") + ";\n";
}

KivInt subtractedOptimum(const std::set<std::vector<KivInt>>& placements, const SubtractedObjective& o) {
  KivInt best = 0;
  bool first = true;
  for (const std::vector<KivInt>& p : placements) {
    const KivInt v = o.weightA * p[1] + o.weightB * p[3];
    if (first || (o.maximise ? v > best : v < best)) best = v;
    first = false;
  }
  return best;
}

class CumulSubtractedModels : public CpModelTest {
protected:
  // Solves the model; answers whether a solution was found (what it raised fails the test).
  bool solveModel(const std::string& model) {
    EXPECT_TRUE(generate(model)) << out_.str();
    cp_.setParameterValue(SearchTypeParameter, DepthFirst);
    cp_.setParameterValue(WorkersParameter, 1);
    cp_.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    try {
      return cp_.solve();
    } catch (const KivException& e) {
      ADD_FAILURE() << "raised: " << e.getMessage();
      return false;
    }
  }

  // Each case against the enumeration of its placements.
  void checkCases(const std::vector<SubtractedCase>& cases) {
    for (const SubtractedCase& c : cases) {
      SCOPED_TRACE(c.what);
      const std::set<std::vector<KivInt>> expected = subtractedEnumerate(c);
      {
        const std::string model = subtractedModel(c, "");
        SCOPED_TRACE(model);
        ASSERT_TRUE(generate(model)) << out_.str();
        bool propagated = false;
        try {
          propagated = cp_.getImpl()->propagate();
        } catch (const KivException& e) {
          ADD_FAILURE() << "raised: " << e.getMessage();
        }
        // A feasible model propagates; an infeasible one fails there or in the search.
        if (!expected.empty()) {
          EXPECT_TRUE(propagated);
        }
        EXPECT_EQ(solveModel(model), !expected.empty());
      }
      if (expected.empty()) continue;
      for (const SubtractedObjective& o : SubtractedObjectives) {
        const std::string model = subtractedModel(c, subtractedObjectiveText(c, o));
        SCOPED_TRACE(model);
        ASSERT_TRUE(solveModel(model));
        EXPECT_EQ(cp_.getObjValue(), subtractedOptimum(expected, o));
      }
    }
  }
};

using SubK = SubtractedAtomKind;
using SubL = SubtractedLimitKind;

// Without stock, a present interval's pulse takes the level below 0 whatever its lower bound.
TEST_F(CumulSubtractedModels, WithoutStockOnlyAbsentIntervalsFit) {
  checkCases({
      {"one pulse, f >= -3", {{0, SubK::Pulse, 1}}, {{SubL::AtLeast, -3, 0}}, false, false},
      {"one pulse, [-3, 0] over a window", {{0, SubK::Pulse, 1}}, {{SubL::Window, -3, 0, 0, 10}}, false, false},
      {"two pulses, f >= -4", {{0, SubK::Pulse, 2}, {1, SubK::Pulse, 2}}, {{SubL::AtLeast, -4, 0}}},
      {"two pulses, b optional: b absent, a cannot be",
       {{0, SubK::Pulse, 1}, {1, SubK::Pulse, 2}},
       {{SubL::AtLeast, -1, 0}},
       true},
  });
}

// A stock from time 0 that the intervals draw on.
TEST_F(CumulSubtractedModels, IntervalsDrawOnAStock) {
  const std::vector<SubtractedCase> cases = {
      {"stock 3, two pulses of 2: they cannot overlap",
       {{0, SubK::Pulse, 2}, {1, SubK::Pulse, 2}},
       {{SubL::AtLeast, -3, 0}},
       false,
       true,
       3},
      {"stock 4, two pulses of 2: anywhere", {{0, SubK::Pulse, 2}, {1, SubK::Pulse, 2}}, {}, false, true, 4},
      {"stock 3, two pulses of 2, b optional",
       {{0, SubK::Pulse, 2}, {1, SubK::Pulse, 2}},
       {{SubL::AtLeast, -3, 0}},
       true,
       true,
       3},
      {"stock 1, pulses of 2, f <= 5: infeasible",
       {{0, SubK::Pulse, 2}, {1, SubK::Pulse, 2}},
       {{SubL::AtMost, 0, 5}},
       false,
       true,
       1},
      {"stock 2, f >= 1: a pulse of 1 and an optional one of 2",
       {{0, SubK::Pulse, 1}, {1, SubK::Pulse, 2}},
       {{SubL::AtLeast, 1, 0}},
       true,
       true,
       2},
      {"stock 2, at most 1 from 2 to 4",
       {{0, SubK::Pulse, 1}, {1, SubK::Pulse, 1}},
       {{SubL::Window, -1, 1, 2, 4}},
       false,
       true,
       2},
      {"stock 3, exactly 1 while b executes",
       {{0, SubK::Pulse, 1}, {1, SubK::Pulse, 1}},
       {{SubL::During, 1, 1, 0, 0, 1}},
       false,
       true,
       3},
      {"the same, b optional",
       {{0, SubK::Pulse, 1}, {1, SubK::Pulse, 1}},
       {{SubL::During, 1, 1, 0, 0, 1}},
       true,
       true,
       3},
  };
  checkCases(cases);
}

// Steps at start and at end drawing on a stock, and atoms whose height is a range.
TEST_F(CumulSubtractedModels, StepsAndHeightRangesDrawOnAStock) {
  const std::vector<SubtractedCase> cases = {
      {"stock 3, at most 2 everywhere: a pulse at 0 and a step at start",
       {{0, SubK::AtStart, 1}, {1, SubK::Pulse, 1}},
       {{SubL::AtMost, 0, 2}, {SubL::Window, 0, 1, 6, 7}},
       false,
       true,
       3},
      {"stock 3, steps at start, at least 1 until 4, at most 0 from 6",
       {{0, SubK::AtStart, 1}, {1, SubK::AtStart, 2}},
       {{SubL::Window, 1, 3, 0, 4}, {SubL::Window, -5, 0, 6, 7}},
       false,
       true,
       3},
      {"stock 3, steps at end, in [0, 1] from 5 on",
       {{0, SubK::AtEnd, 1}, {1, SubK::AtEnd, 2}},
       {{SubL::Window, 0, 1, 5, 7}},
       false,
       true,
       3},
      {"stock 2, steps at end, b optional, level 2 at 3",
       {{0, SubK::AtEnd, 1}, {1, SubK::AtEnd, 2}},
       {{SubL::Window, 2, 2, 3, 4}},
       true,
       true,
       2},
      {"stock 2, steps at start of 1 and 2, f <= 5: infeasible",
       {{0, SubK::AtStart, 1}, {1, SubK::AtStart, 2}},
       {{SubL::AtMost, 0, 5}},
       false,
       true,
       2},
      {"stock 3, pulses of 1 to 2, exactly 1 from 1 to 2",
       {{0, SubK::Pulse, 1, 2}, {1, SubK::Pulse, 1, 2}},
       {{SubL::Window, 1, 1, 1, 2}},
       false,
       true,
       3},
      {"stock 3, a step at start of 1 to 3 and a pulse of 2, b optional",
       {{0, SubK::AtStart, 1, 3}, {1, SubK::Pulse, 2}},
       {{SubL::Window, 0, 0, 5, 6}},
       true,
       true,
       3},
      {"stock 2, steps at end of 1 to 2, exactly 2 while a executes",
       {{0, SubK::AtEnd, 1, 2}, {1, SubK::AtEnd, 1, 2}},
       {{SubL::During, 2, 2, 0, 0, 0}, {SubL::Window, 0, 0, 6, 7}},
       false,
       true,
       2},
      {"stock 3, steps at start, level 0 at 1: infeasible",
       {{0, SubK::AtStart, 1}, {1, SubK::AtStart, 1}},
       {{SubL::Window, 0, 0, 1, 2}},
       false,
       true,
       3},
  };
  checkCases(cases);
}

}  // namespace
