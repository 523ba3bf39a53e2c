// Float expressions over boxes of every kind (infinite, huge, tiny, crossing zero, single points)
// against values computed in long double with a bound on their own error: before any narrowing the
// expression's bounds hold every sampled value (outward rounding), and after the expression is
// narrowed to a target range no sampled point whose value lies in the target is lost, nor does the
// narrowing fail while such a point exists. Long float sums are checked against exact fixed-point
// sums, and deep chains of expressions must work.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "float_test_support.h"
#include "zovp/constraints/float/float_functions.h"
#include "zovp/constraints/float/float_linear.h"
#include "zovp/constraints/float/float_power.h"
#include "zovp/constraints/float/float_product.h"
#include "zovp/constraints/float/float_sum.h"

namespace float_enclosure_sweep {

using LD = long double;
constexpr double Inf = std::numeric_limits<double>::infinity();
// One unit in the last place of a long double, relative.
const LD ldUlp = std::ldexp(1.0L, -63);

enum class Op {
  X,
  Y,
  Z,
  Const,
  Plus,
  Minus,
  Times,
  Divide,
  Scale,
  DivCst,
  PlusCst,
  CstMinus,
  Opposite,
  Abs,
  Square,
  IntPow,
  RealPow,
  CstPow,
  Exp,
  Log,
  Min,
  Max,
  MinCst,
  MaxCst,
  Sum3,
  Count
};

const char* const opNames[] = {"x",   "y",   "z",   "c",   "plus", "minus", "times", "div",  "scale",
                               "/c",  "+c",  "c-",  "opp", "abs",  "sq",    "ipow",  "rpow", "c^",
                               "exp", "log", "min", "max", "minc", "maxc",  "sum3"};

int arity(Op op) {
  switch (op) {
    case Op::X:
    case Op::Y:
    case Op::Z:
    case Op::Const:
      return 0;
    case Op::Plus:
    case Op::Minus:
    case Op::Times:
    case Op::Divide:
    case Op::Min:
    case Op::Max:
      return 2;
    case Op::Sum3:
      return 3;
    default:
      return 1;
  }
}

struct Node {
  Op op;
  double c = 0;
  std::int64_t n = 0;
  int kids[3] = {-1, -1, -1};
};

// A value in long double and a bound on its absolute error; undefined where the expression has no
// value.
struct Value {
  LD v = 0;
  LD err = 0;
  bool defined = true;
};

struct Tree {
  std::vector<Node> nodes;

  int grow(std::mt19937_64& rng, int depth) {
    Node node;
    const int leaves = 4, ops = static_cast<int>(Op::Count);
    node.op = static_cast<Op>(depth == 0 ? static_cast<int>(rng() % leaves)
                                         : leaves + static_cast<int>(rng() % (ops - leaves)));
    if (node.op == Op::Const && rng() % 2) node.op = Op::X;
    const double constants[] = {-3, -0.5, 0.1, 1, 2.5, 1e-300, 1e300, -7.25};
    node.c = constants[rng() % 8];
    if (node.op == Op::DivCst && node.c == 0) node.c = 3;
    const std::int64_t powers[] = {2, 3, 4, 5, -1, -2, -3};
    node.n = powers[rng() % 7];
    const double realPowers[] = {0.5, 1.5, 2.5, 0.25, 3.0 / 7};
    if (node.op == Op::RealPow) node.c = realPowers[rng() % 5];
    const double bases[] = {0.5, 2, 10, 0.1};
    if (node.op == Op::CstPow) node.c = bases[rng() % 4];
    for (int k = 0; k < arity(node.op); ++k) node.kids[k] = grow(rng, depth - 1);
    nodes.push_back(node);
    return static_cast<int>(nodes.size()) - 1;
  }

  ZovKSRFloatExpI* build(ZovManagerI& m, int i, ZovKSRFloatExpI* const* v) const {
    const Node& nd = nodes[i];
    ZovKSRFloatExpI* a = nd.kids[0] >= 0 ? build(m, nd.kids[0], v) : nullptr;
    ZovKSRFloatExpI* b = nd.kids[1] >= 0 ? build(m, nd.kids[1], v) : nullptr;
    ZovKSRFloatExpI* c = nd.kids[2] >= 0 ? build(m, nd.kids[2], v) : nullptr;
    switch (nd.op) {
      case Op::X:
        return v[0];
      case Op::Y:
        return v[1];
      case Op::Z:
        return v[2];
      case Op::Const:
        return ZovKSRFloatConst(&m, nd.c);
      case Op::Plus:
        return ZovKSRFloatPlus(a, b);
      case Op::Minus:
        return ZovKSRFloatMinus(a, b);
      case Op::Times:
        return ZovKSRFloatTimes(a, b);
      case Op::Divide:
        return ZovKSRFloatDivide(a, b);
      case Op::Scale:
        return ZovKSRFloatScale(nd.c, a);
      case Op::DivCst:
        return ZovKSRFloatDivByCst(a, nd.c);
      case Op::PlusCst:
        return ZovKSRFloatPlus(a, nd.c);
      case Op::CstMinus:
        return ZovKSRFloatMinus(nd.c, a);
      case Op::Opposite:
        return ZovKSRFloatOpposite(a);
      case Op::Abs:
        return ZovKSRFloatAbs(a);
      case Op::Square:
        return ZovKSRFloatSquare(a);
      case Op::IntPow:
        return ZovPower(a, nd.n);
      case Op::RealPow:
        return ZovPower(a, nd.c);
      case Op::CstPow:
        return ZovPower(nd.c, a);
      case Op::Exp:
        return ZovExponent(a);
      case Op::Log:
        return ZovLog(a);
      case Op::Min:
        return ZovKSRFloatMin(a, b);
      case Op::Max:
        return ZovKSRFloatMax(a, b);
      case Op::MinCst:
        return ZovKSRFloatMin(a, nd.c);
      case Op::MaxCst:
        return ZovKSRFloatMax(a, nd.c);
      case Op::Sum3: {
        ZovKSRFloatExpI* terms[] = {a, b, c};
        return ZovKSRFloatSum(&m, 3, terms);
      }
      default:
        return nullptr;
    }
  }

  std::string describe(int i) const {
    const Node& nd = nodes[i];
    std::ostringstream os;
    os.precision(17);
    os << opNames[static_cast<int>(nd.op)];
    if (nd.op == Op::IntPow)
      os << "{" << nd.n << "}";
    else if (nd.op == Op::Const || (arity(nd.op) == 1 && nd.op != Op::Opposite && nd.op != Op::Abs &&
                                    nd.op != Op::Square && nd.op != Op::Exp && nd.op != Op::Log))
      os << "{" << nd.c << "}";
    if (arity(nd.op) > 0) {
      os << "(";
      for (int k = 0; k < arity(nd.op); ++k) os << (k ? ", " : "") << describe(nd.kids[k]);
      os << ")";
    }
    return os.str();
  }

  // The value at p; a point where some part overflows even a long double is left out (undefined):
  // its true value is not known closely enough.
  Value eval(int i, const double* p) const {
    Value r = evalNode(i, p);
    if (r.defined && !(std::isfinite(r.v) && std::isfinite(r.err))) r.defined = false;
    if (r.defined && r.v != 0 && std::fabs(r.v) < 1e-4000L) r.defined = false;
    return r;
  }

  Value evalNode(int i, const double* p) const {
    const Node& nd = nodes[i];
    Value a, b, c, r;
    if (nd.kids[0] >= 0) a = eval(nd.kids[0], p);
    if (nd.kids[1] >= 0) b = eval(nd.kids[1], p);
    if (nd.kids[2] >= 0) c = eval(nd.kids[2], p);
    r.defined = a.defined && b.defined && c.defined;
    if (!r.defined) return r;
    const LD k = nd.c;
    auto rounding = [](LD x) { return 2 * ldUlp * std::fabs(x); };
    switch (nd.op) {
      case Op::X:
      case Op::Y:
      case Op::Z:
        r.v = p[static_cast<int>(nd.op)];
        return r;
      case Op::Const:
        r.v = nd.c;
        return r;
      case Op::Plus:
        r.v = a.v + b.v;
        r.err = a.err + b.err + rounding(r.v);
        return r;
      case Op::Minus:
        r.v = a.v - b.v;
        r.err = a.err + b.err + rounding(r.v);
        return r;
      case Op::Times:
        r.v = a.v * b.v;
        r.err = std::fabs(b.v) * a.err + std::fabs(a.v) * b.err + a.err * b.err + rounding(r.v);
        return r;
      case Op::Divide:
        if (b.v == 0 || std::fabs(b.v) <= b.err) {
          r.defined = false;
          return r;
        }
        r.v = a.v / b.v;
        r.err = (a.err + std::fabs(r.v) * b.err) / (std::fabs(b.v) - b.err) + rounding(r.v);
        return r;
      case Op::Scale:
        r.v = k * a.v;
        r.err = std::fabs(k) * a.err + rounding(r.v);
        return r;
      case Op::DivCst:
        r.v = a.v / k;
        r.err = a.err / std::fabs(k) + rounding(r.v);
        return r;
      case Op::PlusCst:
        r.v = a.v + k;
        r.err = a.err + rounding(r.v);
        return r;
      case Op::CstMinus:
        r.v = k - a.v;
        r.err = a.err + rounding(r.v);
        return r;
      case Op::Opposite:
        r.v = -a.v;
        r.err = a.err;
        return r;
      case Op::Abs:
        r.v = std::fabs(a.v);
        r.err = a.err;
        return r;
      case Op::Square:
        r.v = a.v * a.v;
        r.err = 2 * std::fabs(a.v) * a.err + a.err * a.err + rounding(r.v);
        return r;
      case Op::IntPow: {
        if (nd.n < 0 && std::fabs(a.v) <= a.err) {
          r.defined = false;
          return r;
        }
        r.v = std::pow(a.v, static_cast<LD>(nd.n));
        const LD n = static_cast<LD>(std::llabs(nd.n));
        // |d(x^n)| <= n |x^n| |dx| / |x| over the error interval, bounded through the nearer end.
        const LD nearer = std::fabs(a.v) - a.err;
        r.err = a.err == 0 ? 0
                           : n * std::pow(std::fabs(a.v) + a.err, static_cast<LD>(nd.n > 0 ? nd.n - 1 : 0)) *
                                 (nd.n < 0 ? std::pow(nearer, static_cast<LD>(nd.n - 1)) : 1) * a.err;
        r.err += 4 * rounding(r.v);
        return r;
      }
      case Op::RealPow:
        if (a.v < 0 || (a.v <= a.err && a.err > 0)) {
          r.defined = a.v >= 0 && a.err == 0;
          if (!r.defined) return r;
        }
        r.v = std::pow(a.v, k);
        r.err = (a.err == 0 ? 0 : k * std::pow(a.v + a.err, k) / (a.v - a.err) * a.err) + 4 * rounding(r.v);
        return r;
      case Op::CstPow:
        r.v = std::pow(k, a.v);
        r.defined = r.v >= 1e-4000L;
        r.err = r.v * (std::expm1(std::fabs(std::log(k)) * a.err) + 8 * ldUlp * (1 + std::fabs(a.v)));
        return r;
      case Op::Exp:
        r.v = std::exp(a.v);
        r.defined = r.v >= 1e-4000L;
        r.err = r.v * (std::expm1(a.err) + 8 * ldUlp * (1 + std::fabs(a.v)));
        return r;
      case Op::Log:
        if (a.v <= a.err) {
          r.defined = false;
          return r;
        }
        r.v = std::log(a.v);
        r.err = -std::log1p(-a.err / a.v) + 4 * rounding(r.v) + 4 * ldUlp;
        return r;
      case Op::Min:
        r.v = std::fmin(a.v, b.v);
        r.err = std::fmax(a.err, b.err);
        return r;
      case Op::Max:
        r.v = std::fmax(a.v, b.v);
        r.err = std::fmax(a.err, b.err);
        return r;
      case Op::MinCst:
        r.v = std::fmin(a.v, k);
        r.err = a.err;
        return r;
      case Op::MaxCst:
        r.v = std::fmax(a.v, k);
        r.err = a.err;
        return r;
      case Op::Sum3:
        r.v = a.v + b.v + c.v;
        r.err = a.err + b.err + c.err + 2 * rounding(std::fabs(a.v) + std::fabs(b.v) + std::fabs(c.v));
        return r;
      default:
        r.defined = false;
        return r;
    }
  }
};

double randomBound(std::mt19937_64& rng) {
  const double ends[] = {-Inf, -1e300, -1e10, -3, -1, -0.5, -1e-300, 0, 1e-300, 0.25, 1, 2.5, 7, 1e10, 1e300, Inf};
  switch (rng() % 4) {
    case 0:
      return std::uniform_real_distribution<double>(-5, 5)(rng);
    case 1: {
      const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-300, 300)(rng));
      return rng() % 2 ? magnitude : -magnitude;
    }
    default:
      return ends[rng() % 16];
  }
}

void randomBox(std::mt19937_64& rng, double& lo, double& hi) {
  do {
    lo = randomBound(rng);
    hi = rng() % 8 == 0 ? lo : randomBound(rng);
    if (lo > hi) std::swap(lo, hi);
  } while (lo == Inf || hi == -Inf);
}

// Points of [lo, hi]: its finite ends and their neighbours inside, 0, 1, -1 and tiny values when
// inside, uniform points of its part near 0 and points of random magnitude.
std::vector<double> samples(std::mt19937_64& rng, double lo, double hi) {
  std::vector<double> s;
  auto add = [&](double v) {
    if (std::isfinite(v) && v >= lo && v <= hi) s.push_back(v);
  };
  for (double v : {lo, hi, std::nextafter(lo, Inf), std::nextafter(hi, -Inf), 0.0, 1.0, -1.0, 1e-300, -1e-300}) add(v);
  const double a = std::fmax(lo, -1e3), b = std::fmin(hi, 1e3);
  if (a < b) {
    std::uniform_real_distribution<double> u(a, b);
    for (int i = 0; i < 8; ++i) add(u(rng));
  }
  for (int i = 0; i < 16 && s.size() < 24; ++i) {
    const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-300, 300)(rng));
    add(rng() % 2 ? magnitude : -magnitude);
  }
  if (s.empty()) s.push_back(lo == -Inf ? (hi == Inf ? 0.0 : hi) : lo);
  return s;
}

std::string showBox(double lo, double hi) {
  std::ostringstream os;
  os.precision(17);
  os << "[" << lo << ", " << hi << "]";
  return os.str();
}

// One expression, boxes and target: the bounds before narrowing hold every sampled value; after the
// narrowing every sampled point whose value surely lies in the target is kept. Returns the number of
// such points.
constexpr std::int64_t propagationLimit = 200000;
int cutOff = 0;

int checkOne(const Tree& tree, int root, const double (&boxes)[3][2], double tl, double tu, std::mt19937_64& rng,
             bool& failedOut) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRFloatExpI* v[3];
  for (int k = 0; k < 3; ++k) v[k] = ZovKSRFloatVar(&m, boxes[k][0], boxes[k][1]);
  ZovKSRFloatExpI* e = nullptr;
  try {
    e = tree.build(m, root, v);
  } catch (ZovKSRFailException&) {
    // An expression undefined on the whole box may fail when made; no sampled point then has a value.
    e = nullptr;
  }
  std::vector<double> s[3];
  for (int k = 0; k < 3; ++k) s[k] = samples(rng, boxes[k][0], boxes[k][1]);
  std::vector<std::pair<std::vector<double>, Value>> points;
  for (int t = 0; t < 200; ++t) {
    std::vector<double> p = {s[0][rng() % s[0].size()], s[1][rng() % s[1].size()], s[2][rng() % s[2].size()]};
    Value val = tree.eval(root, p.data());
    if (!val.defined || !std::isfinite(val.v) || !std::isfinite(val.err)) continue;
    points.emplace_back(std::move(p), val);
  }
  auto where = [&](const std::vector<double>& p, const Value& val) {
    std::ostringstream os;
    os.precision(21);
    os << "at (" << p[0] << ", " << p[1] << ", " << p[2] << ") value " << val.v << " +- " << val.err;
    return os.str();
  };
  if (!e) {
    for (const auto& [p, val] : points) ADD_FAILURE() << "made as failed, but has a value " << where(p, val);
    failedOut = true;
    return 0;
  }
  const double el = e->getMin(), eu = e->getMax();
  for (const auto& [p, val] : points) {
    EXPECT_TRUE(val.v + val.err >= el && val.v - val.err <= eu)
        << "bounds " << showBox(el, eu) << " miss the value " << where(p, val);
  }
  bool failed = false;
  // Two expressions that narrow each other by a constant amount per round would converge in as
  // many rounds as the distance over that amount; the engine stops waking demons for such small
  // steps, so every propagation must end well within the step limit (a cut-off is counted, and
  // none may happen).
  m.getQueue()->setLimit(propagationLimit, false);
  try {
    m.add(floatRange(e, tl, tu));
  } catch (ZovKSRFailException&) {
    failed = true;
  }
  if (failed && m.getPropagationLimitFlag()) {
    ++cutOff;
    return 0;
  }
  failedOut = failed;
  int kept = 0;
  for (const auto& [p, val] : points) {
    if (!(val.v - val.err >= tl && val.v + val.err <= tu)) continue;
    ++kept;
    EXPECT_FALSE(failed) << "the narrowing failed, but a point meets the target " << where(p, val);
    if (failed) continue;
    for (int k = 0; k < 3; ++k)
      EXPECT_TRUE(p[k] >= v[k]->getMin() && p[k] <= v[k]->getMax())
          << "operand " << k << " narrowed to " << showBox(v[k]->getMin(), v[k]->getMax()) << " loses the point "
          << where(p, val);
    EXPECT_TRUE(val.v + val.err >= e->getMin() && val.v - val.err <= e->getMax())
        << "the narrowed bounds " << showBox(e->getMin(), e->getMax()) << " miss the value " << where(p, val);
  }
  return kept;
}

TEST(FloatEnclosureSweep, BoundsHoldEverySampledValueAndNarrowingKeepsEveryPoint) {
  std::mt19937_64 rng(20270102);
  int kept = 0, failures = 0;
  // KIV_LARGE_TESTS: ten times the trials.
  const int trials = std::getenv("KIV_LARGE_TESTS") ? 40000 : 4000;
  for (int trial = 0; trial < trials; ++trial) {
    Tree tree;
    const int root = tree.grow(rng, 1 + static_cast<int>(rng() % 3));
    double boxes[3][2];
    for (auto& box : boxes) randomBox(rng, box[0], box[1]);
    double tl, tu;
    randomBox(rng, tl, tu);
    // One target in two is narrow around the value at a point of the box.
    if (rng() % 2) {
      double p[3];
      for (int k = 0; k < 3; ++k) {
        const std::vector<double> s = samples(rng, boxes[k][0], boxes[k][1]);
        p[k] = s[rng() % s.size()];
      }
      const Value val = tree.eval(root, p);
      if (val.defined && std::isfinite(val.v)) {
        const double centre = static_cast<double>(val.v);
        const double widths[] = {std::fabs(centre) * 1e-12, std::fabs(centre) * 1e-6, 1e-300, 1, 0};
        const double w = widths[rng() % 5];
        tl = centre - w;
        tu = centre + w;
        if (w == 0) {
          tl = std::nextafter(centre, -Inf);
          tu = std::nextafter(centre, Inf);
        }
      }
    }
    std::ostringstream trace;
    trace.precision(17);
    trace << "trial " << trial << " " << tree.describe(root) << " x " << showBox(boxes[0][0], boxes[0][1]) << " y "
          << showBox(boxes[1][0], boxes[1][1]) << " z " << showBox(boxes[2][0], boxes[2][1]) << " target "
          << showBox(tl, tu);
    SCOPED_TRACE(trace.str());
    bool failed = false;
    kept += checkOne(tree, root, boxes, tl, tu, rng, failed);
    failures += failed;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(kept, 3000);
  EXPECT_EQ(cutOff, 0);
  EXPECT_GT(failures, 100);
}

// ---- long sums ----------------------------------------------------------------------------------

// A double that is an exact multiple of 2^-60 below 1 in magnitude, and its fixed-point value.
double fixedDouble(std::mt19937_64& rng, __int128& fixed) {
  const std::int64_t k = static_cast<std::int64_t>(rng() >> 11) - (std::int64_t{1} << 52);
  fixed = static_cast<__int128>(k) << 8;
  return std::ldexp(static_cast<double>(k), -52);
}

double fixedToDouble(__int128 f) { return static_cast<double>(static_cast<LD>(f) * std::ldexp(1.0L, -60)); }

// Sums of n terms over boxes of exact fixed-point ends: the bounds of the sum hold the exact sums of
// the ends, and narrowing the sum to the smallest double range around the exact value at a point
// keeps that point.
TEST(FloatEnclosureSweep, LongSumsHoldTheExactSumAndKeepAPointOfIt) {
  std::mt19937_64 rng(7);
  for (std::int64_t n : {3, 29, 30, 31, 61, 1000, 100000}) {
    SCOPED_TRACE("terms " + std::to_string(n));
    ZovManagerI m;
    m.leaveEditMode();
    std::vector<ZovKSRFloatExpI*> terms;
    std::vector<double> point;
    __int128 lo = 0, hi = 0, at = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      __int128 a, b, c;
      double da = fixedDouble(rng, a), db = fixedDouble(rng, b);
      if (da > db) {
        std::swap(da, db);
        std::swap(a, b);
      }
      // The point: an end or the middle, which is exact too.
      const int pick = static_cast<int>(rng() % 3);
      c = pick == 0 ? a : pick == 1 ? b : (a + b) / 2;
      lo += a;
      hi += b;
      at += c;
      point.push_back(pick == 0 ? da : pick == 1 ? db : fixedToDouble(c));
      terms.push_back(ZovKSRFloatVar(&m, da, db));
    }
    ZovKSRFloatExpI* sum = ZovKSRFloatSum(&m, n, terms.data());
    const LD scale = std::ldexp(1.0L, -60);
    EXPECT_LE(static_cast<LD>(sum->getMin()), static_cast<LD>(lo) * scale);
    EXPECT_GE(static_cast<LD>(sum->getMax()), static_cast<LD>(hi) * scale);
    // The smallest double range around the exact value at the point.
    const LD exact = static_cast<LD>(at) * scale;
    double tl = static_cast<double>(exact), tu = tl;
    if (static_cast<LD>(tl) > exact) tl = std::nextafter(tl, -Inf);
    if (static_cast<LD>(tu) < exact) tu = std::nextafter(tu, Inf);
    ASSERT_NO_THROW(m.add(floatRange(sum, tl, tu)));
    std::int64_t lost = 0;
    for (std::int64_t i = 0; i < n; ++i) lost += !(point[i] >= terms[i]->getMin() && point[i] <= terms[i]->getMax());
    EXPECT_EQ(lost, 0);
  }
}

// A chain of 20000 operations: made, bounded and narrowed without exhausting the stack.
TEST(FloatEnclosureSweep, DeepChainsWork) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, -1, 1);
  ZovKSRFloatExpI* e = x;
  const int depth = 20000;
  for (int i = 0; i < depth; ++i) e = i % 2 ? ZovKSRFloatPlus(e, 1.0) : ZovKSRFloatMinus(e, 1.0);
  // e = x exactly at every point; the bounds hold [-1, 1].
  EXPECT_LE(e->getMin(), -1);
  EXPECT_GE(e->getMax(), 1);
  ASSERT_NO_THROW(m.add(floatRange(e, 0.5, 2)));
  EXPECT_LE(x->getMin(), 0.5);
  EXPECT_GE(x->getMin(), 0.0);
  EXPECT_EQ(x->getMax(), 1);
}

}  // namespace float_enclosure_sweep
