/*
 * Checks the tuple set itself: its lists, value indexes, counts, sorted values and skip links, and
 * its answers to membership queries. makeTable adds rows and closes the set, then checkStructures
 * recomputes every structure from the rows by plain scans and compares. The random and duplicate
 * tests go through both helpers, while the tests for plain mode, misuse and the large table drive
 * a set directly. Since the set points into the rows, these must stay alive and unmoved for as
 * long as the set is used.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "test_support.h"
#include "zovp/constraints/table/tuple_set.h"

namespace {

using TupleSetRow = std::vector<std::int64_t>;

// Rows kept alive for the set (it keeps the arrays by reference).
struct Table {
  std::vector<TupleSetRow> rows;  // insertion order
  ZovTupleSet* set;
};

Table makeTable(ZovManagerI& m, std::int64_t arity, std::vector<TupleSetRow> rows) {
  // Moving the outer vector, here or when the table is returned, keeps the buffers of the rows, so
  // the pointers given to the set stay valid.
  Table t{std::move(rows), m.make<ZovTupleSet>(&m, arity)};
  for (const TupleSetRow& r : t.rows) t.set->add(r.data(), static_cast<std::int64_t>(r.size()));
  t.set->close();
  return t;
}

// Every structure of a closed set against what the rows imply.
void checkStructures(const Table& t) {
  const ZovTupleSet& s = *t.set;
  const std::int64_t n = static_cast<std::int64_t>(t.rows.size());
  // An ASSERT because n bounds the indexing that follows; on a mismatch only this helper returns,
  // not the calling test.
  ASSERT_EQ(s.getTupleCount(), n);
  // The list runs from the latest row; positions count insertions from 0.
  std::vector<const ZovTupleSet::Tuple*> byPosition(static_cast<std::size_t>(n));
  std::int64_t j = n - 1;
  for (auto* tuple = s.getTuples(); tuple; tuple = tuple->next, --j) {
    // Stops before a list longer than the row count would index below the first row.
    ASSERT_GE(j, 0);
    // Compares addresses, not contents: the tuple must refer to the very array that was added.
    EXPECT_EQ(tuple->values, t.rows[static_cast<std::size_t>(j)].data());
    EXPECT_EQ(tuple->node.position, j);
    EXPECT_EQ(tuple->node.tuple, tuple);
    byPosition[static_cast<std::size_t>(j)] = tuple;
  }
  // The nodes are chained by rising position, against the direction of the tuple list. Writing p +
  // 1 < n also covers an empty set.
  for (std::int64_t p = 0; p + 1 < n; ++p) EXPECT_EQ(byPosition[p]->node.nextNode, &byPosition[p + 1]->node);
  for (std::int64_t c = 0; c < s.getArity(); ++c) {
    const auto& col = s.getColumn(c);
    // Value indexes in order of first appearance from the latest row backwards.
    std::vector<std::int64_t> firstSeen;
    // For a column holding 1, 3, 1 the scan from the back meets 1 and then 3, so 1 has value index
    // 0 and 3 has index 1.
    for (std::int64_t p = n - 1; p >= 0; --p) {
      std::int64_t v = t.rows[p][c];
      if (std::find(firstSeen.begin(), firstSeen.end(), v) == firstSeen.end()) firstSeen.push_back(v);
    }
    ASSERT_EQ(col.valueCount, static_cast<std::int64_t>(firstSeen.size()));
    std::int64_t largest = 0;
    for (std::size_t i = 0; i < firstSeen.size(); ++i) {
      std::int64_t v = firstSeen[i];
      EXPECT_EQ(s.getValueIndex(c, v), static_cast<std::int64_t>(i));
      std::vector<std::int64_t> expected, got;
      for (std::int64_t p = 0; p < n; ++p)
        if (t.rows[p][c] == v) expected.push_back(p);
      // The chain of a value runs from the earliest row to the latest, unlike the main list: in
      // the column 1, 3, 1 the chain of value 1 is 0, 2.
      for (auto* tuple = col.heads[i]; tuple; tuple = tuple->columnNext[c]) got.push_back(tuple->node.position);
      EXPECT_EQ(got, expected) << "column " << c << " value " << v;
      EXPECT_EQ(col.counts[i], static_cast<std::int64_t>(expected.size()));
      largest = std::max<std::int64_t>(largest, static_cast<std::int64_t>(expected.size()));
      // Rank of the value among the sorted distinct values.
      std::vector<std::int64_t> sorted = firstSeen;
      std::sort(sorted.begin(), sorted.end());
      std::int64_t rank = std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin();
      // Rank and value index are separate numberings. If 9, -5, 2 are first seen in that order, 9
      // has index 0 but rank 2.
      EXPECT_EQ(col.rankOf[i], rank);
      EXPECT_EQ(col.sortedValues[rank], v);
    }
    EXPECT_EQ(col.largestCount, largest);
    // No table built here holds this value, so the lookup must give -1.
    EXPECT_EQ(s.getValueIndex(c, 1000001), -1);
    // Skip nodes: walking from the latest row, the k-th gets the value of rank (count-1-k) mod
    // count as sample, linked to the nearest later row holding that value.
    std::int64_t count = col.valueCount;
    for (std::int64_t k = 0; k < n; ++k) {
      std::int64_t p = n - 1 - k;
      const auto& node = byPosition[p]->node;
      // The remainder of a negative number is not positive in C++, so count is added before the
      // second modulo. With count 3 the ranks run 2, 1, 0, 2, 1: k = 3 gives -1, then 2. A row
      // exists whenever this runs, so count is not zero.
      std::int64_t sample = col.sortedValues[((count - 1 - k) % count + count) % count];
      EXPECT_EQ(node.samples[c], sample);
      const ZovTupleSet::SkipNode* expected = nullptr;
      // The search starts after the row itself, so a node never links to itself even if it holds
      // the sample. Without a later match the link must be null.
      for (std::int64_t q = p + 1; q < n && !expected; ++q)
        if (t.rows[q][c] == sample) expected = &byPosition[q]->node;
      EXPECT_EQ(node.links[c], expected) << "row " << p << " column " << c;
    }
  }
}

TEST(TupleSet, RandomTablesAgreeWithEnumeration) {
  std::mt19937_64 rng(60);
  for (int round = 0; round < 30; ++round) {
    ZovManagerI m;
    std::int64_t arity = 1 + static_cast<std::int64_t>(rng() % 5);
    std::int64_t width = 2 + static_cast<std::int64_t>(rng() % 4);
    // Zero rows is a possible draw, so the empty set goes through the same checks.
    std::int64_t rows = static_cast<std::int64_t>(rng() % 40);
    std::vector<TupleSetRow> data;
    for (std::int64_t i = 0; i < rows; ++i) {
      TupleSetRow r;
      // Values are spaced by 7 from -5 (-5, 2, 9, ..), which brings in negative values and leaves
      // gaps between neighbours.
      for (std::int64_t c = 0; c < arity; ++c) r.push_back(static_cast<std::int64_t>(rng() % width) * 7 - 5);
      data.push_back(r);
    }
    Table t = makeTable(m, arity, data);
    checkStructures(t);
    std::set<TupleSetRow> reference(data.begin(), data.end());
    // Every tuple of the value box, and some outside it.
    TupleSetRow probe(static_cast<std::size_t>(arity), -5);
    // Counts through the box like an odometer: a column steps by 7 and, once past 7 * width - 5,
    // resets to -5 and carries to the next. That limit is one step above the largest row value, so
    // for width 2 the probes are -5, 2 and also 9. The loop ends when every column has wrapped.
    for (;;) {
      EXPECT_EQ(t.set->isIn(probe.data(), arity), reference.count(probe) == 1);
      std::int64_t c = 0;
      while (c < arity && (probe[c] += 7) > 7 * width - 5) probe[c++] = -5;
      if (c == arity) break;
    }
    // 3 lies between the spaced values 2 and 9, so no row can contain it.
    probe.assign(static_cast<std::size_t>(arity), 3);
    EXPECT_FALSE(t.set->isIn(probe.data(), arity));
  }
}

TEST(TupleSet, DuplicatesAndValueIndexForms) {
  ZovManagerI m;
  Table dup = makeTable(m, 2, {{1, 2}, {3, 4}, {1, 2}});
  checkStructures(dup);
  // Equal rows stay separate tuples: value 1 is counted once for row 0 and once for row 2.
  EXPECT_EQ(dup.set->getColumn(0).counts[dup.set->getValueIndex(0, 1)], 2);
  TupleSetRow q{1, 2};
  EXPECT_TRUE(dup.set->isIn(q.data(), 2));

  // The index is expected to be dense when eight times the number of values reaches max - min + 1.
  // For {-4, 4, 0} that is 24 against 9.
  struct Case {
    std::vector<std::int64_t> values;
    bool dense;
  } cases[] = {
      {{1, 5, 9}, true},     // 3 x 8 >= a range of 9
      {{1, 30, 60}, false},  // 3 x 8 < 60
      {{1, 2, 3, 4, 5, 6, 7, 8}, true},
      {{1, 9}, true},    // 2 x 8 >= 9
      {{1, 17}, false},  // 2 x 8 < 17
      {{-4, 4, 0}, true},
  };
  for (const Case& c : cases) {
    std::vector<TupleSetRow> rows;
    for (std::int64_t v : c.values) rows.push_back({v});
    Table t = makeTable(m, 1, rows);
    EXPECT_EQ(t.set->getColumn(0).index->isDense(), c.dense) << c.values.size();
    checkStructures(t);
  }
}

TEST(TupleSet, EmptySetsAndPlainMode) {
  ZovManagerI m;
  ZovTupleSet* empty = ZovTupleSet::makeEmpty(&m);
  EXPECT_TRUE(empty->isClosed());
  EXPECT_EQ(empty->getArity(), 0);
  // Not even the tuple of no values belongs to the empty set.
  EXPECT_FALSE(empty->isIn(nullptr, 0));
  Table none = makeTable(m, 3, {});
  TupleSetRow q{0, 0, 0};
  EXPECT_FALSE(none.set->isIn(q.data(), 3));
  // A closed set without rows still has its columns, each with no values.
  EXPECT_EQ(none.set->getColumn(1).valueCount, 0);

  ZovTupleSet plain(&m, 2);
  plain.setMode(ZovTupleSet::Plain);
  TupleSetRow a{1, 2}, b{2, 1};
  plain.add(a.data(), 2);
  plain.add(b.data(), 2);
  plain.close();
  plain.close();  // a second close does nothing
  EXPECT_EQ(plain.getMode(), ZovTupleSet::Plain);
  // Plain mode goes without the sorted values and the skip samples, while membership, value
  // indexes and counts still work, as the checks below show.
  EXPECT_EQ(plain.getColumn(0).sortedValues, nullptr);
  EXPECT_EQ(plain.getTuples()->node.samples, nullptr);
  EXPECT_TRUE(plain.isIn(b.data(), 2));
  EXPECT_EQ(plain.getColumn(1).counts[plain.getValueIndex(1, 2)], 1);
}

TEST(TupleSet, MisuseIsReported) {
  ZovManagerI m;
  ThrowingReporter reporter;
  m.setErrorReporter(&reporter);
  ZovTupleSet set(&m, 2);
  TupleSetRow shortRow{1}, row{1, 2};
  // The cases are split around close() because the expected code depends on the state: a query is
  // refused while the set is open, an add once it is closed.
  struct Case {
    std::function<void()> call;
    int code;
  } before[] = {
      {[&] { set.add(shortRow.data(), 1); }, 5},
      {[&] { set.isIn(row.data(), 2); }, 56},
  };
  for (auto& c : before) {
    try {
      c.call();
      ADD_FAILURE() << "no report for code " << c.code;
    } catch (const ReportedError& e) {
      EXPECT_EQ(e.code, c.code);
    }
  }
  set.add(row.data(), 2);
  set.close();
  Case after[] = {
      {[&] { set.add(row.data(), 2); }, 55},
      {[&] { set.isIn(shortRow.data(), 1); }, 5},
  };
  for (auto& c : after) {
    try {
      c.call();
      ADD_FAILURE() << "no report for code " << c.code;
    } catch (const ReportedError& e) {
      EXPECT_EQ(e.code, c.code);
    }
  }
  // Only the one valid add counts; the short row and the add after closing left the set unchanged.
  EXPECT_EQ(set.getTupleCount(), 1);
}

// The table constraints' scale: 10^5 tuples over 5 columns close and answer membership.
TEST(TupleSet, LargeTableMembership) {
  ZovManagerI m;
  std::mt19937_64 rng(5);
  // All rows exist before the first add, so the vector never reallocates under the pointers that
  // the set holds.
  std::vector<TupleSetRow> rows(100000, TupleSetRow(5));
  for (TupleSetRow& r : rows)
    for (auto& v : r) v = static_cast<std::int64_t>(rng() % 20);
  ZovTupleSet set(&m, 5);
  for (const TupleSetRow& r : rows) set.add(r.data(), 5);
  set.close();
  std::set<TupleSetRow> reference(rows.begin(), rows.end());
  for (int i = 0; i < 5000; ++i) {
    TupleSetRow q(5);
    // Drawing from 0 .. 20 while rows hold 0 .. 19 mixes in a value unknown to every column.
    for (auto& v : q) v = static_cast<std::int64_t>(rng() % 21);
    ASSERT_EQ(set.isIn(q.data(), 5), reference.count(q) == 1);
  }
  // Each row has exactly one value in column 2, so the counts must add up to the number of rows.
  std::int64_t total = 0;
  for (std::int64_t i = 0; i < set.getColumn(2).valueCount; ++i) total += set.getColumn(2).counts[i];
  EXPECT_EQ(total, 100000);
}

}  // namespace
