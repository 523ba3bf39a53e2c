#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "cardinality_checks.h"
#include "zovp/constraints/cardinality/count_different.h"
#include "zovp/kernel/basic_hash_table.h"

namespace {

using brute::Assignment;
using brute::Domain;
using brute::Instance;
using brute::Vars;
using cardinality::Promise;
using Cs = std::vector<ZovKSRConstraintI*>;

// The last variable of an instance is N.
brute::Poster countDifferentAt(std::int32_t level) {
  return [level](ZovManagerI& m, const Vars& v, const Instance&) {
    const std::int64_t n = static_cast<std::int64_t>(v.size()) - 1;
    ZovKSRIntVarArray vars(&m, n);
    for (std::int64_t i = 0; i < n; ++i) vars[i] = v[static_cast<std::size_t>(i)];
    return Cs{ZovKSRCountDifferent(v.back(), vars, level)};
  };
}

bool countsDifferent(const Assignment& a) {
  std::set<std::int64_t> s(a.begin(), a.end() - 1);
  return static_cast<std::int64_t>(s.size()) == a.back();
}

// Every level against enumeration: consecutive and scattered values, N free, narrow or fixed.
TEST(CountDifferentTest, LevelsAgainstEnumeration) {
  std::mt19937_64 rng(7);
  for (std::int32_t level = 0; level <= 3; ++level) {
    for (int k = 0; k < 150; ++k) {
      const int n = 1 + static_cast<int>(rng() % 5);
      const bool scattered = k % 3 == 0;
      Instance inst;
      for (int i = 0; i < n; ++i) {
        Domain d = k % 2 ? cardinality::randomInterval(rng, 0, 4) : cardinality::randomSubset(rng, 0, 4);
        if (scattered)
          for (std::int64_t& v : d) v *= 3;
        inst.domains.push_back(d);
      }
      inst.domains.push_back(cardinality::randomInterval(rng, 0, n + 1));
      std::string name = "count-different level " + std::to_string(level);
      cardinality::checkInstance(inst, countDifferentAt(level), countsDifferent,
                                 std::vector<Promise>(inst.domains.size(), Promise::None), rng, name.c_str());
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// Every level under every labelling strategy and posting mode: four variables and N.
TEST(CountDifferentTest, EveryLevelEveryWay) {
  for (std::int32_t level = 0; level <= 3; ++level) {
    std::string name = "count-different level " + std::to_string(level);
    brute::Family f{name.c_str(),
                    5,
                    0,
                    4,
                    countDifferentAt(level),
                    [](const Assignment& a, const Instance&) { return countsDifferent(a); },
                    brute::Level::None,
                    {}};
    brute::checkEveryWay(f, 40, 1300 + static_cast<std::uint64_t>(level));
  }
}

// A variable listed twice takes one value for both places: with N at the number of places, the
// places left open must each take a new value, which the repeated variable cannot give twice. The
// instance {4}, {0, 4}, {-1, 2} over the places (x0, x1, x1, x2) with N = 4 has no solution; the
// same under random domains, every level, labelling strategy and posting.
TEST(CountDifferentTest, AVariableListedTwiceCountsOnce) {
  auto repeated = [](std::int32_t level) {
    return [level](ZovManagerI& m, const Vars& v, const Instance&) {
      ZovKSRIntVarArray vars(&m, 4);
      vars[0] = v[0];
      vars[1] = v[1];
      vars[2] = v[1];
      vars[3] = v[2];
      return Cs{ZovKSRCountDifferent(v[3], vars, level)};
    };
  };
  auto holds = [](const Assignment& a, const Instance&) {
    return static_cast<std::int64_t>(std::set<std::int64_t>{a[0], a[1], a[2]}.size()) == a[3];
  };
  const Instance fixture{{{4}, {0, 4}, {-1, 2}, {4}}, {0, 0, 0}};
  for (std::int32_t level = 0; level <= 3; ++level) {
    std::string name = "count-different over a repeated variable, level " + std::to_string(level);
    brute::Family f{name.c_str(), 4, -1, 4, repeated(level), holds, brute::Level::None, {}};
    for (brute::Strategy s : brute::allStrategies)
      for (brute::Posting p : brute::allPostings) brute::checkOne(f, fixture, {}, 3, s, p);
    brute::checkEveryWay(f, 40, 1400 + static_cast<std::uint64_t>(level));
  }
}

// Three variables under bisection: every solution is kept after the backtracks that restore the
// interval bound of another node.
TEST(CountDifferentTest, BisectionKeepsEverySolutionAtEachLevel) {
  Instance inst{{{0, 1, 2}, {1, 2}, {0, 2}, {2, 3}}, {0, 0, 0}};
  brute::SolutionSet expected = brute::enumerate(inst.domains, countsDifferent);
  for (std::int32_t level = 0; level <= 3; ++level)
    for (std::uint64_t seed = 0; seed < 8; ++seed)
      for (brute::Posting p : brute::allPostings)
        EXPECT_EQ(brute::solveWith(inst, countDifferentAt(level), brute::Strategy::RandomBisection, p, seed).solutions,
                  expected)
            << "level " << level << ", seed " << seed << ", posted " << brute::nameOf(p);
}

using cardinality::Fixture;

TEST(CountDifferentTest, EdgeCases) {
  {
    Fixture f;  // {1}, {1,2}, {2}: N = 2, the middle variable stays free
    ZovKSRIntVarArray x = f.vars({{1}, {1, 2}, {2}});
    ZovKSRIntVarI* n = f.var(0, 3);
    f.m.add(ZovKSRCountDifferent(n, x, 1));
    EXPECT_EQ(n->getMin(), 2);
    EXPECT_EQ(n->getMax(), 2);
    EXPECT_EQ(f.at(x, 1)->getSize(), 2);
  }
  {
    Fixture f;  // N at most 1: all variables equal, the constraint gone
    ZovKSRIntVarArray x = f.vars({{1, 2, 3}, {2, 3, 4}, {0, 3}});
    ZovKSRIntVarI* n = f.var(0, 1);
    auto* c = ZovKSRCountDifferent(n, x, 1);
    f.m.add(c);
    EXPECT_FALSE(c->isActive());
    for (std::int64_t i = 0; i < 3; ++i) EXPECT_EQ(f.at(x, i)->getValue(), 3);
  }
  {
    Fixture f;  // pairwise disjoint domains: all-different, N = n
    ZovKSRIntVarArray x = f.vars({{1, 2}, {3, 4}, {5}});
    ZovKSRIntVarI* n = f.var(0, 10);
    auto* c = ZovKSRCountDifferent(n, x, 1);
    f.m.add(c);
    EXPECT_FALSE(c->isActive());
    EXPECT_EQ(n->getValue(), 3);
  }
  {
    Fixture f;  // N's maximum equal to the used values removes every unused value
    ZovKSRIntVarArray x = f.vars({{1}, {2}, {1, 2, 3, 4}, {2, 4, 5}});
    ZovKSRIntVarI* n = f.var(0, 4);
    f.m.add(ZovKSRCountDifferent(n, x, 1));
    n->setMax(2);
    EXPECT_EQ(brute::domainOf(f.at(x, 2)), (Domain{1, 2}));
    EXPECT_EQ(f.at(x, 3)->getValue(), 2);
  }
  {
    Fixture f;  // kernels [1,3] and [5,6] with N fixed at 2
    ZovKSRIntVarArray x = f.vars({cardinality::interval(1, 3), cardinality::interval(2, 10), {5, 6}});
    ZovKSRIntVarI* n = f.var(0, 3);
    f.m.add(ZovKSRCountDifferent(n, x, 1));
    n->setValue(2);
    EXPECT_EQ(brute::domainOf(f.at(x, 1)), (Domain{2, 3, 5, 6}));
  }
  {
    Fixture f;  // no variables: N's range [1, 0] fails
    ZovKSRIntVarArray none(&f.m, 0);
    EXPECT_THROW(f.m.add(ZovKSRCountDifferent(f.var(0, 3), none, 1)), ZovKSRFailException);
  }
  {
    Fixture f;
    ZovKSRIntVarArray x = f.vars({{1, 2}, {3}});
    testing::internal::CaptureStderr();
    EXPECT_THROW(ZovKSRCountDifferent(f.var(0, 2), x, 4), ReportedError);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("bad event : CountDifferent : 4"), std::string::npos);
    ZovKSRIntVarI* n = f.var(0, 2);
    n->setName("N");
    auto* c = ZovKSRCountDifferent(n, x, 1);
    f.m.add(c);
    std::ostringstream os;
    c->display(os);
    EXPECT_EQ(os.str(), "--- ZovNValue _n=N[2] _nbVars=2 _nbValues=3\n\n---\n");
    // A posted level 1 has no sets for the medium level.
    EXPECT_THROW(static_cast<ZovKSRNValueConstraintI*>(c)->setInferenceLevel(2), KivCP::WrongUsage);
  }
}

TEST(BasicHashTableTest, GrowsAndFinds) {
  ZovManagerI m;
  using Table = KivBasicHashTable<KivInt, KivInt>;
  Table table(KivMemoryManager(m.getGeneralAllocator()));
  EXPECT_EQ(table.getBucketCount(), 1);
  const std::int64_t keys[] = {0, 1, -1, 256, 1LL << 40, KivIntMax, -KivIntMax, 12345};
  for (std::int64_t k = 0; k < 1000; ++k) table.findOrInsert(k * 7919, true)->value = k;
  for (std::int64_t key : keys) table.findOrInsert(key, true)->value = key / 3;
  for (std::int64_t k = 1; k < 1000; ++k) EXPECT_EQ(table.get(k * 7919), k);
  for (std::int64_t key : keys) EXPECT_EQ(table.get(key), key / 3);
  EXPECT_LE(static_cast<double>(table.getSize()), 2.0 * static_cast<double>(table.getBucketCount()) + 1);
  EXPECT_EQ(table.findOrInsert(3, false), nullptr);
  try {
    table.get(3);
    ADD_FAILURE();
  } catch (const Table::Exception& e) {
    EXPECT_STREQ(e.getMessage(), "KivBasicHashTable::get(): no entry found");
  }
  // The rotating byte fold: 0x0102 gives (2 rotl 3) ^ 1 folded on through six zero bytes.
  std::uint32_t h = 2;
  for (std::uint32_t b : {1u, 0u, 0u, 0u, 0u, 0u, 0u}) h = ((h << 3) | (h >> 29)) ^ b;
  EXPECT_EQ(Table::hashOf(0x0102), h);
}

}  // namespace
