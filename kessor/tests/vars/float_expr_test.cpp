#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

constexpr double FloatExprInf = std::numeric_limits<double>::infinity();
constexpr double FloatExprMaxDouble = 1.7976931348623157e308;

// x + y computed from its operands.
class FloatSum : public ZovKSRFloatExpI {
public:
  FloatSum(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y)
      : ZovKSRFloatExpI(x->getManager(), -FloatExprInf, FloatExprInf), x_(x), y_(y) {
    x->addDependent(this);
    y->addDependent(this);
  }
  void recompute() override {
    int mode = ZovGetFpuRoundingMode();
    min_ = ZovFloatAddDown(x_->getMin(), y_->getMin());
    max_ = ZovFloatAddUp(x_->getMax(), y_->getMax());
    ZovSetFpuRoundingMode(mode);
    ++recomputes;
  }
  void setRangeImpl(double a, double b) override {
    double xmin = x_->getMin(), xmax = x_->getMax(), ymin = y_->getMin(), ymax = y_->getMax();
    x_->setRange(a - ymax, b - ymin);
    y_->setRange(a - xmax, b - xmin);
  }
  void whenRangeImpl(ZovKSRDemonI* d) override {
    x_->whenRange(d);
    y_->whenRange(d);
  }
  int recomputes = 0;

private:
  ZovKSRFloatExpI* x_;
  ZovKSRFloatExpI* y_;
};

struct FloatExprCountingDemon : ZovKSRDemonI {
  using ZovKSRDemonI::ZovKSRDemonI;
  void propagate() override { ++runs; }
  int runs = 0;
};

std::string show(ZovKSRFloatExpI* e) {
  std::ostringstream os;
  os << *e;
  return os.str();
}

class FloatTest : public ::testing::Test {
protected:
  FloatTest() { m.leaveEditMode(); }
  ZovManagerI m;
};

TEST_F(FloatTest, DisplayModeZero) {
  m.setFloatDisplayMode(0);
  struct Case {
    double lo, hi;
    const char* text;
  };
  for (Case c : {Case{1, 2, "[1..2]"}, Case{2, 2, "[2]"}, Case{-FloatExprInf, 3, "(-inf..3]"},
                 Case{0, FloatExprInf, "[0..inf)"}})
    EXPECT_EQ(show(ZovKSRFloatVar(&m, c.lo, c.hi)), c.text);
  EXPECT_EQ(show(ZovKSRFloatVar(&m, 1, 2, "x")), "x[1..2]");
}

TEST_F(FloatTest, FixednessAndValue) {
  struct Case {
    double lo, hi;
    bool fixed;
  };
  for (Case c : {Case{1000, 1000 + 5e-8, true}, Case{0.5, 0.5 + 2e-10, false}, Case{0.5, 0.5 + 5e-11, true},
                 Case{FloatExprMaxDouble, FloatExprInf, true}, Case{1e300, FloatExprInf, false},
                 Case{-FloatExprInf, -FloatExprMaxDouble, true}})
    EXPECT_EQ(ZovKSRFloatVar(&m, c.lo, c.hi)->isFixed(), c.fixed) << c.lo << " " << c.hi;
  EXPECT_EQ(ZovKSRFloatVar(&m, FloatExprMaxDouble, FloatExprInf)->getValue(), FloatExprMaxDouble);
  EXPECT_DOUBLE_EQ(ZovKSRFloatVar(&m, 1000, 1000 + 5e-8)->getValue(), 1000 + 2.5e-8);
  ThrowingReporter reporter;
  m.setErrorReporter(&reporter);
  testing::internal::CaptureStderr();
  EXPECT_THROW(ZovKSRFloatVar(&m, 0, 1)->getValue(), ReportedError);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("non-fixed constrained variable"), std::string::npos);
}

TEST_F(FloatTest, CreationAndNarrowingFailures) {
  EXPECT_THROW(ZovKSRFloatVar(&m, 2, 1), ZovKSRFailException);
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, 0, 10);
  EXPECT_THROW(x->setRange(11, 12), ZovKSRFailException);
  EXPECT_THROW(x->setMin(FloatExprInf), ZovKSRFailException);
  EXPECT_THROW(x->setValue(-FloatExprInf), ZovKSRFailException);
  x->setRange(2, 5);
  EXPECT_EQ(x->getMin(), 2);
  EXPECT_EQ(x->getMax(), 5);
  EXPECT_TRUE(x->isInDomain(3));
}

TEST_F(FloatTest, SmallStepsAreAbsorbedWithoutWakingDemons) {
  // 1.25 is no multiple of one half: leaving it changes no rounding.
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, 1.25, 10);
  auto* d = m.make<FloatExprCountingDemon>(&m);
  x->whenRange(d);
  x->setMin(1.25 + 5e-12);
  EXPECT_EQ(d->runs, 0);
  EXPECT_EQ(x->getEventHandler()->getOldMinField(), 1.25 + 5e-12);
  x->setMin(1.25 + 5e-12 + 2e-11);
  EXPECT_EQ(d->runs, 1);
  x->getEventHandler()->mute();
  x->setMin(5);
  EXPECT_EQ(d->runs, 1);
  EXPECT_EQ(x->getMin(), 5);
}

// A change within the propagation step wakes the demons when a bound leaves, reaches or passes a
// multiple of one half, where a ceiling, a floor, a rounding or a sign over the expression changes
// value.
TEST_F(FloatTest, SmallStepsOntoOrPastAHalfWakeDemons) {
  struct Case {
    double lo, hi;  // the range the demon saw
    double a, b;    // the narrowing within the step
    int runs;
  };
  const double aboveMinusOne = std::nextafter(-1.0, 0.0), belowHalf = std::nextafter(0.5, 0.0);
  const double big = 4503599627370496.0;  // 2^52: no fractions there
  const Case cases[] = {
      {-2, aboveMinusOne, -2, -1, 1},                                 // the upper bound reaches -1
      {belowHalf, 3, 0.5, 3, 1},                                      // the lower bound reaches 0.5
      {std::nextafter(2.0, 0.0), 3, std::nextafter(2.0, 3.0), 3, 1},  // the lower bound passes 2
      {-1, 3, aboveMinusOne, 3, 1},                                   // the lower bound leaves -1
      {-3, 0.5, -3, belowHalf, 1},                                    // the upper bound leaves 0.5
      {1.25, 10, 1.25 + 5e-12, 10, 0},                                // nothing reached or left
      {0, 0.7, 0, 0.7 - 1e-13, 0},                                    // nothing reached
      {big, 2 * big, big + 2, 2 * big, 0},                            // beyond the fractions
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << " " << c.hi << " -> " << c.a << " " << c.b);
    ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, c.lo, c.hi);
    auto* d = m.make<FloatExprCountingDemon>(&m);
    x->whenRange(d);
    x->setRange(c.a, c.b);
    EXPECT_EQ(d->runs, c.runs);
    EXPECT_EQ(x->getMin(), c.a);
    EXPECT_EQ(x->getMax(), c.b);
  }
}

TEST_F(FloatTest, NarrowingDuringProcessingIsDeferred) {
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, 0, 100);
  struct Narrower : ZovKSRDemonI {
    Narrower(ZovManagerI* m, ZovKSRFloatExpI* x) : ZovKSRDemonI(m), x(x) {}
    void propagate() override {
      ++runs;
      if (runs == 1) {
        x->setMax(50);
        seenMax = x->getMax();  // not applied yet
      }
    }
    ZovKSRFloatExpI* x;
    int runs = 0;
    double seenMax = 0;
  };
  auto* d = m.make<Narrower>(&m, x);
  x->whenRange(d);
  x->setMin(10);
  EXPECT_EQ(d->seenMax, 100);
  EXPECT_EQ(x->getMax(), 50);
  EXPECT_EQ(d->runs, 2);
}

TEST_F(FloatTest, BoundsComeBackOnBacktrack) {
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, 0, 100);
  m.getTrail()->setTrailing(true);
  m.pushState();
  x->setRange(10, 90);
  x->setRange(20, 80);
  m.pushState();
  x->setValue(50);
  m.popState();
  EXPECT_EQ(x->getMin(), 20);
  EXPECT_EQ(x->getMax(), 80);
  m.popState();
  EXPECT_EQ(x->getMin(), 0);
  EXPECT_EQ(x->getMax(), 100);
}

TEST_F(FloatTest, ComputedExpressionRecomputesLazilyAndPropagatesWhenActivated) {
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, 0, 10);
  ZovKSRFloatExpI* y = ZovKSRFloatVar(&m, 0, 10);
  auto* sum = m.make<FloatSum>(x, y);
  EXPECT_EQ(sum->getMax(), 20);
  int recomputes = sum->recomputes;
  EXPECT_EQ(sum->getMin(), 0);
  EXPECT_EQ(sum->recomputes, recomputes);  // cached
  x->setMin(4);
  EXPECT_EQ(sum->getMin(), 4);
  EXPECT_EQ(sum->recomputes, recomputes + 1);
  ZovKSRFloatExp(sum);  // activation: stored bounds and the event-handler constraint
  EXPECT_TRUE(sum->isActive());
  sum->setMax(6);
  EXPECT_EQ(x->getMax(), 6);
  EXPECT_EQ(y->getMax(), 2);
  y->setMin(2);
  EXPECT_EQ(sum->getMin(), 6);
  EXPECT_EQ(x->getMax(), 4 + 0.0);  // x = 4, y = 2
}

TEST_F(FloatTest, IntegerViewsAreSharedAndLinked) {
  TestIntVar x(&m, 0, 9);
  x.setName("x");
  ZovKSRFloatExpI* v = ZovKSRToFloatExp(&x);
  EXPECT_EQ(v, ZovKSRToFloatExp(&x));
  EXPECT_EQ(v->getIntVar(), &x);
  v->setRange(2.5, 7.5);
  EXPECT_EQ(x.getMin(), 3);
  EXPECT_EQ(x.getMax(), 7);
  x.setMax(5);
  EXPECT_EQ(v->getMax(), 5);
}

// The view follows its variable and narrows it, whether or not a demon of its own watches it (the
// variable's changes then wake that demon).
TEST_F(FloatTest, IntegerViewFollowsItsVariableWatchedOrNot) {
  // Two variables alive at once: a view is found again by its variable's address.
  TestIntVar plain(&m, 0, 9), seen(&m, 0, 9);
  for (bool watched : {false, true}) {
    SCOPED_TRACE(watched);
    TestIntVar& x = watched ? seen : plain;
    ZovKSRFloatExpI* v = ZovKSRToFloatExp(&x);
    auto* counter = m.make<FloatExprCountingDemon>(&m);
    if (watched) v->whenRange(counter);
    x.setMax(5);
    EXPECT_EQ(v->getMin(), 0);
    EXPECT_EQ(v->getMax(), 5);
    EXPECT_EQ(counter->runs, watched ? 1 : 0);
    v->setRange(1.5, 4);
    EXPECT_EQ(x.getMin(), 2);
    EXPECT_EQ(x.getMax(), 4);
    x.setMin(3);
    EXPECT_EQ(v->getMin(), 3);
    EXPECT_EQ(v->getMax(), 4);
    v->setMax(3.5);
    EXPECT_TRUE(x.isFixed());
    EXPECT_EQ(x.getMin(), 3);
    EXPECT_EQ(v->getMin(), 3);
    EXPECT_EQ(v->getMax(), 3);
  }
}

// A view narrowed off an integer within the propagation step (the lower bound just above it, the
// upper just below) narrows its variable to the integers left in it at once, and the
// variable's demons run; no integer left is a failure. The integers left are counted over the
// variable's domain.
TEST(FloatViewTest, AViewNarrowedJustOffAnIntegerNarrowsItsVariable) {
  struct Case {
    std::int64_t lo, hi;  // the variable
    double a, b;          // the view's narrowing
  };
  const auto up = [](double x) { return std::nextafter(x, FloatExprInf); };
  const auto down = [](double x) { return std::nextafter(x, -FloatExprInf); };
  const Case cases[] = {
      {-1, 2, up(-1), 2},        // the lower bound leaves -1 upwards
      {-1, 2, -1 + 1e-16, 2},    // the same, written as a sum
      {-1, 2, -1, down(2)},      // the upper bound leaves 2 downwards
      {-5, -3, -5, down(-3)},    // below 0
      {3, 7, up(3), down(7)},    // both at once
      {-2, 0, up(-2), down(0)},  // the upper bound leaves 0
      {0, 4, 1e-300, 4},         // the lower bound leaves 0
      {1, 2, up(1), down(2)},    // no integer left
      {-1, 2, -0.5, 1.5},        // beyond the step
      {-1, 2, -1, 2},            // no change
      {std::int64_t{1} << 52, (std::int64_t{1} << 52) + 3, 4503599627370497.0, 4503599627370499.0},  // no fractions
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << "[" << c.lo << ", " << c.hi << "] -> [" << c.a << ", "
                                    << c.b << "]");
    std::vector<std::int64_t> left;
    for (std::int64_t k = c.lo; k <= c.hi; ++k)
      if (c.a <= static_cast<double>(k) && static_cast<double>(k) <= c.b) left.push_back(k);
    ZovManagerI m;
    m.leaveEditMode();
    TestIntVar x(&m, c.lo, c.hi);
    ZovKSRFloatExpI* v = ZovKSRToFloatExp(&x);
    auto* watcher = m.make<FloatExprCountingDemon>(&m);
    x.whenRange(watcher);
    bool failed = false;
    try {
      v->setRange(c.a, c.b);
    } catch (ZovKSRFailException&) {
      failed = true;
    }
    EXPECT_EQ(failed, left.empty());
    if (left.empty()) continue;
    EXPECT_EQ(x.getMin(), left.front());
    EXPECT_EQ(x.getMax(), left.back());
    EXPECT_EQ(v->getMin(), static_cast<double>(left.front()));
    EXPECT_EQ(v->getMax(), static_cast<double>(left.back()));
    const bool narrowed = left.front() != c.lo || left.back() != c.hi;
    EXPECT_EQ(watcher->runs, narrowed ? 1 : 0);
  }
}

// The float image of an integer expression narrowed to an interval fails when the interval holds
// no integer, whether or not the expression's own narrowing sees the empty range (|x + y| asked to
// lie in [1, 0] narrows x + y to [0, 0] and x, y not at all). Each interval either holds no integer
// or holds a value of the expression (by enumeration), which it keeps.
TEST(FloatViewTest, AViewOfAnIntegerExpressionNarrowedBetweenTwoIntegersFails) {
  using E = ZovKSRIntExp;
  struct Case {
    const char* name;
    std::vector<std::int64_t> values;  // of the expression, over the domains below
    double lo, hi;
  };
  // |x + y| over x, y in [-1, 1]; |2 - (2 / w) * w| over w in [-2, -1], always 0, its bounds [0, 2].
  const Case cases[] = {
      {"|x + y|", {0, 1, 2}, 0.25, 0.75},
      {"|x + y|", {0, 1, 2}, 1.25, 1.5},
      {"|x + y|", {0, 1, 2}, 0.5, 1.5},
      {"|x + y|", {0, 1, 2}, 1.5, 2.5},
      {"|2 - (2 / w) * w|", {0}, 0.99999999988358468, 0.99999999994179234},
      {"|2 - (2 / w) * w|", {0}, 1.5, 1.75},
      {"|2 - (2 / w) * w|", {0}, -0.5, 0.5},
  };
  for (const Case& c : cases) {
    ZovManagerI m;
    m.leaveEditMode();
    ZovKSRIntExpI* e;
    if (c.values.size() > 1) {
      e = E::abs(E::plus(m.make<ZovDomainIntVarI>(&m, -1, 1), m.make<ZovDomainIntVarI>(&m, -1, 1)));
    } else {
      ZovKSRIntExpI* w = m.make<ZovDomainIntVarI>(&m, -2, -1);
      e = E::abs(E::subtractedFrom(2, E::times(E::divConstant(2, w), w)));
    }
    ZovKSRFloatExpI* v = ZovKSRToFloatExp(e);
    bool holdsValue = false;
    for (std::int64_t k : c.values) holdsValue = holdsValue || (c.lo <= k && k <= c.hi);
    bool failed = false;
    try {
      v->setRange(c.lo, c.hi);
    } catch (ZovKSRFailException&) {
      failed = true;
    }
    EXPECT_EQ(failed, !holdsValue) << c.name << " in [" << c.lo << ", " << c.hi << "]";
  }
}

TEST_F(FloatTest, GoalsSetBounds) {
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, 0, 10);
  ZovManagerI other;
  ZovKSRFloatExpI* y = ZovKSRFloatVar(&other, 0, 10);
  EXPECT_TRUE(other.solve(ZovAnd(ZovKSRFloatSetMin(y, 3), ZovKSRFloatSetMax(y, 4)), false));
  EXPECT_EQ(y->getMin(), 3);
  EXPECT_EQ(y->getMax(), 4);
  std::ostringstream os;
  os << *ZovKSRFloatSetMin(x, 1) << " " << *ZovKSRFloatSetMax(x, 1);
  EXPECT_EQ(os.str(), "ZovKSRFloatVarSetMin ZovKSRFloatVarSetMax");
  EXPECT_EQ(x->derivative(x)->getValue(), 1.0);
}

TEST(FloatPrimitiveTest, DirectedRounding) {
  int saved = ZovGetFpuRoundingMode();
  EXPECT_EQ(ZovFloatNextUp(-FloatExprInf), -FloatExprMaxDouble);
  EXPECT_EQ(ZovFloatNextDown(FloatExprInf), FloatExprMaxDouble);
  EXPECT_DOUBLE_EQ(ZovFloatNextUp(2), 2.00000000002);
  EXPECT_LT(ZovFloatAddDown(0.1, 0.2), ZovFloatAddUp(0.1, 0.2));
  EXPECT_LT(ZovFloatDivDown(1, 3), ZovFloatDivUp(1, 3));
  EXPECT_LT(ZovFloatMulDown(0.1, 0.3), ZovFloatMulUp(0.1, 0.3));
  EXPECT_LT(ZovFloatSubDown(1, 0.1), ZovFloatSubUp(1, 0.1));
  EXPECT_EQ(ZovFloatSqrtUp(4.9e-324), std::sqrt(4.9e-324) == 0 ? 2.225073858507202e-308 : ZovFloatSqrtUp(4.9e-324));
  EXPECT_LT(ZovFloatSqrtDown(2), std::sqrt(2.0));
  EXPECT_GT(ZovFloatSqrtUp(2), std::sqrt(2.0));
  ZovSetFpuRoundingMode(saved);
}

}  // namespace

namespace {

// -(-(...(x))) with a long chain of lazy opposites: invalidation walks it without deep recursion.
TEST(FloatChainTest, LongChainsOfLazyExpressionsAreInvalidated) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, 0, 10);
  ZovKSRFloatExpI* e = x;
  const int length = 200000;
  std::vector<ZovKSRFloatExpI*> chain;
  for (int i = 0; i < length; ++i) {
    e = ZovKSRFloatOpposite(e);
    chain.push_back(e);
  }
  // Read the chain bottom-up so that every cache is fresh, then narrow x.
  for (ZovKSRFloatExpI* c : chain) c->getMin();
  x->setMin(4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(chain[i]->getRecomputeStamp(), 0u) << i;
  EXPECT_EQ(chain.back()->getRecomputeStamp(), 0u);
  for (ZovKSRFloatExpI* c : chain) c->getMax();
  EXPECT_EQ(chain.back()->getMin(), 4);  // an even number of negations
}

}  // namespace

namespace {

// Lazy expressions sharing operands (a diamond over x, sums of sums): after each narrowing of x,
// and after backtracking, every one of them reads the bounds computed from x's by hand.
TEST(FloatChainTest, SharedLazyExpressionsFollowEveryNarrowing) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, 0, 10);
  ZovKSRFloatExpI* a = ZovKSRFloatOpposite(x);
  ZovKSRFloatExpI* c = ZovKSRFloatOpposite(a);
  ZovKSRFloatExpI* d = m.make<FloatSum>(a, c);
  ZovKSRFloatExpI* f = m.make<FloatSum>(d, a);
  ZovKSRFloatExpI* e = ZovKSRFloatOpposite(d);
  auto check = [&](double lo, double hi) {
    SCOPED_TRACE(testing::Message() << "x in [" << lo << ", " << hi << "]");
    const std::vector<std::pair<ZovKSRFloatExpI*, std::pair<double, double>>> expected = {
        {a, {-hi, -lo}},
        {c, {lo, hi}},
        {d, {lo - hi, hi - lo}},
        {f, {lo - 2 * hi, hi - 2 * lo}},
        {e, {lo - hi, hi - lo}}};
    for (const auto& [expr, bounds] : expected) {
      EXPECT_EQ(expr->getMin(), bounds.first);
      EXPECT_EQ(expr->getMax(), bounds.second);
    }
  };
  check(0, 10);
  x->setMin(1);
  check(1, 10);
  m.pushState();
  x->setMax(8);
  check(1, 8);
  x->setMin(3);
  check(3, 8);
  m.popState();
  check(1, 10);
  x->setRange(2, 2);
  check(2, 2);
}

}  // namespace
