// The reference of the conversion: random small La models (up to 4 integer variables with up to 5
// values each) over the arithmetic, comparison, logical, counting, element and global operators,
// converted and enumerated by the engine's generate goal, against the solutions that a small
// interpreter of the La model itself finds by trying every assignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "convert_test_support.h"
#include "sweep_seeds.h"

namespace {

using Solutions = std::set<std::vector<std::int64_t>>;

// The value of an integer-valued La object (0 or 1 for constraints) under an assignment of the
// variables, read from the La objects' own data.
class Interpreter {
public:
  // Keeps a reference and no copy: bruteForce rewrites the table in place between evaluations and
  // the same interpreter sees each new assignment. The vector must outlive the interpreter and
  // have an entry for each variable index.
  explicit Interpreter(const std::vector<std::int64_t>& byIndex) : values_(byIndex) {}

  // Evaluates by recursion over the arguments. num and real call each other: num turns to real for
  // rounding and comparisons, and real comes back to num for objects that are not of float type.
  std::int64_t num(const ZovLaObject* o) const {
    // Arguments are evaluated only when a or r is called, so a case reads just the ones it names.
    // Comparisons use r, which keeps fractions; the small integers of these models are exact as
    // doubles.
    auto a = [&](std::int64_t k) { return num(o->getArgument(k)); };
    auto r = [&](std::int64_t k) { return real(o->getArgument(k)); };
    switch (o->getOpCode()) {
      case ZovLaOp_Floor:
        return static_cast<std::int64_t>(std::floor(r(0)));
      case ZovLaOp_Ceil:
        return static_cast<std::int64_t>(std::ceil(r(0)));
      case ZovLaOp_Trunc:
        return static_cast<std::int64_t>(std::trunc(r(0)));
      case ZovLaOp_Sgn:
        return r(0) > 0 ? 1 : (r(0) < 0 ? -1 : 0);
      case ZovLaOp_IntVar:
        // The table is addressed by the variable's index in the model, not by its position in the
        // maker's list.
        return values_[o->getIndex()];
      case ZovLaOp_Constant:
        // The cast drops a fraction, so 0.5 would read as 0 here. Float operands are read through
        // real, which returns the constant unchanged.
        return static_cast<std::int64_t>(static_cast<const ZovLaConstant*>(o)->getValue());
      case ZovLaOp_True:
        return 1;
      case ZovLaOp_False:
        return 0;
      case ZovLaOp_Plus:
        return a(0) + a(1);
      case ZovLaOp_Minus:
        return a(0) - a(1);
      case ZovLaOp_UnaryMinus:
        return -a(0);
      case ZovLaOp_Times:
        return a(0) * a(1);
      case ZovLaOp_IntDiv:
        // C++ division cuts toward zero and the remainder takes the sign of the dividend: -7 / 2
        // is -3 and -7 % 2 is -1. The divisor must not be 0, which nonZero ensures for the
        // generated models.
        return a(0) / a(1);
      case ZovLaOp_Mod:
        return a(0) % a(1);
      case ZovLaOp_Abs:
        return std::abs(a(0));
      case ZovLaOp_Square:
        return a(0) * a(0);
      case ZovLaOp_BinaryMin:
        return std::min(a(0), a(1));
      case ZovLaOp_BinaryMax:
        return std::max(a(0), a(1));
      case ZovLaOp_Distance:
        return std::abs(a(0) - a(1));
      case ZovLaOp_AsymDistance:
        return a(0) - a(1);
      case ZovLaOp_Min:
        // Min and Max have no neutral start value and use the fold that begins with the first
        // item, so their array must not be empty.
        return fold(o, [](std::int64_t x, std::int64_t y) { return std::min(x, y); });
      case ZovLaOp_Max:
        return fold(o, [](std::int64_t x, std::int64_t y) { return std::max(x, y); });
      case ZovLaOp_Sum:
        // The start value 0 lets an empty sum evaluate to 0; the maker does produce empty sums.
        return fold(
            o, [](std::int64_t x, std::int64_t y) { return x + y; }, 0);
      case ZovLaOp_ScalProd:
        // In a scalar product the first argument holds plain coefficients, read as data, while the
        // second holds expressions that are evaluated.
        return dot(values(o->getArgument(0)), items(o->getArgument(1)));
      case ZovLaOp_GeneralScalProd:
        return dot(items(o->getArgument(0)), items(o->getArgument(1)));
      case ZovLaOp_Count: {
        std::vector<std::int64_t> v = items(o->getArgument(0));
        return std::count(v.begin(), v.end(), o->getPlainInt(0));
      }
      case ZovLaOp_CountDifferent: {
        std::vector<std::int64_t> v = items(o->getArgument(0));
        return static_cast<std::int64_t>(std::set<std::int64_t>(v.begin(), v.end()).size());
      }
      case ZovLaOp_IntElement:
        // The position counts from 0 and is not checked here. The maker keeps it in range by
        // choosing index variables without negative values and arrays of maximum + 1 entries.
        return values(o->getArgument(1))[a(0)];
      case ZovLaOp_ObjectElement:
        return items(o->getArgument(1))[a(0)];
      case ZovLaOp_Conditional:
        // Only the chosen branch is evaluated.
        return a(0) != 0 ? a(1) : a(2);
      case ZovLaOp_Equal:
        return r(0) == r(1);
      case ZovLaOp_Diff:
        return r(0) != r(1);
      case ZovLaOp_GreaterOrEqual:
        return r(0) >= r(1);
      case ZovLaOp_LessOrEqual:
        return r(0) <= r(1);
      case ZovLaOp_Greater:
        return r(0) > r(1);
      case ZovLaOp_Less:
        return r(0) < r(1);
      case ZovLaOp_And:
        return a(0) && a(1);
      case ZovLaOp_Or:
        return a(0) || a(1);
      case ZovLaOp_IfThen:
        return !a(0) || a(1);
      case ZovLaOp_Not:
        return !a(0);
      case ZovLaOp_Range:
      case ZovLaOp_NotRange: {
        // The bounds are doubles and both belong to the range: 0.5 to 2.5 holds the integers 1 and
        // 2. With the upper bound below the lower one nothing is inside, so Range fails and
        // NotRange holds for every value.
        const auto* r = static_cast<const ZovLaRangeBase*>(o);
        auto x = static_cast<double>(a(0));
        bool inside = x >= r->getLower() && x <= r->getUpper();
        return o->getOpCode() == ZovLaOp_Range ? inside : !inside;
      }
      case ZovLaOp_IntMember:
      case ZovLaOp_NotMember: {
        std::vector<std::int64_t> v = values(o->getArgument(1));
        bool in = std::find(v.begin(), v.end(), a(0)) != v.end();
        return o->getOpCode() == ZovLaOp_IntMember ? in : !in;
      }
      case ZovLaOp_MinDistance:
        return std::abs(a(0) - a(1)) >= o->getPlainInt(0);
      case ZovLaOp_MaxDistance:
        return std::abs(a(0) - a(1)) <= o->getPlainInt(0);
      case ZovLaOp_EqAsymDistance:
        // The third argument is the signed difference, first minus second: with 2 and 5 it must be
        // -3.
        return a(2) == a(0) - a(1);
      case ZovLaOp_EqualOrEscape:
        // The escape value is compared with the second argument only; when it matches, the first
        // argument is free.
        return a(0) == a(1) || a(1) == o->getPlainInt(0);
      case ZovLaOp_TableElement:
        return a(2) == values(o->getArgument(1))[a(0)];
      case ZovLaOp_Alldiff: {
        std::vector<std::int64_t> v = items(o->getArgument(0));
        return std::set<std::int64_t>(v.begin(), v.end()).size() == v.size();
      }
      case ZovLaOp_AllMinDistance: {
        std::vector<std::int64_t> v = items(o->getArgument(0));
        // Each pair is compared once. A distance of 0 accepts equal values, and a single item has
        // no pair to fail.
        for (std::size_t i = 0; i < v.size(); ++i)
          for (std::size_t j = i + 1; j < v.size(); ++j)
            if (std::abs(v[i] - v[j]) < o->getPlainInt(0)) return 0;
        return 1;
      }
      case ZovLaOp_Lexicographic:
        // Not (second < first) means first <= second in the dictionary order of std::vector, so
        // equal arrays satisfy it.
        return !(items(o->getArgument(1)) < items(o->getArgument(0)));
      case ZovLaOp_AllowedAssignments:
      case ZovLaOp_ForbiddenAssignments: {
        std::vector<std::int64_t> v = items(o->getArgument(0));
        const ZovLaObject* set = o->getArgument(1);
        // With an empty tuple set this stays false: the allowed form then rejects every assignment
        // and the forbidden form accepts every one.
        bool in = false;
        for (std::int64_t t = 0; t < set->getArgumentCount(); ++t) in = in || values(set->getArgument(t)) == v;
        return o->getOpCode() == ZovLaOp_AllowedAssignments ? in : !in;
      }
      case ZovLaOp_Distribute: {
        // Three arguments are cards, values and variables; with two, the value counted by cards[i]
        // is i itself. Values without a card are unrestricted: cards {1, 2} hold for variables {0,
        // 1, 1} and also for {0, 1, 1, 5}.
        bool listed = o->getArgumentCount() == 3;
        std::vector<std::int64_t> cards = items(o->getArgument(0));
        std::vector<std::int64_t> vars = items(o->getArgument(listed ? 2 : 1));
        for (std::size_t i = 0; i < cards.size(); ++i) {
          std::int64_t value = listed ? values(o->getArgument(1))[i] : static_cast<std::int64_t>(i);
          if (std::count(vars.begin(), vars.end(), value) != cards[i]) return 0;
        }
        return 1;
      }
      case ZovLaOp_Abstraction:
      case ZovLaOp_BoolAbstraction: {
        std::vector<std::int64_t> ys = items(o->getArgument(0));
        std::vector<std::int64_t> xs = items(o->getArgument(1));
        std::vector<std::int64_t> set = values(o->getArgument(2));
        // With the set {2, 5} and the plain value -1, x = 2 asks for y = 2 and x = 3 for y = -1.
        // The boolean form asks for 1 and 0 instead. Both arrays need the same length, as ys is
        // read at the positions of xs.
        for (std::size_t i = 0; i < xs.size(); ++i) {
          bool in = std::find(set.begin(), set.end(), xs[i]) != set.end();
          std::int64_t y = o->getOpCode() == ZovLaOp_BoolAbstraction ? in : (in ? xs[i] : o->getPlainInt(0));
          if (ys[i] != y) return 0;
        }
        return 1;
      }
      case ZovLaOp_Inverse: {
        std::vector<std::int64_t> f = items(o->getArgument(0));
        std::vector<std::int64_t> g = items(o->getArgument(1));
        auto n = static_cast<std::int64_t>(f.size());
        for (std::int64_t i = 0; i < n; ++i) {
          // The bounds are tested first, and || stops there, so g[f[i]] is never read outside the
          // array. Both directions are checked, and g must be as long as f.
          if (f[i] < 0 || f[i] >= n || g[f[i]] != i) return 0;
          if (g[i] < 0 || g[i] >= n || f[g[i]] != i) return 0;
        }
        return 1;
      }
      default:
        // An operator added to ModelMaker needs a case here as well, or in real for float values.
        // Without one the test fails with the op code.
        ADD_FAILURE() << "no interpretation of op code " << o->getOpCode();
        return 0;
    }
  }

  // The value of a float-typed La object; an integer-valued one is its integer value.
  double real(const ZovLaObject* o) const {
    // Constants come before the type test because num would cut their fraction.
    if (o->getOpCode() == ZovLaOp_Constant) return static_cast<const ZovLaConstant*>(o)->getValue();
    // Integer variables, comparisons and the rounding operators end up here and are widened. Below
    // this line only float-typed operators remain.
    if (o->getTypeCode() != ZovLaType_FloatExpr) return static_cast<double>(num(o));
    auto r = [&](std::int64_t k) { return real(o->getArgument(k)); };
    switch (o->getOpCode()) {
      case ZovLaOp_Plus:
        return r(0) + r(1);
      case ZovLaOp_Minus:
        return r(0) - r(1);
      case ZovLaOp_UnaryMinus:
        return -r(0);
      case ZovLaOp_Times:
        return r(0) * r(1);
      case ZovLaOp_FloatDiv:
        return r(0) / r(1);
      case ZovLaOp_Power:
        return std::pow(r(0), r(1));
      case ZovLaOp_Abs:
        return std::fabs(r(0));
      case ZovLaOp_Square:
        return r(0) * r(0);
      case ZovLaOp_BinaryMin:
        return std::min(r(0), r(1));
      case ZovLaOp_BinaryMax:
        return std::max(r(0), r(1));
      case ZovLaOp_Conditional:
        return num(o->getArgument(0)) != 0 ? r(1) : r(2);
      case ZovLaOp_FloatElement:
        return reals(o->getArgument(1))[num(o->getArgument(0))];
      case ZovLaOp_Min:
      case ZovLaOp_Max:
      case ZovLaOp_Sum: {
        const ZovLaObject* array = o->getArgument(0);
        // Min and Max start from item 0, which the loop then visits again without changing the
        // result. Their array must have an item; a sum starts at 0 and does not need one.
        double acc = o->getOpCode() == ZovLaOp_Sum ? 0.0 : real(array->getArgument(0));
        for (std::int64_t i = 0; i < array->getArgumentCount(); ++i) {
          double v = real(array->getArgument(i));
          acc = o->getOpCode() == ZovLaOp_Sum ? acc + v
                                              : (o->getOpCode() == ZovLaOp_Min ? std::min(acc, v) : std::max(acc, v));
        }
        return acc;
      }
      case ZovLaOp_ScalProd: {
        std::vector<double> c = reals(o->getArgument(0));
        double acc = 0;
        // The coefficient array sets the length, so the expression array must have at least as
        // many items.
        for (std::size_t i = 0; i < c.size(); ++i)
          acc += c[i] * real(o->getArgument(1)->getArgument(static_cast<std::int64_t>(i)));
        return acc;
      }
      default:
        ADD_FAILURE() << "no float interpretation of op code " << o->getOpCode();
        return 0;
    }
  }
  // Static, so that writeTerm can print array data without an assignment. The cast is unchecked:
  // the caller must know from the op code or the argument position that this is a float array.
  static std::vector<double> reals(const ZovLaObject* floatArray) {
    const auto* a = static_cast<const ZovLaFloatArray*>(floatArray);
    return std::vector<double>(a->getValues(), a->getValues() + a->getCount());
  }

  // Evaluates each element under the current assignment, in contrast to values, which copies the
  // plain integers stored in an array.
  std::vector<std::int64_t> items(const ZovLaObject* array) const {
    std::vector<std::int64_t> out;
    for (std::int64_t i = 0; i < array->getArgumentCount(); ++i) out.push_back(num(array->getArgument(i)));
    return out;
  }
  static std::vector<std::int64_t> values(const ZovLaObject* intArray) {
    const auto* a = static_cast<const ZovLaIntArray*>(intArray);
    return std::vector<std::int64_t>(a->getValues(), a->getValues() + a->getCount());
  }

private:
  template <class F>
  std::int64_t fold(const ZovLaObject* o, F f, std::int64_t start) const {
    for (std::int64_t v : items(o->getArgument(0))) start = f(start, v);
    return start;
  }
  template <class F>
  std::int64_t fold(const ZovLaObject* o, F f) const {
    // The first item is the start value and is then folded in once more. That suits min and max,
    // where repeating an item changes nothing, but would count it twice in a sum. An empty array
    // has no front.
    std::vector<std::int64_t> v = items(o->getArgument(0));
    return fold(o, f, v.front());
  }
  static std::int64_t dot(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
    std::int64_t s = 0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
  }
  const std::vector<std::int64_t>& values_;
};

// Random La models on a harness.
class ModelMaker {
public:
  // The same seed gives the same model again on the same build. Nested calls draw from the
  // generator in the order in which the compiler evaluates arguments, and shuffle depends on the
  // library, so a seed may name another model elsewhere. An added or removed pick changes what
  // follows it for every seed.
  ModelMaker(ZovLaModel* la, std::uint64_t seed) : la_(la), rng_(seed) {}

  // A value from 0 to n - 1; n must be positive, as the remainder by 0 is undefined.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
  // Both ends are included: between(-3, 6) is -3 + pick(10). The upper end must not lie below the
  // lower one.
  std::int64_t between(std::int64_t lo, std::int64_t hi) { return lo + pick(static_cast<int>(hi - lo + 1)); }

  // Must run before any expression is built, because anyVar picks from the list filled here. At
  // least one variable is made and at most four.
  void makeVariables() {
    int n = 1 + pick(4);
    for (int i = 0; i < n; ++i) {
      std::vector<std::int64_t> d;
      if (pick(3) == 0) {
        // About a third of the variables get a domain with gaps. The set removes duplicates and
        // sorts, and since k is at most 5 out of ten possible values, the loop can finish.
        std::set<std::int64_t> s;
        int k = 1 + pick(5);
        while (static_cast<int>(s.size()) < k) s.insert(between(-3, 6));
        d.assign(s.begin(), s.end());
        // The bounds passed are wider than the listed values; d holds the exact values that the
        // enumeration tries.
        vars_.push_back(la_->addIntVar(-3, 6, static_cast<std::int64_t>(d.size()), d.data()));
      } else {
        // A domain without gaps: lo = -2 and size = 5 give -2 to 2.
        std::int64_t lo = between(-2, 3);
        std::int64_t size = 1 + pick(5);
        for (std::int64_t v = lo; v < lo + size; ++v) d.push_back(v);
        vars_.push_back(la_->addIntVar(lo, lo + size - 1));
      }
      // Kept in step with vars_ and in ascending order in both branches; indexVar and maxOf take
      // the front as the minimum and the back as the maximum.
      domains_.push_back(d);
    }
  }

  ZovLaObject* constant(std::int64_t lo, std::int64_t hi) {
    return ZovLaConstant::make(la_, static_cast<double>(between(lo, hi)));
  }
  ZovLaIntVar* anyVar() { return vars_[pick(static_cast<int>(vars_.size()))]; }
  ZovLaObject* array(const std::vector<ZovLaObject*>& items) {
    return la_->makeArray(static_cast<std::int64_t>(items.size()), items.data());
  }
  ZovLaIntArray* intArray(std::int64_t n, std::int64_t lo, std::int64_t hi) {
    std::vector<std::int64_t> v;
    for (std::int64_t i = 0; i < n; ++i) v.push_back(between(lo, hi));
    return ZovLaIntArray::make(la_, n, v.data());
  }
  // n distinct values of [lo, hi] (n at most its size).
  ZovLaIntArray* distinctArray(std::int64_t n, std::int64_t lo, std::int64_t hi) {
    std::vector<std::int64_t> all;
    for (std::int64_t v = lo; v <= hi; ++v) all.push_back(v);
    // Shuffling the whole interval and passing the first n entries gives distinct values without
    // retries. A larger n would read past the vector.
    std::shuffle(all.begin(), all.end(), rng_);
    return ZovLaIntArray::make(la_, n, all.data());
  }
  std::vector<ZovLaObject*> exprs(int n, int depth) {
    std::vector<ZovLaObject*> out;
    for (int i = 0; i < n; ++i) out.push_back(intExpr(depth));
    return out;
  }
  std::vector<ZovLaObject*> someVars(int n) {
    std::vector<ZovLaObject*> out;
    // Draws with repetition, so one variable may stand at several places of an array. Constraints
    // over repeated variables are thus tested too.
    for (int i = 0; i < n; ++i) out.push_back(anyVar());
    return out;
  }
  // A variable whose values are all array positions 0 .. max, or null.
  ZovLaIntVar* indexVar() {
    std::vector<ZovLaIntVar*> fit;
    // The domain is ascending, so a front of at least 0 means no negative position. There may be
    // no such variable, and callers then build something else.
    for (std::size_t i = 0; i < vars_.size(); ++i)
      if (domains_[i].front() >= 0) fit.push_back(vars_[i]);
    return fit.empty() ? nullptr : fit[pick(static_cast<int>(fit.size()))];
  }
  std::int64_t maxOf(const ZovLaIntVar* v) const {
    for (std::size_t i = 0; i < vars_.size(); ++i)
      if (vars_[i] == v) return domains_[i].back();
    return 0;
  }

  // Each level passes depth - 1 down and depth 0 makes a leaf, so the recursion ends. Above that,
  // three picks in ten also stop early, which mixes shallow and deep operands.
  ZovLaObject* intExpr(int depth) {
    if (depth <= 0 || pick(10) < 3) return pick(4) == 0 ? constant(-2, 3) : anyVar();
    int d = depth - 1;
    // Cases 0 to 19 are integer operators; the remaining pick, 20, puts a constraint in an integer
    // position, where it counts as 0 or 1.
    switch (pick(21)) {
      case 0:
        return ZovLaPlus::make(la_, intExpr(d), intExpr(d));
      case 1:
        return ZovLaMinus::make(la_, intExpr(d), intExpr(d));
      case 2:
        return ZovLaTimes::make(la_, intExpr(d), intExpr(d));
      case 3:
        return ZovLaUnaryMinus::make(la_, intExpr(d));
      case 4:
        return ZovLaIntDiv::make(la_, intExpr(d), nonZero());
      case 5:
        return ZovLaMod::make(la_, intExpr(d), nonZero());
      case 6:
        return ZovLaAbs::make(la_, intExpr(d));
      case 7:
        return ZovLaSquare::make(la_, intExpr(d));
      case 8:
        return ZovLaBinaryMin::make(la_, intExpr(d), intExpr(d));
      case 9:
        return ZovLaBinaryMax::make(la_, intExpr(d), intExpr(d));
      case 10:
        return ZovLaMin::make(la_, array(exprs(1 + pick(3), d)));
      case 11:
        return ZovLaMax::make(la_, array(exprs(1 + pick(3), d)));
      case 12:
        // Zero items are allowed here, unlike in Min and Max, which take at least one.
        return ZovLaSum::make(la_, array(exprs(pick(4), d)));
      case 13: {
        // One n for coefficients and expressions, since the two arrays are read pairwise.
        int n = 1 + pick(3);
        return ZovLaScalProd::make(la_, intArray(n, -2, 3), array(exprs(n, d)));
      }
      case 14:
        return ZovLaCount::make(la_, array(exprs(1 + pick(3), d)), between(-1, 2));
      case 15:
        return ZovLaCountDifferent::make(la_, array(exprs(1 + pick(3), d)));
      case 16:
        return ZovLaDistance::make(la_, intExpr(d), intExpr(d));
      case 17:
        return ZovLaAsymDistance::make(la_, intExpr(d), intExpr(d));
      case 18:
        return ZovLaConditional::make(la_, boolExpr(d), intExpr(d), intExpr(d));
      case 19: {
        ZovLaIntVar* index = indexVar();
        if (!index) return anyVar();
        // The array covers the positions 0 to the maximum, including those in gaps of the domain:
        // an index over {2, 5} gets 6 entries.
        std::int64_t n = maxOf(index) + 1;
        if (pick(2) == 0) return ZovLaIntElement::make(la_, index, intArray(n, -3, 4));
        return ZovLaObjectElement::make(la_, index, array(exprs(static_cast<int>(n), d)));
      }
      default:
        return boolExpr(d);
    }
  }
  ZovLaObject* nonZero() {
    // Negative draws stay and the others move up by one: -3 to -1 are kept and 0 to 2 become 1 to
    // 3, so 0 cannot occur.
    std::int64_t v = between(-3, 2);
    return ZovLaConstant::make(la_, static_cast<double>(v >= 0 ? v + 1 : v));
  }

  ZovLaObject* boolExpr(int depth) {
    int d = depth - 1;
    // At depth 0 or below only the six comparisons can be picked. Their operands get a negative
    // depth and are leaves, so the recursion ends there.
    int kind = depth <= 0 ? pick(6) : pick(14);
    switch (kind) {
      case 0:
        return ZovLaEqual::make(la_, intExpr(d), intExpr(d));
      case 1:
        return ZovLaDiff::make(la_, intExpr(d), intExpr(d));
      case 2:
        return ZovLaLessOrEqual::make(la_, intExpr(d), intExpr(d));
      case 3:
        return ZovLaGreaterOrEqual::make(la_, intExpr(d), intExpr(d));
      case 4:
        return ZovLaLess::make(la_, intExpr(d), intExpr(d));
      case 5:
        return ZovLaGreater::make(la_, intExpr(d), intExpr(d));
      case 6:
        return ZovLaAnd::make(la_, boolExpr(d), boolExpr(d));
      case 7:
        return ZovLaOr::make(la_, boolExpr(d), boolExpr(d));
      case 8:
        return ZovLaIfThen::make(la_, boolExpr(d), boolExpr(d));
      case 9:
        return ZovLaNot::make(la_, boolExpr(d));
      case 10:
        // An equality between two constraints compares their truth values, which tests constraints
        // used as operands.
        return ZovLaEqual::make(la_, boolExpr(d), boolExpr(d));
      case 11: {
        // Half of the lower bounds lie between two integers. The upper bound may fall one below
        // the lower, for example 0.5 and -0.5, which makes an empty range.
        double lo = static_cast<double>(between(-3, 3)) + (pick(2) ? 0.5 : 0.0);
        double hi = lo + static_cast<double>(between(-1, 4));
        if (pick(2)) return ZovLaRange::make(la_, intExpr(d), lo, hi);
        return ZovLaNotRange::make(la_, intExpr(d), lo, hi);
      }
      case 12:
        return ZovLaIntMember::make(la_, intExpr(d), intArray(1 + pick(3), -2, 4));
      default:
        return ZovLaNotMember::make(la_, intExpr(d), intArray(1 + pick(3), -2, 4));
    }
  }

  // Dyadic constants and dyadic divisors: every value of the float models is exact.
  ZovLaObject* dyadic() {
    static const double values[] = {0.5, -1.5, 0.25, 2.0, 3.0, -0.75};
    // The argument of pick has to follow the number of entries in the table above.
    return ZovLaConstant::make(la_, values[pick(6)]);
  }
  ZovLaFloatArray* floatArray(std::int64_t n) {
    std::vector<double> v;
    // Multiples of one half from -2 to 2, which a double holds exactly.
    for (std::int64_t i = 0; i < n; ++i) v.push_back(static_cast<double>(between(-4, 4)) * 0.5);
    return ZovLaFloatArray::make(la_, n, v.data());
  }
  std::vector<ZovLaObject*> floatExprs(int n, int depth) {
    std::vector<ZovLaObject*> out;
    for (int i = 0; i < n; ++i) out.push_back(floatExpr(depth));
    return out;
  }
  ZovLaObject* floatExpr(int depth) {
    // A leaf is a dyadic constant or an integer variable, so integers occur directly under float
    // operators.
    if (depth <= 0 || pick(10) < 2) return pick(2) == 0 ? dyadic() : static_cast<ZovLaObject*>(anyVar());
    int d = depth - 1;
    // Only powers of two with a sign: dividing by 3, say, would round, and the interpreter and the
    // engine could then disagree on an equality.
    static const double divisors[] = {2.0, -4.0, 0.5};
    switch (pick(15)) {
      case 0:
        return ZovLaPlus::make(la_, floatExpr(d), floatExpr(d));
      case 1:
        return ZovLaMinus::make(la_, floatExpr(d), floatExpr(d));
      case 2:
        // One factor is a constant here; products of an expression with itself come from the
        // square and power cases.
        return ZovLaTimes::make(la_, floatExpr(d), dyadic());
      case 3:
        return ZovLaUnaryMinus::make(la_, floatExpr(d));
      case 4:
        return ZovLaFloatDiv::make(la_, floatExpr(d), ZovLaConstant::make(la_, divisors[pick(3)]));
      case 5:
        return ZovLaAbs::make(la_, floatExpr(d));
      case 6:
        return ZovLaSquare::make(la_, floatExpr(d));
      case 7:
        return ZovLaBinaryMin::make(la_, floatExpr(d), floatExpr(d));
      case 8:
        return ZovLaBinaryMax::make(la_, floatExpr(d), floatExpr(d));
      case 9:
        return ZovLaSum::make(la_, array(floatExprs(1 + pick(3), d)));
      case 10: {
        ZovLaObject* items = array(floatExprs(1 + pick(3), d));
        if (pick(2)) return ZovLaMin::make(la_, items);
        return ZovLaMax::make(la_, items);
      }
      case 11: {
        int n = 1 + pick(3);
        return ZovLaScalProd::make(la_, floatArray(n), array(floatExprs(n, d)));
      }
      case 12: {
        ZovLaIntVar* index = indexVar();
        if (!index) return dyadic();
        return ZovLaFloatElement::make(la_, index, floatArray(maxOf(index) + 1));
      }
      case 13:
        return ZovLaConditional::make(la_, boolExpr(d), floatExpr(d), floatExpr(d));
      default:
        // Whole exponents keep the power defined for negative bases: (-1.5) ^ 3 is -3.375, again a
        // dyadic number.
        return ZovLaPower::make(la_, floatExpr(d), ZovLaConstant::make(la_, pick(2) ? 2.0 : 3.0));
    }
  }
  // A comparison over float expressions, or over an integer made from one.
  ZovLaObject* floatConstraint(int depth) {
    // Both sides are drawn before the kind is picked. The four rounding and sign cases use a alone
    // and compare it with an integer expression.
    ZovLaObject* a = floatExpr(depth);
    ZovLaObject* b = pick(3) == 0 ? dyadic() : floatExpr(depth);
    switch (pick(10)) {
      case 0:
        return ZovLaEqual::make(la_, a, b);
      case 1:
        return ZovLaDiff::make(la_, a, b);
      case 2:
        return ZovLaLess::make(la_, a, b);
      case 3:
        return ZovLaGreater::make(la_, a, b);
      case 4:
        return ZovLaGreaterOrEqual::make(la_, a, b);
      case 5:
        return ZovLaEqual::make(la_, ZovLaFloor::make(la_, a), intExpr(1));
      case 6:
        return ZovLaLessOrEqual::make(la_, ZovLaCeil::make(la_, a), intExpr(1));
      case 7:
        return ZovLaGreaterOrEqual::make(la_, ZovLaTrunc::make(la_, a), intExpr(1));
      case 8:
        return ZovLaEqual::make(la_, ZovLaSgn::make(la_, a), intExpr(0));
      default:
        return ZovLaLessOrEqual::make(la_, a, b);
    }
  }

  ZovLaTupleSet* tupleSet(int arity) {
    // Zero to four tuples. An empty set is a case of its own, which the interpreter answers with
    // no match. The arity must equal the number of variables the caller puts in the constraint.
    int n = pick(5);
    std::vector<ZovLaObject*> tuples;
    for (int t = 0; t < n; ++t) tuples.push_back(intArray(arity, -2, 4));
    return la_->makeTupleSet(n, tuples.data());
  }

  ZovLaObject* constraint() {
    // Shared by the arrays that belong together in one constraint, such as variables and tuples or
    // the two sides of an inverse, so their lengths agree.
    int n = 1 + pick(3);
    switch (pick(16)) {
      case 0:
        return ZovLaAlldiff::make(la_, array(exprs(n, 1)));
      case 1:
        return ZovLaAllowedAssignments::make(la_, array(someVars(n)), tupleSet(n));
      case 2:
        return ZovLaForbiddenAssignments::make(la_, array(someVars(n)), tupleSet(n));
      case 3:
        return ZovLaLexicographic::make(la_, array(exprs(n, 1)), array(exprs(n, 1)));
      case 4:
        return ZovLaAllMinDistance::make(la_, array(exprs(n, 1)), between(0, 3));
      case 5:
        return ZovLaEqualOrEscape::make(la_, anyVar(), anyVar(), between(-1, 3));
      case 6:
        return ZovLaDistribute::make(la_, array(exprs(n, 1)), array(exprs(1 + pick(3), 1)));
      case 7:
        // The listed values are distinct, so no value gets two cards. n is at most 3, well within
        // the six values of -2 to 3.
        return ZovLaDistribute::makeWithValues(la_, array(exprs(n, 1)), distinctArray(n, -2, 3), array(exprs(2, 1)));
      case 8:
        return ZovLaMinDistance::make(la_, intExpr(1), intExpr(1), between(0, 3));
      case 9:
        return ZovLaMaxDistance::make(la_, intExpr(1), intExpr(1), between(0, 3));
      case 10:
        return ZovLaEqAsymDistance::make(la_, intExpr(1), intExpr(1), intExpr(1));
      case 11: {
        ZovLaIntVar* index = indexVar();
        // Without a variable usable as a position, a boolean constraint takes the place of the
        // table.
        if (!index) return boolExpr(2);
        return ZovLaTableElement::make(la_, index, intArray(maxOf(index) + 1, -3, 4), anyVar());
      }
      case 12:
        return ZovLaAbstraction::make(la_, array(exprs(n, 1)), array(exprs(n, 1)), distinctArray(2, -2, 3),
                                      between(-1, 2));
      case 13:
        return ZovLaBoolAbstraction::make(la_, array(exprs(n, 1)), array(exprs(n, 1)), distinctArray(2, -2, 3));
      case 14:
        // The two arrays may share variables or repeat one, so some of these models force a
        // variable to be its own inverse or have no solution.
        return ZovLaInverse::make(la_, array(someVars(n)), array(someVars(n)));
      default:
        return boolExpr(3);
    }
  }

  const std::vector<ZovLaIntVar*>& vars() const { return vars_; }
  const std::vector<std::vector<std::int64_t>>& domains() const { return domains_; }

private:
  // Not deleted here; the model must stay alive as long as the maker is in use.
  ZovLaModel* la_;
  std::mt19937_64 rng_;
  std::vector<ZovLaIntVar*> vars_;
  // Entry i lists the values of vars_[i] in ascending order.
  std::vector<std::vector<std::int64_t>> domains_;
};

// A La object as a term: its op code's name, its data and its arguments.
void writeTerm(std::ostream& os, const ZovLaObject* o) {
  // Variables, constants and plain arrays end the recursion; everything else is written as a name
  // with its arguments. The text goes into the trace of a failing seed.
  switch (o->getOpCode()) {
    case ZovLaOp_IntVar:
      os << "x" << o->getIndex();
      return;
    case ZovLaOp_Constant:
      os << static_cast<const ZovLaConstant*>(o)->getValue();
      return;
    case ZovLaOp_FloatArray:
      os << "[";
      for (double v : Interpreter::reals(o)) os << v << " ";
      os << "]";
      return;
    case ZovLaOp_IntArray:
      os << "[";
      for (std::int64_t v : Interpreter::values(o)) os << v << " ";
      os << "]";
      return;
    default:
      break;
  }
  os << ZovLaFunctionCodeNames[o->getOpCode()];
  // A plain value of 0 is not printed, so a count of the value 0 appears without angle brackets.
  if (o->getPlainInt(0)) os << "<" << o->getPlainInt(0) << ">";
  if (o->getOpCode() == ZovLaOp_Range || o->getOpCode() == ZovLaOp_NotRange) {
    const auto* r = static_cast<const ZovLaRangeBase*>(o);
    os << "<" << r->getLower() << "," << r->getUpper() << ">";
  }
  os << "(";
  for (std::int64_t i = 0; i < o->getArgumentCount(); ++i) {
    if (i) os << ", ";
    writeTerm(os, o->getArgument(i));
  }
  os << ")";
}

// Tries the whole product of the domains, at most 5 * 5 * 5 * 5 = 625 points. tableSize must
// exceed each variable's index, because the table is written at those indexes.
Solutions bruteForce(const ModelMaker& maker, const std::vector<ZovLaObject*>& constraints, std::int64_t tableSize) {
  const std::vector<ZovLaIntVar*>& vars = maker.vars();
  const auto& domains = maker.domains();
  std::vector<std::int64_t> byIndex(static_cast<std::size_t>(tableSize), 0);
  // For each variable, the position of its current value in its domain. All start at 0, so the
  // first point takes the smallest values.
  std::vector<std::size_t> at(vars.size(), 0);
  Interpreter interpreter(byIndex);
  Solutions out;
  for (;;) {
    std::vector<std::int64_t> point;
    for (std::size_t i = 0; i < vars.size(); ++i) {
      // The point follows the order of maker.vars(), the same list that is handed to h.solutions,
      // so the two sets can be compared.
      point.push_back(domains[i][at[i]]);
      byIndex[static_cast<std::size_t>(vars[i]->getIndex())] = point.back();
    }
    bool holds = true;
    // Once a constraint fails, the remaining ones are not evaluated for this point.
    for (ZovLaObject* c : constraints) holds = holds && interpreter.num(c) != 0;
    if (holds) out.insert(point);
    // Counts like an odometer: a position that reaches its domain's size returns to 0 and carries
    // into the next. Domains of sizes 2 and 3 give the positions (0,0), (1,0), (0,1), (1,1),
    // (0,2), (1,2); then the carry passes the last variable and the loop ends.
    std::size_t k = 0;
    while (k < vars.size() && ++at[k] == domains[k].size()) at[k++] = 0;
    if (k == vars.size()) break;
  }
  return out;
}

std::string describe(const Solutions& s) {
  std::ostringstream os;
  // The sets are compared as text, so a mismatch prints the solutions of both sides. The ordering
  // of std::set makes equal sets give equal texts.
  os << s.size() << " solutions:";
  for (const auto& p : s) {
    os << " (";
    for (std::size_t i = 0; i < p.size(); ++i) os << (i ? "," : "") << p[i];
    os << ")";
  }
  return os.str();
}

// One random model per seed: its constraints from `make`, the interpretation against the engine.
template <class Make>
void checkRandomModels(std::uint64_t defaultSeeds, Make make) {
  // KIV_SWEEP_SEEDS=first:count sets another range of seeds (a longer run, or one model alone).
  const auto [firstSeed, seeds] = sweepSeeds(1, static_cast<std::uint32_t>(defaultSeeds));
  for (std::uint64_t seed = firstSeed; seed < firstSeed + seeds; ++seed) {
    // A new harness and maker for each seed, so no model depends on the seeds before it and one
    // seed can be run alone.
    ConvertHarness h;
    ModelMaker maker(h.la(), seed);
    maker.makeVariables();
    std::vector<ZovLaObject*> constraints;
    int n = 1 + maker.pick(2);
    for (int i = 0; i < n; ++i) {
      ZovLaObject* c = make(maker);
      // An assertion here returns from the whole function, so an untyped call ends the sweep and
      // not just its seed.
      ASSERT_NE(c->getTypeCode(), 0) << "seed " << seed << ": an untyped call of op code " << c->getOpCode();
      h.la()->addObject(c);
      constraints.push_back(c);
    }
    std::ostringstream text;
    for (ZovLaObject* c : constraints) {
      writeTerm(text, c);
      text << "\n";
    }
    for (std::size_t i = 0; i < maker.vars().size(); ++i) {
      text << "x" << maker.vars()[i]->getIndex() << " in {";
      for (std::int64_t v : maker.domains()[i]) text << " " << v;
      text << " }\n";
    }
    SCOPED_TRACE(testing::Message() << "seed " << seed << "\n" << text.str());
    // Computed after the last object was added, so the next index is above the index of every
    // variable, and before the conversion.
    Solutions expected = bruteForce(maker, constraints, h.la()->getNextIndex());
    bool converted = h.convert();
    Solutions found = h.solutions(maker.vars());
    // A failed conversion is a valid outcome only for a model without solutions: found must be
    // empty, and the comparison below then requires the interpreter to have found none either.
    if (!converted) {
      EXPECT_TRUE(found.empty());
    }
    EXPECT_EQ(describe(found), describe(expected));
  }
}

TEST(ConversionProperty, RandomModelsHaveTheSolutionsOfTheirInterpretation) {
  // The default run covers seeds 1 to 1500, each with one or two constraints drawn from the full
  // mix.
  checkRandomModels(1500, [](ModelMaker& maker) { return maker.constraint(); });
}

TEST(ConversionProperty, RandomFloatModelsHaveTheSolutionsOfTheirInterpretation) {
  // The variables are still integers, so the enumeration stays finite; only the expressions over
  // them are floats, nested up to depth 2.
  checkRandomModels(800, [](ModelMaker& maker) { return maker.floatConstraint(2); });
}

}  // namespace
