#include <gtest/gtest.h>

#include <string>

#include "cardinality_checks.h"
#include "zovp/constraints/cardinality/cardinality_flow.h"
#include "zovp/constraints/cardinality/distribute.h"

namespace {

using brute::Assignment;
using brute::Domain;
using brute::Instance;
using brute::Vars;
using cardinality::Promise;
using Cs = std::vector<ZovKSRConstraintI*>;

// Instances: the first n variables are counted, the last k are the cards of the listed values.
struct Shape {
  int n;
  std::vector<std::int64_t> values;
};

brute::Poster distributeAt(const Shape& shape, std::int32_t level) {
  return [shape, level](ZovManagerI& m, const Vars& v, const Instance&) {
    const std::int64_t k = static_cast<std::int64_t>(shape.values.size());
    ZovKSRIntVarArray vars(&m, shape.n), cards(&m, k);
    for (int i = 0; i < shape.n; ++i) vars[i] = v[static_cast<std::size_t>(i)];
    for (std::int64_t j = 0; j < k; ++j) cards[j] = v[static_cast<std::size_t>(shape.n + j)];
    ZovKSRIntArray values(&m, k, shape.values.data());
    return Cs{ZovKSRDistribute(cards, values, vars, level)};
  };
}

std::function<bool(const Assignment&)> distributes(const Shape& shape) {
  return [shape](const Assignment& a) {
    for (std::size_t j = 0; j < shape.values.size(); ++j) {
      std::int64_t count = 0;
      for (int i = 0; i < shape.n; ++i) count += a[static_cast<std::size_t>(i)] == shape.values[j];
      if (count != a[static_cast<std::size_t>(shape.n) + j]) return false;
    }
    return true;
  };
}

// Every level against enumeration, with consecutive and scattered listed values, variables with and
// without unlisted values, and cards in random ranges. At the extended level every remaining value
// of a variable has a support and each card's bounds are the least and most its value can count.
TEST(DistributeTest, LevelsAgainstEnumeration) {
  const Shape shapes[] = {{4, {1, 2}}, {4, {0, 3}}, {3, {0, 1, 2}}, {5, {2}}, {4, {-1, 1, 4}}};
  std::mt19937_64 rng(42);
  for (std::int32_t level = 0; level <= 3; ++level) {
    for (const Shape& shape : shapes) {
      for (int k = 0; k < 60; ++k) {
        Instance inst;
        for (int i = 0; i < shape.n; ++i) inst.domains.push_back(cardinality::randomSubset(rng, -1, 4));
        for (std::size_t j = 0; j < shape.values.size(); ++j)
          inst.domains.push_back(cardinality::randomInterval(rng, 0, shape.n));
        std::vector<Promise> promises(inst.domains.size(), level == 3 ? Promise::Domain : Promise::None);
        for (std::size_t j = 0; j < shape.values.size(); ++j)
          promises[static_cast<std::size_t>(shape.n) + j] = level == 3 ? Promise::Bounds : Promise::None;
        std::string name = "distribute level " + std::to_string(level);
        cardinality::checkInstance(inst, distributeAt(shape, level), distributes(shape), promises, rng, name.c_str());
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

using cardinality::Fixture;

// Every level under every labelling strategy and posting mode: three variables, the cards of 1 and 2.
TEST(DistributeTest, EveryLevelEveryWay) {
  const Shape shape{3, {1, 2}};
  for (std::int32_t level = 0; level <= 2; ++level) {
    std::string name = "distribute level " + std::to_string(level);
    auto holds = distributes(shape);
    brute::Family f{name.c_str(),
                    5,
                    0,
                    3,
                    distributeAt(shape, level),
                    [holds](const Assignment& a, const Instance&) { return holds(a); },
                    brute::Level::None,
                    {}};
    brute::checkEveryWay(f, 25, 1500 + static_cast<std::uint64_t>(level));
  }
}

TEST(DistributeTest, MakerEdgeCases) {
  Fixture f;
  ZovKSRIntVarArray none(&f.m, 0), x = f.vars({{0, 1, 2}, {1, 2}});
  EXPECT_EQ(ZovKSRDistribute(none, ZovKSRIntArray(&f.m, 0, std::int64_t{0}), x, 1), f.m.getTrueConstraint());
  EXPECT_EQ(ZovKSRDistribute(none, x, 1), f.m.getTrueConstraint());
  ZovKSRIntVarArray cards = f.vars({{0, 1, 2}, {0, 1, 2}});
  const std::int64_t repeated[] = {3, 3};
  testing::internal::CaptureStderr();
  EXPECT_THROW(ZovKSRDistribute(cards, ZovKSRIntArray(&f.m, 2, repeated), x, 1), ReportedError);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ZovDistribute : repeated element in array : 3"),
            std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_THROW(ZovKSRDistribute(cards, x, 4), ReportedError);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("bad event : ZovDistribute : 4"), std::string::npos);
}

TEST(DistributeTest, PropagationEdgeCases) {
  {
    // The same variable as a card and as a counted variable: x = [x == 2] + [y == 2] with y = 2.
    Fixture f;
    ZovKSRIntVarArray vars = f.vars({{0, 1, 2, 3}, {2}});
    ZovKSRIntVarArray cards(&f.m, 1);
    cards[0] = vars[0];
    f.m.add(ZovKSRDistribute(cards, ZovKSRIntArray(&f.m, 1, std::int64_t{2}), vars, 1));
    EXPECT_EQ(f.at(vars, 0)->getMin(), 1);
    EXPECT_EQ(f.at(vars, 0)->getMax(), 2);
    f.at(vars, 0)->setValue(2);
  }
  {
    // Only listed values in the domains: the other-values card is 0.
    Fixture f;
    ZovKSRIntVarArray vars = f.vars({{0, 1}, {0, 1}}), cards = f.vars({{0, 1, 2}, {0, 1, 2}});
    auto* c = static_cast<ZovKSRDistributeConstraintI*>(ZovKSRDistribute(cards, vars, 1));
    f.m.add(c);
    EXPECT_EQ(c->getOthersCard()->getMax(), 0);
  }
  {
    // A card's maximum reaching the bound count closes the value; a minimum reaching the support count
    // forces it.
    Fixture f;
    ZovKSRIntVarArray vars = f.vars({{5}, {5, 6}, {5, 6}, {6, 7}}), cards = f.vars({{0, 1, 2, 3, 4}});
    f.m.add(ZovKSRDistribute(cards, ZovKSRIntArray(&f.m, 1, std::int64_t{5}), vars, 1));
    EXPECT_EQ(f.at(cards, 0)->getMin(), 1);
    EXPECT_EQ(f.at(cards, 0)->getMax(), 3);
    f.at(cards, 0)->setMax(1);
    EXPECT_EQ(f.at(vars, 1)->getValue(), 6);
    EXPECT_EQ(f.at(vars, 2)->getValue(), 6);
    Fixture g;
    ZovKSRIntVarArray w = g.vars({{5}, {5, 6}, {5, 6}, {6, 7}}), card = g.vars({{0, 1, 2, 3, 4}});
    g.m.add(ZovKSRDistribute(card, ZovKSRIntArray(&g.m, 1, std::int64_t{5}), w, 1));
    g.at(card, 0)->setMin(3);
    EXPECT_EQ(g.at(w, 1)->getValue(), 5);
    EXPECT_EQ(g.at(w, 2)->getValue(), 5);
  }
}

// The flow companion alone on the cases that show its card narrowing.
TEST(DistributeDomainTest, CardsAndValues) {
  struct Case {
    std::vector<Domain> vars;
    std::int64_t cardMin, cardMax;
    bool fails;
    std::vector<Domain> after;
    std::int64_t afterMin, afterMax;
  };
  const Case cases[] = {
      {{{5, 6}, {5, 6}, {5, 7}}, 2, 2, false, {{5, 6}, {5, 6}, {5, 7}}, 2, 2},
      {{{5, 6}, {5, 6}, {5, 7}}, 3, 3, false, {{5}, {5}, {5}}, 3, 3},
      {{{5}, {5, 6}, {5, 6}}, 0, 3, false, {{5}, {5, 6}, {5, 6}}, 1, 3},
      {{{6, 7}, {6}}, 0, 2, false, {{6, 7}, {6}}, 0, 0},
      {{{5}, {5}, {6}}, 0, 1, true, {}, 0, 0},
  };
  for (const Case& c : cases) {
    ZovManagerI m;
    m.leaveEditMode();
    std::vector<ZovKSRIntVarI*> vars;
    for (const Domain& d : c.vars) vars.push_back(brute::makeVar(m, d));
    ZovKSRIntVarI* card = ZovKSRIntVar(&m, c.cardMin, c.cardMax).getImpl();
    const std::int64_t five = 5;
    auto* k =
        m.make<ZovKSRDistributeDomainI>(&m, 1, &card, &five, static_cast<std::int64_t>(vars.size()), vars.data(), 3);
    if (c.fails) {
      EXPECT_THROW(m.add(k), ZovKSRFailException);
      continue;
    }
    m.add(k);
    for (std::size_t i = 0; i < vars.size(); ++i) EXPECT_EQ(brute::domainOf(vars[i]), c.after[i]) << i;
    EXPECT_EQ(card->getMin(), c.afterMin);
    EXPECT_EQ(card->getMax(), c.afterMax);
  }
}

}  // namespace
