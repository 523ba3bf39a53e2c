// Enumerating every solution of models written in the modelling language (all-different with
// absolute differences, queens, a chain of allowed assignments, element over a constant array) with
// every search type, one worker and several, both parallel modes and a split search: each solution
// of a brute-force enumeration comes exactly once; a search ended early by a limit reports only
// solutions of the model, none twice, and no more than the limit allows.
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "qel_model_support.h"

namespace qel_enumeration_settings_test {

using Assignment = std::vector<KivInt>;
using Box = std::vector<std::pair<KivInt, KivInt>>;

struct EnumerationModel {
  const char* name;
  std::string text;
  std::vector<const char*> reported;  // the variables read at each solution, in order
  Box box;                            // their ranges, for the brute-force enumeration
  std::function<bool(const Assignment&)> accept;
};

bool distinct(std::vector<KivInt> v) {
  std::sort(v.begin(), v.end());
  return std::adjacent_find(v.begin(), v.end()) == v.end();
}

std::vector<EnumerationModel> enumerationModels() {
  std::vector<EnumerationModel> models;
  // The all-interval series of 6: a permutation of 0..5 whose neighbours' distances differ.
  models.push_back({"all-interval series of 6",
                    "int n = 6;\ndvar int x[1..n] in 0..n - 1;\ndvar int d[1..n - 1] in 1..n - 1;\n"
                    "subject to {\n  allDifferent(x);\n  allDifferent(d);\n"
                    "  forall(i in 1..n - 1) d[i] == abs(x[i + 1] - x[i]);\n}\n",
                    {"x"},
                    Box(6, {0, 5}),
                    [](const Assignment& x) {
                      Assignment d;
                      for (std::size_t i = 0; i + 1 < x.size(); ++i) d.push_back(std::abs(x[i + 1] - x[i]));
                      return distinct(x) && distinct(d);
                    }});
  models.push_back(
      {"6 queens",
       "int n = 6;\nrange R = 0..n - 1;\ndvar int q[R] in R;\ndvar int up[R] in 0..2 * n;\n"
       "dvar int down[R] in -n..n;\nsubject to {\n  allDifferent(q);\n  allDifferent(up);\n"
       "  allDifferent(down);\n  forall(i in R) {\n    up[i] == q[i] + i;\n    down[i] == q[i] - i;\n  }\n}\n",
       {"q"},
       Box(6, {0, 5}),
       [](const Assignment& q) {
         for (std::size_t i = 0; i < q.size(); ++i)
           for (std::size_t j = i + 1; j < q.size(); ++j) {
             const auto gap = static_cast<KivInt>(j - i);
             if (q[i] == q[j] || q[i] - q[j] == gap || q[j] - q[i] == gap) return false;
           }
         return true;
       }});
  // Neighbours follow the pairs of a table.
  const std::vector<std::pair<KivInt, KivInt>> pairs = {{0, 1}, {1, 2}, {2, 0}, {1, 1}, {3, 0}, {0, 3}, {2, 3}};
  std::string tuples;
  for (const auto& [a, b] : pairs)
    tuples += (tuples.empty() ? "<" : ", <") + std::to_string(a) + ", " + std::to_string(b) + ">";
  models.push_back({"a chain of allowed pairs",
                    "tuple pair { int a; int b; }\n{pair} T = {" + tuples +
                        "};\ndvar int x[1..6] in 0..3;\n"
                        "subject to {\n  forall(i in 1..5) allowedAssignments(T, x[i], x[i + 1]);\n"
                        "  x[1] != x[6];\n}\n",
                    {"x"},
                    Box(6, {0, 3}),
                    [pairs](const Assignment& x) {
                      for (std::size_t i = 0; i + 1 < x.size(); ++i)
                        if (std::find(pairs.begin(), pairs.end(), std::make_pair(x[i], x[i + 1])) == pairs.end())
                          return false;
                      return x.front() != x.back();
                    }});
  // Each picks an entry of a constant array, at distinct places; the picked values sum to 13.
  models.push_back({"element over a constant array",
                    "int a[0..5] = [3, 1, 4, 1, 5, 9];\ndvar int x[1..4] in 0..5;\ndvar int y[1..4] in 0..9;\n"
                    "subject to {\n  allDifferent(x);\n  forall(i in 1..4) y[i] == a[x[i]];\n"
                    "  sum(i in 1..4) y[i] == 13;\n}\n",
                    {"x"},
                    Box(4, {0, 5}),
                    [](const Assignment& x) {
                      const KivInt a[] = {3, 1, 4, 1, 5, 9};
                      KivInt sum = 0;
                      for (KivInt v : x) sum += a[v];
                      return distinct(x) && sum == 13;
                    }});
  return models;
}

struct Setting {
  KivInt searchType, workers, mode, split;
  KivInt restartFailLimit = 100;  // small: restarts before and between the solutions
};

// The multi-point search is not complete: on a model without objective it reports a feasible
// solution, starts its population again and ends only at a limit, so it may report a solution again
// and never ends by itself. It takes part only where a limit ends the search, and there only its
// solutions are checked, not their count.
std::vector<Setting> enumerationSettings(bool withMultiPoint) {
  std::vector<Setting> settings;
  std::vector<KivInt> types = {KivInt{ZovValueAuto}, KivInt{ZovDepthFirst}, KivInt{ZovRestart}};
  if (withMultiPoint) types.push_back(ZovMultiPoint);
  for (KivInt type : types) {
    settings.push_back({type, 1, 0, 0});
    settings.push_back({type, 1, 0, 0, 1});
    for (KivInt mode : {0, 1})
      for (KivInt split : {0, 2}) settings.push_back({type, 3, mode, split});
  }
  return settings;
}

struct Limit {
  KivInt parameter;  // 0: none
  KivNum value;
};

class QelEnumerationSettings : public QelModelTest {
protected:
  // The solutions reported, in order, over the model's reported variables; then one more call of
  // next, which must find nothing.
  std::vector<Assignment> run(const EnumerationModel& m, const Setting& s, const Limit& limit) {
    try {
      return search(m, s, limit);
    } catch (const KivQuietException& e) {
      std::ostringstream os;
      e.print(os);
      ADD_FAILURE() << "the search raised " << typeid(e).name() << ": " << os.str();
    }
    return {};
  }

  std::vector<Assignment> search(const EnumerationModel& m, const Setting& s, const Limit& limit) {
    restart();
    extract("using CP;\n" + m.text);
    if (HasFatalFailure()) return {};
    KivCP& cp = solver();
    cp.setParameterValue(ZovParamSearchType, s.searchType);
    cp.setParameterValue(ZovParamWorkers, s.workers);
    cp.setParameterValue(ZovParamRestartFailLimit, s.restartFailLimit);
    cp.getImpl()->restoreParameterValue(ZovParamParallelMode, static_cast<double>(s.mode));
    cp.getImpl()->restoreParameterValue(ZovParamParallelSplitNbProblemPerWorker, static_cast<double>(s.split));
    if (limit.parameter != 0) cp.setParameterValue(limit.parameter, limit.value);
    std::vector<KivNumVar> reported;
    for (const char* name : m.reported)
      for (const KivNumVar& v : vars(name)) reported.push_back(v);
    std::ostringstream log;
    cp.getImpl()->setOut(log);
    std::vector<Assignment> found;
    // A split search prints its sub-problems on the standard output.
    testing::internal::CaptureStdout();
    cp.startNewSearch();
    while (cp.next()) {
      Assignment a;
      for (const KivNumVar& v : reported) a.push_back(static_cast<KivInt>(cp.getValue(v)));
      found.push_back(a);
      if (found.size() > 10000) break;
    }
    EXPECT_FALSE(cp.next()) << "a solution after the search ended";
    cp.endSearch();
    testing::internal::GetCapturedStdout();
    return found;
  }
};

void expectOnceEach(const std::vector<Assignment>& found) {
  std::vector<Assignment> sorted = found;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a solution came twice";
}

TEST_F(QelEnumerationSettings, EverySolutionComesOnceWhateverTheSearchTypeWorkersAndMode) {
  for (const EnumerationModel& m : enumerationModels()) {
    const std::set<Assignment> expected = enumerate(m.box, m.accept);
    ASSERT_GT(expected.size(), 3u) << m.name;
    for (const Setting& s : enumerationSettings(false)) {
      SCOPED_TRACE(testing::Message() << m.name << ", SearchType " << s.searchType << ", Workers " << s.workers
                                      << ", ParallelMode " << s.mode << ", split " << s.split << ", RestartFailLimit "
                                      << s.restartFailLimit);
      const std::vector<Assignment> found = run(m, s, {0, 0});
      expectOnceEach(found);
      EXPECT_EQ(std::set<Assignment>(found.begin(), found.end()), expected);
      EXPECT_EQ(found.size(), expected.size());
    }
  }
}

TEST_F(QelEnumerationSettings, ALimitEndsTheEnumerationWithSolutionsOfTheModelEachOnce) {
  for (const EnumerationModel& m : enumerationModels()) {
    const std::set<Assignment> expected = enumerate(m.box, m.accept);
    for (const Setting& s : enumerationSettings(true))
      for (const Limit limit :
           {Limit{ZovParamSolutionLimit, 3}, Limit{ZovParamFailLimit, 15}, Limit{ZovParamBranchLimit, 40},
            // a time limit that may end the search anywhere, or not at all
            Limit{ZovParamTimeLimit, 0.002}}) {
        SCOPED_TRACE(testing::Message() << m.name << ", SearchType " << s.searchType << ", Workers " << s.workers
                                        << ", ParallelMode " << s.mode << ", split " << s.split << ", RestartFailLimit "
                                        << s.restartFailLimit << ", limit " << limit.parameter << " = " << limit.value);
        const std::vector<Assignment> found = run(m, s, limit);
        for (const Assignment& a : found) EXPECT_EQ(expected.count(a), 1u) << "not a solution of the model";
        if (limit.parameter == ZovParamSolutionLimit) {
          EXPECT_LE(found.size(), 3u);
        }
        if (s.searchType == ZovMultiPoint) continue;
        expectOnceEach(found);
        EXPECT_LE(found.size(), expected.size());
        if (limit.parameter == ZovParamSolutionLimit && s.workers == 1) {
          EXPECT_EQ(found.size(), 3u);
        }
      }
  }
}

}  // namespace qel_enumeration_settings_test
