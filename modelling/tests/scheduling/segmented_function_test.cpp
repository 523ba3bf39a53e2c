// Tests of segmented functions (steps, slopes, set and add pieces, extremes, cursors, display,
// copies) against a reference that replays the edits point by point, and of the piecewise
// function objects built on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/segmented_function.h"
#include "sched_test_support.h"

using namespace sched_test;

namespace {

// Default ends for a function defined on the whole line; a piece of an edit may have an infinite
// end too.
constexpr double SegmentedFunctionInf = std::numeric_limits<double>::infinity();

// Fixture that keeps each function it makes in a list and deletes it after the test, so a test can
// drop out at a failed ASSERT without a leak. A test that gives a function away must take it off
// the list, and one that gets a function by copy() must add it.
class SegmentedFunctionTest : public SchedTest {
protected:
  // A derived destructor body runs before the base members are destroyed, so the functions go
  // while the fixture's environment is still there.
  ~SegmentedFunctionTest() override {
    for (KivSegmentedFunctionI* f : made) delete f;
  }
  // Without arguments this gives the value 0 on the whole line, which is also where the replay in
  // the random test starts.
  KivSegmentedFunctionI* make(double xmin = -SegmentedFunctionInf, double xmax = SegmentedFunctionInf, double value = 0,
                              const char* name = "f") {
    // The function is listed before anything else is done with it, so it is still deleted when a
    // later setSteps or setSlopes throws.
    made.push_back(KivSegmentedFunctionI::Make(impl(), xmin, xmax, value, name));
    return made.back();
  }
  KivNumArray nums(std::vector<double> values) {
    KivNumArray a(env, 0);
    for (double v : values) a.add(v);
    return a;
  }
  // There is one value more than there are breakpoints: v[i] holds just before x[i], and the last
  // value from the last breakpoint on. Breakpoints {10, 20} with values {1, 2, 3} give 1 below 10,
  // 2 on [10, 20) and 3 from 20.
  KivSegmentedFunctionI* steps(std::vector<double> x, std::vector<double> v) {
    KivSegmentedFunctionI* f = make();
    f->setSteps(nums(x), nums(v));
    return f;
  }
  // Takes one slope more than there are points and fixes the height by letting the function pass
  // through (x0, y0). Between two equal points the slope is read as the height of a jump, not as a
  // rate.
  KivSegmentedFunctionI* slopes(std::vector<double> points, std::vector<double> s, double x0, double y0) {
    KivSegmentedFunctionI* f = make();
    f->setSlopes(nums(points), nums(s), x0, y0);
    return f;
  }
  // Collects where the segments begin, leaving out the first one, whose start is the lower end of
  // the definition interval. A function that is a single line therefore gives an empty list. The
  // tail is a sentinel and must not be read as a segment.
  static std::vector<double> starts(KivSegmentedFunctionI* f) {
    std::vector<double> out;
    for (KivSegment* s = KivSegmentedFunctionI::Next(f->getFirstSegment()); !f->isTail(s);
         s = KivSegmentedFunctionI::Next(s))
      out.push_back(s->key);
    return out;
  }
  std::vector<KivSegmentedFunctionI*> made;
};

TEST_F(SegmentedFunctionTest, StepValuesAndExtremes) {
  KivSegmentedFunctionI* f = steps({10, 20}, {1, 2, 3});
  // A segment holds its left end but not its right one: 9.5 still gives 1, while 10 already gives
  // 2.
  struct Case {
    double x, value;
  } values[] = {{-1e9, 1}, {9.5, 1}, {10, 2}, {19.99, 2}, {20, 3}, {1e12, 3}};
  for (const Case& c : values) EXPECT_EQ(f->getValue(c.x), c.value) << c.x;
  // Ranges are half-open as well: 5..10 has maximum 1, although the value at 10 is 2. Reversed
  // ends mean the same range, so 15..5 equals 5..15, and an empty range such as 12..12 gives the
  // value at that point.
  struct Range {
    double a, b, max, min;
  } ranges[] = {{5, 15, 2, 1}, {5, 10, 1, 1}, {10, 12, 2, 2}, {15, 5, 2, 1}, {5, 25, 3, 1}, {12, 12, 2, 2}};
  for (const Range& r : ranges) {
    EXPECT_EQ(f->getMax(r.a, r.b), r.max) << r.a << ".." << r.b;
    EXPECT_EQ(f->getMin(r.a, r.b), r.min) << r.a << ".." << r.b;
  }
  EXPECT_EQ(displayed(f), "f <-inf> [-inf..10):1,[10..20):2,[20..inf):3 <inf>");
}

TEST_F(SegmentedFunctionTest, RepeatedStepBreakpointIsSkippedWithItsValue) {
  // The value 2 would hold on [10, 10), which is empty, so it disappears and 10 starts the segment
  // with value 3.
  KivSegmentedFunctionI* f = steps({10, 10, 20}, {1, 2, 3, 4});
  EXPECT_EQ(f->getValue(5), 1);
  EXPECT_EQ(f->getValue(10), 3);
  EXPECT_EQ(f->getValue(25), 4);
  EXPECT_EQ(starts(f), (std::vector<double>{10, 20}));
}

TEST_F(SegmentedFunctionTest, SlopesThroughAPointWithJumps) {
  KivSegmentedFunctionI* ramp = slopes({0}, {0, 1}, 0, 0);
  // The slope 3 stands between two equal points, so the function jumps by 3 at 5: 0 at 4.9 and 3
  // from 5 on.
  KivSegmentedFunctionI* jump = slopes({5, 5}, {0, 3, 0}, 0, 0);
  // Going left from (10, 7) with slope 2 gives 7 - 20 = -13 at 0; further left the slope is -1, so
  // -3 gives -13 + 3 = -10.
  KivSegmentedFunctionI* shifted = slopes({0, 10}, {-1, 2, 0}, 10, 7);  // through (10, 7)
  struct Case {
    KivSegmentedFunctionI* f;
    double x, value;
  } cases[] = {{ramp, -5, 0},  {ramp, 0, 0},     {ramp, 7, 7},     {jump, 4.9, 0},    {jump, 5, 3},
               {jump, 100, 3}, {shifted, 10, 7}, {shifted, 20, 7}, {shifted, 0, -13}, {shifted, -3, -10}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.f->getValue(c.x), c.value) << c.x;
  EXPECT_EQ(displayed(ramp), "f <-inf> [-inf..0):0,[0..inf):0(1) <inf>");
  EXPECT_THROW_TEXT(slopes({5, 4}, {0, 1, 0}, 0, 0), KivParameterI::Exception,
                    "Breakpoints of a segment function must not decrease");
}

TEST_F(SegmentedFunctionTest, AddAndSetPieces) {
  KivSegmentedFunctionI* f = make();
  // The result tells whether the function changed. Adding the zero line returns 0 and must leave
  // no breakpoints behind.
  EXPECT_EQ(f->addValue(0, 10, 0, 0), 0);
  EXPECT_TRUE(starts(f).empty());
  EXPECT_EQ(f->addValue(0, 10, 1, 0), 1);
  EXPECT_EQ(starts(f), (std::vector<double>{0, 10}));
  EXPECT_EQ(f->getValue(5), 1);
  // The end of the piece is not part of it, so 10 keeps the old value.
  EXPECT_EQ(f->getValue(10), 0);
  // Taking the piece away again merges the breakpoint at 10 into the raised line.
  EXPECT_EQ(f->addValue(0, 10, -1, 0), 1);
  EXPECT_EQ(f->getValue(5), 0);
  EXPECT_EQ(f->setValue(2, 4, 0, 0), 0);  // already that line
  EXPECT_EQ(f->setValue(2, 4, 5, 0), 1);
  EXPECT_EQ(f->getValue(3), 5);
  EXPECT_EQ(f->getValue(4), 0);
  EXPECT_EQ(f->setValue(2, 4, 0, 0), 1);
  // The range reaches well past the edited piece, so a leftover of the 5 anywhere near it would
  // show as the maximum.
  EXPECT_EQ(f->getMax(-100, 100), 0);
}

TEST_F(SegmentedFunctionTest, DefinitionIntervalChecks) {
  // The definition interval is [0, 100): 100 is refused as an argument or a cursor position, yet
  // accepted below as the upper end of a range, because a range leaves its end out.
  KivSegmentedFunctionI* f = make(0, 100, 4);
  EXPECT_THROW_TEXT(f->getValueChecked(100), KivParameterI::Exception, "Bad argument for getValue on step function");
  EXPECT_THROW_TEXT(f->getValueChecked(-1), KivParameterI::Exception, "Bad argument for getValue on step function");
  EXPECT_EQ(f->getMaxOn(0, 100), 4);
  EXPECT_EQ(f->getMinOn(0, 100), 4);
  EXPECT_THROW_TEXT(f->getMaxOn(-1, 10), KivParameterI::Exception, "Bad argument for getMax on step function");
  EXPECT_THROW_TEXT(f->getMinOn(0, 101), KivParameterI::Exception, "Bad argument for getMin on step function");
  EXPECT_THROW_TEXT(KivSegmentedFunctionCursor(f, 100), KivParameterI::Exception,
                    "Cannot create cursor out of function definition interval");
  KivSegmentedFunctionCursor cursor(f);
  EXPECT_THROW_TEXT(cursor.seek(-0.5), KivParameterI::Exception,
                    "Cannot create cursor outside of function definition interval");
  // A piece is clipped to the definition interval.
  f->setValue(-50, 50, 7, 0);
  // The unchecked getValue also answers outside the interval. It still gives the initial 4 there,
  // which shows that the piece starting at -50 took effect only from 0.
  EXPECT_EQ(f->getValue(-10), 4);
  EXPECT_EQ(f->getValue(0), 7);
}

TEST_F(SegmentedFunctionTest, CursorWalksTheSegments) {
  KivSegmentedFunctionI* f = steps({10, 20}, {1, 2, 3});
  std::vector<double> seen;
  // The cursor starts in the segment that holds 12, which is [10, 20), so the value 1 of the first
  // segment is never seen.
  for (KivSegmentedFunctionCursor c(f, 12); c.ok(); c.next()) seen.push_back(c.getValue());
  EXPECT_EQ(seen, (std::vector<double>{2, 3}));
}

// Random edits compared with a replay of the same edits at sample points.
TEST_F(SegmentedFunctionTest, RandomEditsAgreeWithTheReplay) {
  // One edit on [a, b): c is the height at the anchor and d the slope. With add false the line
  // replaces what was there.
  struct Edit {
    bool add;
    double a, b, c, d;
  };
  // The fixed seed makes a failing round come back on the next run with the same standard library.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> point(-30, 30), value(-3, 3), coin(0, 3);
  for (int round = 0; round < 60; ++round) {
    KivSegmentedFunctionI* f = make();
    std::vector<Edit> edits;
    // Odd rounds use slopes, even rounds only steps; the exact checks of extremes and neighbours
    // further down need steps.
    const bool sloped = round % 2 == 1;
    for (int k = 0; k < 25; ++k) {
      // Equal ends are kept on purpose as empty edits, which both sides must ignore unless an end
      // becomes infinite below.
      int a = point(rng), b = point(rng);
      if (a > b) std::swap(a, b);
      // Braces evaluate their items from left to right, so the random draws come in a fixed order.
      // Three of four edits add, the others set.
      Edit e{coin(rng) != 0, double(a), double(b), double(value(rng)), sloped ? double(value(rng)) : 0.0};
      if (coin(rng) == 0) e.a = -SegmentedFunctionInf;
      if (coin(rng) == 0) e.b = SegmentedFunctionInf;
      edits.push_back(e);
      if (e.add)
        f->addValue(e.a, e.b, e.c, e.d);
      else
        f->setValue(e.a, e.b, e.c, e.d);
    }
    // Replays the edits in order for a single x: an add raises the height so far, a set discards
    // it.
    auto reference = [&](double x) {
      double y = 0;
      for (const Edit& e : edits) {
        if (!(e.a < e.b) || x < e.a || x >= e.b) continue;
        // The line is anchored at the finite start, or at the end if the start is infinite. For
        // the edit -inf..4 with c = 2 and d = 1, x = 1 gives 2 + 1 * (1 - 4) = -1.
        double at = std::isfinite(e.a) ? e.c + e.d * (x - e.a) : e.c + e.d * (x - e.b);
        // For a step edit over the whole line, the formula above yields 0 times infinity, which is
        // NaN; here it becomes c again.
        if (!std::isfinite(e.a) && !std::isfinite(e.b)) at = e.c + e.d * x;  // no finite anchor: unused
        y = e.add ? y + at : at;
      }
      return y;
    };
    // A sloped edit with two infinite ends has no point that c could belong to, so a round
    // containing one is skipped.
    bool anchorless = false;
    for (const Edit& e : edits) anchorless |= (e.d != 0 && !std::isfinite(e.a) && !std::isfinite(e.b));
    if (anchorless) continue;
    auto history = [&] {
      std::string text;
      for (const Edit& e : edits)
        text += std::string(e.add ? "add(" : "set(") + std::to_string(e.a) + "," + std::to_string(e.b) + "," +
                std::to_string(e.c) + "," + std::to_string(e.d) + ") ";
      return text;
    };
    // Breakpoints are integers from -30 to 30, so steps of 0.5 hit each of them and a point
    // between neighbours, and the range goes past both ends. The history text is only built when
    // the assertion fails.
    for (double x = -35; x <= 35; x += 0.5)
      ASSERT_NEAR(f->getValue(x), reference(x), 1e-9) << round << " x=" << x << " " << history();
    // Sampling finds the true extremes only for steps. A rising line approaches its supremum at
    // the open end, where no sample lies. Small integer heights also allow exact comparison.
    if (!sloped) {
      for (int a = -32; a <= 32; a += 3)
        for (int b = a + 1; b <= 33; b += 4) {
          double max = -SegmentedFunctionInf, min = SegmentedFunctionInf;
          for (double x = a; x < b; x += 0.5) {
            max = std::max(max, reference(x));
            min = std::min(min, reference(x));
          }
          ASSERT_EQ(f->getMax(a, b), max) << a << ".." << b;
          ASSERT_EQ(f->getMin(a, b), min) << a << ".." << b;
        }
      // No two neighbours on one line after the edits of step functions.
      for (KivSegment* s = KivSegmentedFunctionI::Next(f->getFirstSegment()); !f->isTail(s);
           s = KivSegmentedFunctionI::Next(s))
        EXPECT_NE(s->value, static_cast<KivSegment*>(s->prev)->value) << round << " at " << s->key;
    }
  }
}

TEST_F(SegmentedFunctionTest, CopiesAreEqualAndIndependent) {
  // The function is 2 up to 0, climbs to 12 just before 10, jumps by 5 to 17 and then falls. At 2
  // it is 4.
  KivSegmentedFunctionI* f = slopes({0, 10, 10}, {0, 1, 5, -1}, 0, 2);
  KivEnv other;
  {
    KivSegmentedFunctionI* copy = f->copyInto(other.getImpl());
    EXPECT_EQ(displayed(copy), displayed(f));
    copy->addValue(0, 5, 1, 0);
    EXPECT_EQ(f->getValue(2), 4);
    EXPECT_EQ(copy->getValue(2), 5);
    // The copy lives in the other environment and is not on the fixture's list, so it is deleted
    // here, before that environment ends.
    delete copy;
  }
  other.end();
  auto* same = static_cast<KivSegmentedFunctionI*>(f->copy());
  made.push_back(same);
  EXPECT_EQ(displayed(same), displayed(f));
}

// ---- the function objects -----------------------------------------------------------------------------

TEST_F(SegmentedFunctionTest, FunctionObjectsRefuseBadArrays) {
  // The sizes 0 and 1 do fit the rule of one slope more than breakpoints, but at least one
  // breakpoint is required.
  EXPECT_THROW_TEXT(new (impl()) KivAdvPiecewiseFunctionI(impl(), nums({}), nums({1}), 0, 0), KivParameterI::Exception,
                    "Bad array sizes for segment function");
  EXPECT_THROW_TEXT(new (impl()) KivAdvPiecewiseFunctionI(impl(), nums({1, 2}), nums({1, 2}), 0, 0),
                    KivParameterI::Exception, "Bad array sizes for segment function");
  EXPECT_THROW_TEXT(new (impl()) KivAdvPiecewiseFunctionI(impl(), nums({1, 2}), nums({1, 2})), KivParameterI::Exception,
                    "Bad array sizes for step function");
}

TEST_F(SegmentedFunctionTest, FunctionObjectsDisplayCopyAndGiveBackTheirSlopes) {
  auto* step = new (impl()) KivAdvPiecewiseFunctionI(impl(), nums({10, 20}), nums({1, 2, 3}), "s");
  EXPECT_TRUE(step->isStepFunction());
  std::string shown = displayed(step);
  // rfind with position 0 tests for a prefix, so the text of the function that follows is left
  // open.
  EXPECT_EQ(shown.rfind("KivAdvPiecewiseFunctionI (s)\n  _segFunction ", 0), 0u) << shown;
  KivEnv other;
  auto* copy = static_cast<KivAdvPiecewiseFunctionI*>(other.getImpl()->getCopy(step));
  EXPECT_STREQ(copy->getName(), "s");
  EXPECT_TRUE(copy->isStepFunction());
  EXPECT_EQ(copy->getSegmentedFunction()->getValue(15), 2);
  EXPECT_EQ(displayed(copy->getSegmentedFunction()), displayed(step->getSegmentedFunction()));
  other.end();

  struct Case {
    std::vector<double> points, slopes;
    double x0, y0;
  } cases[] = {{{0}, {0, 1}, 0, 0}, {{5, 5}, {0, 3, 0}, 0, 0}, {{0, 10, 10, 20}, {1, -2, 4, 0, 3}, 3, 1}};
  // In the last case, slope -2 through (3, 1) gives 7 at 0 and -13 just before 10; the jump of 4
  // then leads to -9, held until 20.
  for (const Case& c : cases) {
    auto* pwl = new (impl()) KivAdvPiecewiseFunctionI(impl(), nums(c.points), nums(c.slopes), c.x0, c.y0);
    EXPECT_FALSE(pwl->isStepFunction());
    KivNumArray s(env, 0), p(env, 0);
    // Slopes come first here, whereas the constructor takes the breakpoints first; mind the order
    // when passing them on.
    pwl->getSlopesAndBreakpoints(s, p);
    // Rebuilt through the same point, the function is the same.
    auto* again = new (impl()) KivAdvPiecewiseFunctionI(impl(), p, s, c.x0, c.y0);
    for (double x = -30; x <= 30; x += 0.5)
      EXPECT_NEAR(again->getSegmentedFunction()->getValue(x), pwl->getSegmentedFunction()->getValue(x), 1e-9) << x;
    pwl->end();
    again->end();
  }
  auto* constant =
      new (impl()) KivAdvPiecewiseFunctionI(impl(), make(-SegmentedFunctionInf, SegmentedFunctionInf, 3, nullptr), 0);
  // The function now belongs with the object built on it, so it leaves the fixture's list and the
  // destructor will not delete it.
  made.pop_back();
  KivNumArray s(env, 0), p(env, 0);
  constant->getSlopesAndBreakpoints(s, p);
  // A function without any breakpoint still reports one, with two slopes, which are the smallest
  // sizes the constructor accepts.
  EXPECT_EQ(s.getSize(), 2);
  EXPECT_EQ(p.getSize(), 1);
  constant->end();
  step->end();
}

}  // namespace

namespace {

TEST_F(SegmentedFunctionTest, ApplicationsOverFunctionsAndFunctionObjects) {
  KivNumExprI* x = static_cast<KivNumExprI*>(intVar(0, 10, "x").getImpl());
  auto* step = new (impl()) KivAdvPiecewiseFunctionI(impl(), nums({10}), nums({1, 2}), "s");
  KivAdvExprPiecewiseLinearI* overExpr = step->makeExpr(x);
  EXPECT_EQ(overExpr->getFunction(), step);
  KivSegmentedFunctionI* object = make();
  // The cast selects the constructor for a plain parameter. The expression then has a function
  // object but no piecewise function, so getFunction is null.
  auto* overObject = new (impl()) KivAdvExprPiecewiseLinearI(impl(), x, static_cast<KivParameterI*>(object));
  EXPECT_EQ(overObject->getFunctionObject(), object);
  EXPECT_EQ(overObject->getFunction(), nullptr);
  EXPECT_THROW_TEXT(overObject->eval(nullptr), KivNotImplemented,
                    "KivAdvExprPiecewiseLinearI::eval(const KivAlgorithm) const");
  KivEnv other;
  auto* copy = static_cast<KivAdvExprPiecewiseLinearI*>(other.getImpl()->getCopy(overObject));
  // The plain function is not copied: both expressions point to the same one, so it must outlive
  // the copy. The argument, in contrast, is copied into the target environment.
  EXPECT_EQ(copy->getFunctionObject(), object);  // shared
  EXPECT_EQ(copy->getArgument()->getEnv(), other.getImpl());
  // An expression over a piecewise function object behaves differently: that object is copied
  // along with it into the target environment.
  auto* exprCopy = static_cast<KivAdvExprPiecewiseLinearI*>(other.getImpl()->getCopy(overExpr));
  ASSERT_NE(exprCopy->getFunction(), nullptr);
  EXPECT_EQ(exprCopy->getFunction()->getEnv(), other.getImpl());
  EXPECT_TRUE(exprCopy->getFunction()->isStepFunction());
  other.end();
}

}  // namespace
