// sameSequence and sameCommonSubsequence written in the modelling language, extracted and solved:
// the solutions over the starts of the intervals (-1 when absent) are exactly the enumerated ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extraction/qel/qel_model_support.h"

namespace {

class QelSameSequenceTest : public QelModelTest {};

// Two sequences of three optional unit intervals in [0, 3); the constraint line is the case's.
std::string qelSameSequenceModel(const char* constraint) {
  return std::string(R"(using CP;
dvar interval a[i in 0..2] optional in 0..3 size 1;
dvar interval b[i in 0..2] optional in 0..3 size 1;
dvar sequence s in a;
dvar sequence t in b;
dvar int sa[i in 0..2] in -1..2;
dvar int sb[i in 0..2] in -1..2;
subject to {
  noOverlap(s);
  noOverlap(t);
  forall(i in 0..2) { sa[i] == startOf(a[i], -1); sb[i] == startOf(b[i], -1); }
  presenceOf(a[0]);
)") + "  " +
         constraint + "\n}\n";
}

// Starts (a0, a1, a2, b0, b1, b2) without overlaps on either side; pairs (i, j) correspond.
bool qelSameSequenceAccepts(const std::vector<KivInt>& v, const std::vector<std::pair<int, int>>& pairs, bool strict) {
  if (v[0] < 0) return false;
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 3; ++i)
      for (int k = i + 1; k < 3; ++k)
        if (v[3 * side + i] >= 0 && v[3 * side + i] == v[3 * side + k]) return false;
  for (auto [i, j] : pairs) {
    bool a = v[i] >= 0;
    bool b = v[3 + j] >= 0;
    if (strict && a != b) return false;
    if (!a || !b) continue;
    for (auto [k, l] : pairs) {
      if (v[k] < 0 || v[3 + l] < 0) continue;
      if ((v[i] < v[k]) != (v[3 + j] < v[3 + l])) return false;
    }
  }
  return true;
}

TEST_F(QelSameSequenceTest, SolutionsAreTheEnumeratedOnes) {
  struct Case {
    const char* constraint;
    std::vector<std::pair<int, int>> pairs;
    bool strict;
  };
  const Case cases[] = {
      {"sameSequence(s, t);", {{0, 0}, {1, 1}, {2, 2}}, true},
      {"sameCommonSubsequence(s, t, all(i in 0..2) a[2 - i], all(i in 0..2) b[i]);", {{2, 0}, {1, 1}, {0, 2}}, false},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constraint);
    if (!first) restart();
    first = false;
    extract(qelSameSequenceModel(c.constraint));
    if (HasFatalFailure()) return;
    std::vector<std::pair<KivInt, KivInt>> box(6, {-1, 2});
    expectSolutions({"sa", "sb"},
                    enumerate(box, [&](const auto& v) { return qelSameSequenceAccepts(v, c.pairs, c.strict); }));
  }
}

}  // namespace
