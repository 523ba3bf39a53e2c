// Objectives written in the modelling language over a small scheduling model (expressions of
// optional intervals on a no-overlap sequence, conditional expressions, piecewise-linear functions,
// lexicographic objectives in mixed directions and over an array), solved under every search
// type, worker count and presolve setting, by solve and solution by solution: the optimum, every
// criterion's value and the status against the enumeration of the intervals' starts.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qel_model_support.h"

namespace qel_objectives_test {

using Values = std::vector<KivInt>;
using Criteria = std::vector<double>;

// Three optional intervals of sizes 1, 2 and 1 in [0, 4) on one machine, the first or the last
// present; sa[i] is the start of a[i], -1 when absent.
const KivInt qelObjectiveSizes[] = {1, 2, 1};

// The reference for the model's constraints, so it must change with qelObjectiveModel. The first
// test is the presence condition; absent intervals skip the others.
bool qelObjectiveFeasible(const Values& s) {
  if (s[0] < 0 && s[2] < 0) return false;
  for (int i = 0; i < 3; ++i) {
    // The range of starts goes up to 3 for all three, but a[1] has size 2, and a start at 3 would
    // end at 5. This test removes it.
    if (s[i] >= 0 && s[i] + qelObjectiveSizes[i] > 4) return false;
    // Intervals are half-open, so touching is allowed: a[0] at 0 and a[1] at 1 pass, since 1 < 0 +
    // 1 is false.
    for (int k = i + 1; k < 3; ++k)
      if (s[i] >= 0 && s[k] >= 0 && s[i] < s[k] + qelObjectiveSizes[k] && s[k] < s[i] + qelObjectiveSizes[i])
        return false;
  }
  return true;
}

// The end of a[i], or the given value when absent.
double endOf(const Values& s, int i, double absent = 0) {
  // The default of 0 mirrors endOf(a[i]) written without a second argument in the objectives; a
  // case that gives one there must give the same here.
  return s[i] < 0 ? absent : static_cast<double>(s[i] + qelObjectiveSizes[i]);
}
double startOf(const Values& s, int i, double absent = 0) { return s[i] < 0 ? absent : static_cast<double>(s[i]); }
double present(const Values& s, int i) { return s[i] >= 0 ? 1 : 0; }
double presentCount(const Values& s) { return present(s, 0) + present(s, 1) + present(s, 2); }
// Absent intervals count as 0. A feasible schedule has at least one interval present, so its
// result is at least 1.
double makespan(const Values& s) { return std::max({endOf(s, 0), endOf(s, 1), endOf(s, 2)}); }

struct QelObjectiveCase {
  const char* what;
  const char* objective;
  // Used as a factor: multiplying both sides by it lets one comparison serve both directions.
  int sense;  // 1 minimise, -1 maximise
  Criteria (*value)(const Values& s);
};

class QelObjectivesTest : public QelModelTest, public ::testing::WithParamInterface<QelObjectiveCase> {};

// The sizes i % 2 + 1 are 1, 2, 1 and must agree with qelObjectiveSizes. The variables sa repeat
// the starts as integers, with -1 for absence, so a solution can be read as the vector that the
// enumeration uses.
std::string qelObjectiveModel(const char* objective) {
  return std::string(R"(using CP;
dvar interval a[i in 0..2] optional in 0..4 size i % 2 + 1;
dvar sequence s in a;
dvar int sa[i in 0..2] in -1..3;
)") + objective +
         R"(
subject to {
  noOverlap(s);
  forall(i in 0..2) sa[i] == startOf(a[i], -1);
  presenceOf(a[0]) || presenceOf(a[2]);
}
)";
}

// Lexicographically smaller in minimisation form beyond roundings.
bool qelObjectiveBetter(const Criteria& w, const Criteria& v, int sense) {
  // The first criterion that differs beyond the tolerance decides, and later ones are not looked
  // at. Minimising, (-3, 4) is better than (-3, 5) and worse than (-4, 9). Equal vectors are not
  // better, so the comparison is strict.
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Relative for large values, where a fixed tolerance would vanish: for 1e200 it is about
    // 1e191. Below 1 in size it stays at 1e-9.
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(v[i]));
    if (sense * w[i] < sense * v[i] - tolerance) return true;
    if (sense * w[i] > sense * v[i] + tolerance) return false;
  }
  return false;
}

TEST_P(QelObjectivesTest, OptimumAgreesWithEnumeration) {
  const QelObjectiveCase& c = GetParam();
  const std::string text = qelObjectiveModel(c.objective);
  SCOPED_TRACE(text);
  extract(text);
  if (HasFatalFailure()) return;
  // The optimum by enumeration.
  Criteria best;
  // Keeps the first of equally good schedules, as a tie does not replace it; only the criteria are
  // kept, so which schedule attains them does not matter.
  for (const Values& s : enumerate({{-1, 3}, {-1, 3}, {-1, 3}}, qelObjectiveFeasible))
    if (best.empty() || qelObjectiveBetter(c.value(s), best, c.sense)) best = c.value(s);
  ASSERT_FALSE(best.empty());
  KivCP& cp = solver();
  const std::vector<KivNumVar> starts = vars("sa");
  // The solution in force: feasible, its criteria reported; returns them.
  auto reported = [&]() {
    // The starts are read back from the solver and the criteria are recomputed from them, which
    // checks the reported objective values independently of the solver's own evaluation.
    Values s;
    for (const KivNumVar& v : starts) s.push_back(static_cast<KivInt>(cp.getValue(v)));
    EXPECT_TRUE(qelObjectiveFeasible(s)) << s[0] << " " << s[1] << " " << s[2];
    const Criteria v = c.value(s);
    for (std::size_t i = 0; i < v.size(); ++i) {
      EXPECT_NEAR(cp.getObjValue(static_cast<KivInt>(i)), v[i], 1e-9 * std::max(1.0, std::fabs(v[i])))
          << "criterion " << i;
    }
    return v;
  };
  // With a relative tolerance of 0, a solution that is merely close to the bound is not enough to
  // end the search as optimal.
  cp.setParameterValue(ZovParamRelativeOptimalityTolerance, 0);
  // One extracted model is solved again under 28 settings: 4 types, 2 worker counts, 2 presolve
  // values and 2 ways of searching, less the 4 stepped runs of the multi-point search. The
  // parameters are set anew on each pass because the solver keeps those of the pass before.
  for (KivInt type : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}, KivInt{ZovMultiPoint}, KivInt{ZovValueAuto}})
    for (KivInt workers : {1, 2})
      for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
        for (bool stepped : {false, true}) {
          SCOPED_TRACE(testing::Message() << "SearchType " << type << ", Workers " << workers << ", Presolve "
                                          << presolve << (stepped ? ", solution by solution" : ""));
          cp.setParameterValue(ZovParamSearchType, static_cast<KivNum>(type));
          cp.setParameterValue(ZovParamWorkers, static_cast<KivNum>(workers));
          cp.setParameterValue(ZovParamPresolve, static_cast<KivNum>(presolve));
          // The multi-point search is stopped after 2000 fails and may end without a proof, so the
          // checks below ask it for the optimum only when it reports one. The other types get a
          // limit meant not to be reached.
          cp.setParameterValue(ZovParamFailLimit, type == ZovMultiPoint ? 2000 : 1e9);
          if (type == ZovMultiPoint && stepped) continue;
          if (stepped) {
            std::vector<Criteria> found;
            cp.startNewSearch();
            while (cp.next() && found.size() < 1000) {
              found.push_back(reported());
              if (found.size() > 1) {
                // Each new solution has to improve strictly on the one before, in the order of the
                // objective.
                EXPECT_TRUE(qelObjectiveBetter(found.back(), found[found.size() - 2], c.sense)) << "no improvement";
              }
            }
            // The search is closed before the fatal assertion, which could otherwise leave the
            // test with it still open.
            cp.endSearch();
            ASSERT_FALSE(found.empty());
            // Exact equality is possible because both sides come from the case's own function on
            // integer starts, not from the values the solver reports.
            EXPECT_EQ(found.back(), best) << "the last solution is not the optimum";
            continue;
          }
          ASSERT_TRUE(cp.solve());
          const Criteria v = reported();
          EXPECT_FALSE(qelObjectiveBetter(v, best, c.sense)) << "better than the optimum";
          if (type != ZovMultiPoint || cp.getStatus() == KivAlgorithm::Optimal) {
            EXPECT_EQ(v, best) << "not the optimum";
          }
          if (type != ZovMultiPoint) {
            EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
          }
          if (HasFailure()) return;
        }
}

// Some optima by hand: FractionalStartsAndEnds reaches -3.25 with a[0] at 0, a[1] at 2 and a[2]
// absent (0.5 - 3.75 + 0). MostPresentThenEarliest gives (-3, 4, -2), LongestThenLatestMiddle (4,
// -2, 1.5), and LexOverAnArray the starts (3, 1, 0).
const QelObjectiveCase Objectives[] = {
    {"MakespanLessPresence", "minimize max(i in 0..2) endOf(a[i]) - 2 * sum(i in 0..2) presenceOf(a[i]);", 1,
     [](const Values& s) { return Criteria{makespan(s) - 2 * presentCount(s)}; }},
    {"FractionalStartsAndEnds", "minimize 0.5 * endOf(a[0]) - 1.25 * startOf(a[2], 3) + abs(startOf(a[1], 0) - 2);", 1,
     [](const Values& s) {
       return Criteria{0.5 * endOf(s, 0) - 1.25 * startOf(s, 2, 3) + std::abs(startOf(s, 1, 0) - 2)};
     }},
    {"ConditionalOnPresence", "maximize sum(i in 0..2) (presenceOf(a[i]) == 1 ? 3 - startOf(a[i]) : -1);", -1,
     [](const Values& s) {
       double v = 0;
       for (int i = 0; i < 3; ++i) v += s[i] >= 0 ? 3 - startOf(s, i) : -1;
       return Criteria{v};
     }},
    {"PiecewiseOfAnEnd", "minimize piecewise{ -1 -> 2; 0.5 }(0, 1) endOf(a[0], 4) + lengthOf(a[1]);", 1,
     [](const Values& s) {
       const double x = endOf(s, 0, 4);
       // The function passes through (0, 1) with slope -1 up to 2, where it is -1, then rises by
       // 0.5. An absent a[0] counts as an end of 4 and gives -1 + 0.5 * 2 = 0; a present a[1] adds
       // its length 2.
       return Criteria{(x <= 2 ? 1 - x : -1 + 0.5 * (x - 2)) + (s[1] >= 0 ? 2 : 0)};
     }},
    {"MostPresentThenEarliest",
     "minimize staticLex(-sum(i in 0..2) presenceOf(a[i]), max(i in 0..2) endOf(a[i]), -startOf(a[1], -1));", 1,
     [](const Values& s) {
       return Criteria{-presentCount(s), makespan(s), -startOf(s, 1, -1)};
     }},
    {"LongestThenLatestMiddle",
     "maximize staticLex(sum(i in 0..2) lengthOf(a[i]), -endOf(a[1], 5), 0.5 * startOf(a[2]));", -1,
     [](const Values& s) {
       double length = 0;
       for (int i = 0; i < 3; ++i) length += s[i] >= 0 ? static_cast<double>(qelObjectiveSizes[i]) : 0;
       return Criteria{length, -endOf(s, 1, 5), 0.5 * startOf(s, 2)};
     }},
    {"LexOverAnArray", "maximize staticLex(sa);", -1,
     [](const Values& s) {
       return Criteria{static_cast<double>(s[0]), static_cast<double>(s[1]), static_cast<double>(s[2])};
     }},
    {"ConstantObjective", "minimize 7;", 1, [](const Values&) { return Criteria{7}; }},
    // Coefficients that carry the objective to and beyond the LP's infinity (1e20), whole or in part.
    {"EndTimesTheLpInfinity", "minimize 1e20 * endOf(a[0], 1);", 1,
     [](const Values& s) { return Criteria{1e20 * endOf(s, 0, 1)}; }},
    {"EndTimes1e200", "minimize 1e200 * endOf(a[0], 1);", 1,
     [](const Values& s) { return Criteria{1e200 * endOf(s, 0, 1)}; }},
    {"SumOfEndsTimes1e290", "minimize 1e290 * (endOf(a[0], 1) + endOf(a[2], 1));", 1,
     [](const Values& s) { return Criteria{1e290 * (endOf(s, 0, 1) + endOf(s, 2, 1))}; }},
    {"DifferenceOfEndsTimes1e200", "minimize 1e200 * endOf(a[0]) - 1e200 * endOf(a[2]);", 1,
     [](const Values& s) { return Criteria{1e200 * endOf(s, 0) - 1e200 * endOf(s, 2)}; }},
    {"StartTimes1e250Maximized", "maximize -1e250 * startOf(a[2], 5);", -1,
     [](const Values& s) { return Criteria{-1e250 * startOf(s, 2, 5)}; }},
};
// The names in the array become parts of test names, so they must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Objectives, QelObjectivesTest, ::testing::ValuesIn(Objectives),
                         [](const auto& info) { return std::string(info.param.what); });

// Two intervals without constraints under a large coefficient, depth first on one worker with the
// default parameters (the temporal relaxation on): the least end of t[0] is enumerated.
class QelLargeCoefficientsTest : public QelModelTest {};

TEST_F(QelLargeCoefficientsTest, ObjectiveBeyondTheLpRangeUnderTheRelaxation) {
  long leastEnd = -1;
  // The least end is 1, from start 0 and size 1; -1 marks that nothing has been found yet. The
  // intervals are independent, so the same end serves for both.
  for (long start = 0; start <= 8; ++start)
    for (long size = 1; size <= 2; ++size)
      if (start + size <= 8 && (leastEnd < 0 || start + size < leastEnd)) leastEnd = start + size;
  const double e = static_cast<double>(leastEnd);
  struct Case {
    const char* objective;
    double best;
  };
  // With e = 1 the best values are 1e17, 1e20, 1e200, 2e290 and 5e299, all still finite as
  // doubles.
  const Case cases[] = {{"1e17 * endOf(t[0])", 1e17 * e},
                        {"1e20 * endOf(t[0])", 1e20 * e},
                        {"1e200 * endOf(t[0])", 1e200 * e},
                        {"1e290 * (endOf(t[0]) + endOf(t[1]))", 1e290 * (e + e)},
                        {"1e299 * (sum(i in 0..1) W[i] * endOf(t[i]))", 1e299 * (2 * e + 3 * e)}};
  for (const Case& c : cases) {
    restart();
    const std::string text = std::string(
                                 "using CP;\nint W[0..1] = [2, 3];\n"
                                 "dvar interval t[i in 0..1] in 0..8 size 1..2;\nminimize ") +
                             c.objective + ";\nsubject to { }\n";
    SCOPED_TRACE(text);
    extract(text);
    if (HasFatalFailure()) return;
    KivCP& cp = solver();
    ASSERT_TRUE(cp.solve());
    EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
    // The tolerance grows with the value, as the spacing of doubles at 1e200 is itself far greater
    // than any fixed tolerance.
    EXPECT_NEAR(cp.getObjValue(0), c.best, 1e-9 * c.best);
  }
}

}  // namespace qel_objectives_test
