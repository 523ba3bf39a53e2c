// An objective handed over while every column is still pending: its coefficients are written into
// the pending objective, every column not listed set to 0 (whatever it held before) and a column
// listed twice keeping its later value. Term lists that name every column once at its own position
// (a sum over the variables in the order their columns were made) are written as they come, the
// others column by column: both must leave the same objective, which is checked against one worked
// out here from the list, column by column.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "kiv/sorvo_cache.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

class SorvoPendingObjectiveTest : public SorvoEnvTest {};

// The columns of the variables of `x`, made one by one and still pending, their objective
// coefficients set to first, first + 1, ...: what an earlier change may have left there.
std::vector<int*> pendingColumns(KivSorvoI* s, const KivNumVarArray& x, double first) {
  std::vector<int*> slots;
  for (KivInt j = 0; j < x.getSize(); ++j) slots.push_back(s->newColumn(x[j].getImpl(), 0.0, 1.0, 'C', nullptr));
  SVOcache* cache = s->getCache();
  EXPECT_EQ(cache->knowncols, 0);
  EXPECT_EQ(cache->colcnt, x.getSize());
  for (KivInt j = 0; j < x.getSize(); ++j) cache->colobj[j] = first + static_cast<double>(j);
  return slots;
}

TEST_F(SorvoPendingObjectiveTest, ListedCoefficientsReplaceThePendingObjective) {
  constexpr int N = 6;
  struct Case {
    const char* what;
    std::vector<int> columns;  // the column of each term
  };
  const Case cases[] = {
      {"every column once, in order", {0, 1, 2, 3, 4, 5}},
      {"every column once, reversed", {5, 4, 3, 2, 1, 0}},
      {"every column once, two swapped", {0, 1, 3, 2, 4, 5}},
      {"in order, the last one missing", {0, 1, 2, 3, 4}},
      {"in order, the first one missing", {1, 2, 3, 4, 5}},
      {"as many terms as columns, one twice and one missing", {0, 1, 2, 3, 3, 5}},
      {"as many terms as columns, the first twice at the end", {1, 2, 3, 4, 5, 1}},
      {"more terms than columns, in order then one again", {0, 1, 2, 3, 4, 5, 0}},
      {"a single term", {2}},
      {"no term", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    KivNumVarArray x(env_, N, 0.0, 1.0);
    KivSorvo sorvo(env_);
    KivSorvoI* s = sorvo.getImpl();
    // Every column not listed loses the value left in it.
    const std::vector<int*> slots = pendingColumns(s, x, 100.0);

    KivSorvoBuffer<KivNum> values;
    KivSorvoBuffer<int*> terms;
    std::vector<double> expected(N, 0.0);
    for (std::size_t t = 0; t < k.columns.size(); ++t) {
      // Negative, fractional and a negative zero among them: each reaches the problem bit for bit.
      const double value = t == 1 ? -0.0 : (static_cast<double>(t) + 1.0) * (t % 2 == 0 ? 1.25 : -0.5);
      values.append(value);
      terms.append(slots[static_cast<std::size_t>(k.columns[t])]);
      expected[static_cast<std::size_t>(k.columns[t])] = value;
    }
    s->replaceObjective(SVO_MIN, values, terms, 2.5);
    for (int j = 0; j < N; ++j) {
      const double got = s->getObjCoef(j);
      EXPECT_EQ(got, expected[static_cast<std::size_t>(j)]) << "column " << j;
      EXPECT_EQ(std::signbit(got), std::signbit(expected[static_cast<std::size_t>(j)])) << "column " << j;
    }
    double offset = 0.0;
    ASSERT_EQ(SVOLgetobjoffset(s->getSorvoEnv(), s->getSorvoProblem(), &offset), 0);
    EXPECT_EQ(offset, 2.5);
    sorvo.end();
  }
}

// A coefficient that is no finite number is refused before anything is written, in either form of
// the list.
TEST_F(SorvoPendingObjectiveTest, AnInfiniteCoefficientLeavesThePendingObjective) {
  constexpr int N = 4;
  const std::vector<std::vector<int>> lists = {{0, 1, 2, 3}, {3, 2, 1, 0}};
  for (const std::vector<int>& list : lists) {
    KivNumVarArray x(env_, N, 0.0, 1.0);
    KivSorvo sorvo(env_);
    KivSorvoI* s = sorvo.getImpl();
    const std::vector<int*> slots = pendingColumns(s, x, 7.0);
    SVOcache* cache = s->getCache();
    KivSorvoBuffer<KivNum> values;
    KivSorvoBuffer<int*> terms;
    for (std::size_t t = 0; t < list.size(); ++t) {
      values.append(t == 2 ? std::numeric_limits<double>::infinity() : 1.0);
      terms.append(slots[static_cast<std::size_t>(list[t])]);
    }
    EXPECT_THROW(s->replaceObjective(SVO_MIN, values, terms, 0.0), KivSorvo::Exception);
    for (int j = 0; j < N; ++j) EXPECT_EQ(cache->colobj[j], 7.0 + j) << "column " << j;
    sorvo.end();
  }
}

}  // namespace
