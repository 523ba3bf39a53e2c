#include "zovp/la/la_value_spans.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_map>

#include "zovp/la/la_classes.h"
#include "zovp/la/la_codes.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_object.h"
#include "zovp/la/la_terms.h"

bool ZovLaIsIntegerTyped(const ZovLaObject* o) {
  const int t = o->getTypeCode();
  return t == ZovLaType_Int || t == ZovLaType_IntVar || t == ZovLaType_IntExpr || t == ZovLaType_BoolExpr;
}

bool ZovLaIsComputedOperator(int op) {
  switch (op) {
    case ZovLaOp_Plus:
    case ZovLaOp_Minus:
    case ZovLaOp_UnaryMinus:
    case ZovLaOp_Times:
    case ZovLaOp_IntDiv:
    case ZovLaOp_Mod:
    case ZovLaOp_Abs:
    case ZovLaOp_Square:
    case ZovLaOp_BinaryMin:
    case ZovLaOp_BinaryMax:
    case ZovLaOp_Min:
    case ZovLaOp_Max:
    case ZovLaOp_Sum:
    case ZovLaOp_ScalProd:
      return true;
    default:
      return false;
  }
}

std::vector<const ZovLaObject*> ZovLaComputedOperands(const ZovLaObject* o) {
  std::vector<const ZovLaObject*> out;
  const int op = o->getOpCode();
  if (op == ZovLaOp_Sum || op == ZovLaOp_Min || op == ZovLaOp_Max || op == ZovLaOp_ScalProd) {
    const ZovLaObject* array = o->getArgument(op == ZovLaOp_ScalProd ? 1 : 0);
    for (std::int64_t i = 0; i < array->getArgumentCount(); ++i) out.push_back(array->getArgument(i));
  } else {
    for (std::int64_t i = 0; i < o->getArgumentCount(); ++i) out.push_back(o->getArgument(i));
  }
  return out;
}

ZovLaValueSpan ZovLaSpanProduct(const ZovLaValueSpan& a, const ZovLaValueSpan& b) {
  const long double c[] = {a.low * b.low, a.low * b.high, a.high * b.low, a.high * b.high};
  return {*std::min_element(std::begin(c), std::end(c)), *std::max_element(std::begin(c), std::end(c))};
}

std::optional<ZovLaValueSpan> ZovLaSpanOfImageProduct(const std::int64_t* values, std::int64_t count,
                                                      const ZovLaValueSpan& within, const ZovLaAffine& f,
                                                      const ZovLaAffine& g) {
  std::optional<ZovLaValueSpan> s;
  auto see = [&](long double x) {
    const long double p = (f.a * x + f.b) * (g.a * x + g.b);
    s = s ? ZovLaValueSpan{std::min(s->low, p), std::max(s->high, p)} : ZovLaValueSpan{p, p};
  };
  if (values && count <= 64) {
    for (std::int64_t i = 0; i < count; ++i) {
      const long double x = static_cast<long double>(values[i]);
      if (x >= within.low && x <= within.high) see(x);
    }
    return s;
  }
  // Every integer within: the product is a quadratic in x, whose extremes over them lie at the
  // ends and at the integers nearest its vertex (one more on each side for the vertex's rounding).
  const long double low = std::ceil(within.low), high = std::floor(within.high);
  if (!std::isfinite(low) || !std::isfinite(high) || low > high) return std::nullopt;
  see(low);
  see(high);
  const long double square = f.a * g.a;
  if (square != 0) {
    const long double vertex = std::floor(-(f.a * g.b + f.b * g.a) / (2 * square));
    if (vertex > low - 2 && vertex < high + 2)
      for (int d = -1; d <= 2; ++d)
        if (vertex + d > low && vertex + d < high) see(vertex + d);
  }
  return s;
}

namespace {

// The operators whose span follows from their operands': the computed ones, and the integer image
// of a float, which the conversion ties to its operand's value.
bool valueSpanFollowsOperands(int op) {
  return ZovLaIsComputedOperator(op) || op == ZovLaOp_FloatToInt || op == ZovLaOp_Ceil || op == ZovLaOp_Floor;
}

// The coefficients of a scalar product's first `count` operands, 0 past its values; none where
// its coefficients are not constants.
std::optional<std::vector<double>> scaledCoefficients(const ZovLaObject* o, std::size_t count) {
  const ZovLaObject* values = o->getArgument(0);
  if (values->getOpCode() != ZovLaOp_IntArray && values->getOpCode() != ZovLaOp_FloatArray) return std::nullopt;
  std::vector<double> coefficients(count, 0);
  const std::int64_t n = std::min(static_cast<std::int64_t>(count), ZovLaElementCount(values));
  for (std::int64_t i = 0; i < n; ++i) coefficients[static_cast<std::size_t>(i)] = ZovLaNumberAt(values, i);
  return coefficients;
}

}  // namespace

std::optional<std::vector<ZovLaValueSpan>> ZovLaScaledTermSpans(const ZovLaObject* o,
                                                                const std::vector<ZovLaValueSpan>& operands) {
  const std::optional<std::vector<double>> coefficients = scaledCoefficients(o, operands.size());
  if (!coefficients) return std::nullopt;
  std::vector<ZovLaValueSpan> terms;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const long double v = (*coefficients)[i];
    terms.push_back(ZovLaSpanProduct({v, v}, operands[i]));
  }
  return terms;
}

namespace {

// The span of an extreme of its operands: each end is the extreme (by pick) of theirs. An extreme
// over no operand has no span of its own.
template <class Pick>
ZovLaValueSpan valueSpanExtreme(const std::vector<ZovLaValueSpan>& k, Pick pick) {
  if (k.empty()) return {0, 0, false};
  ZovLaValueSpan s{k[0].low, k[0].high};
  for (const ZovLaValueSpan& x : k) s = {pick(s.low, x.low), pick(s.high, x.high)};
  return s;
}

using ValueSpanTerm = std::pair<const ZovLaObject*, long double>;

// coefficient × x as terms, an integer x that is a binary sum, a difference, a negation or a
// product by an integral constant opened into its operands (a few levels deep): (2 - x) + x holds
// x twice.
void valueSpanOpen(const ZovLaObject* x, long double coefficient, int depth, std::vector<ValueSpanTerm>& terms) {
  const int op = x->getOpCode();
  auto integral = [](long double c) { return ZovLaIsIntegral(static_cast<double>(c)); };
  if (depth < 4 && ZovLaIsIntegerTyped(x) && integral(coefficient)) {
    switch (op) {
      case ZovLaOp_Plus:
      case ZovLaOp_Minus:
        valueSpanOpen(x->getArgument(0), coefficient, depth + 1, terms);
        valueSpanOpen(x->getArgument(1), op == ZovLaOp_Plus ? coefficient : -coefficient, depth + 1, terms);
        return;
      case ZovLaOp_UnaryMinus:
        valueSpanOpen(x->getArgument(0), -coefficient, depth + 1, terms);
        return;
      case ZovLaOp_Times:
        for (int side = 0; side < 2; ++side) {
          const ZovLaObject* c = x->getArgument(side);
          if (c->getOpCode() != ZovLaOp_Constant) continue;
          const long double v = static_cast<const ZovLaConstant*>(c)->getValue();
          if (!integral(v)) break;
          valueSpanOpen(x->getArgument(1 - side), coefficient * v, depth + 1, terms);
          return;
        }
        break;
      default:
        break;
    }
  }
  terms.emplace_back(x, coefficient);
}

// The span of a linear combination of the operands, nested sums opened: the coefficients of an
// integer operand met more than once, where each is integral, are joined first. x - x is 0 over
// any span of x, where term by term it would span twice x's width; the engine's sums compute such
// a value exactly.
ZovLaValueSpan valueSpanLinear(const ZovLaObject* o, const std::vector<double>& coefficients,
                               const std::unordered_map<const ZovLaObject*, ZovLaValueSpan>& known) {
  const std::vector<const ZovLaObject*> operands = ZovLaComputedOperands(o);
  std::vector<ValueSpanTerm> terms;
  for (std::size_t i = 0; i < coefficients.size(); ++i) valueSpanOpen(operands[i], coefficients[i], 0, terms);
  std::unordered_map<const ZovLaObject*, std::size_t> first;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    auto& [x, c] = terms[i];
    if (!ZovLaIsIntegerTyped(x) || !ZovLaIsIntegral(static_cast<double>(c))) continue;
    const auto [at, fresh] = first.try_emplace(x, i);
    if (fresh) continue;
    terms[at->second].second += c;
    c = 0;
  }
  ZovLaValueSpan s{0, 0};
  for (const auto& [x, c] : terms) {
    if (c == 0) continue;
    const auto span = known.find(x);
    if (span == known.end() || !span->second.known) return {0, 0, false};
    const ZovLaValueSpan t = ZovLaSpanProduct({c, c}, span->second);
    s = {s.low + t.low, s.high + t.high};
  }
  return s;
}

// An integer operand as a·v + b over one variable v: the variable itself, or it scaled, shifted
// or negated by constants (a few levels deep); none for anything else.
struct ValueSpanAffine {
  const ZovLaObject* var = nullptr;
  long double a = 1, b = 0;
};

std::optional<ValueSpanAffine> valueSpanAffine(const ZovLaObject* o) {
  // o's value is f.a times the value of f.var plus f.b, f.var walking down.
  ValueSpanAffine f{o, 1, 0};
  auto isConstant = [](const ZovLaObject* x) { return x->getOpCode() == ZovLaOp_Constant; };
  for (int depth = 0; depth < 8; ++depth) {
    const ZovLaObject* x = f.var;
    const int op = x->getOpCode();
    if (op == ZovLaOp_IntVar) return f;
    if (op == ZovLaOp_UnaryMinus) {
      f = {x->getArgument(0), -f.a, f.b};
      continue;
    }
    if (op != ZovLaOp_Plus && op != ZovLaOp_Minus && op != ZovLaOp_Times) return std::nullopt;
    const int side = isConstant(x->getArgument(0)) ? 0 : isConstant(x->getArgument(1)) ? 1 : -1;
    if (side < 0) return std::nullopt;
    const long double c = static_cast<const ZovLaConstant*>(x->getArgument(side))->getValue();
    const ZovLaObject* rest = x->getArgument(1 - side);
    if (op == ZovLaOp_Times)
      f = {rest, f.a * c, f.b};
    else if (op == ZovLaOp_Minus && side == 0)  // c - rest
      f = {rest, -f.a, f.b + f.a * c};
    else
      f = {rest, f.a, f.b + f.a * (op == ZovLaOp_Minus ? -c : c)};
  }
  return std::nullopt;
}

// The span of a product of two images of one variable over the values it takes within its bounds:
// (x + 2^52)·x over x in {-2^52, 0} is 0, and (-2 x + 2^52)·x over 0..2 at most 2^53 - 8, where the
// product of the operands' spans reaches -2^104 and 2^53. None where the operands are no such
// images.
std::optional<ZovLaValueSpan> valueSpanOfImages(const ZovLaObject* o,
                                                const std::unordered_map<const ZovLaObject*, ZovLaValueSpan>& known) {
  const std::optional<ValueSpanAffine> f = valueSpanAffine(o->getArgument(0));
  const std::optional<ValueSpanAffine> g = valueSpanAffine(o->getArgument(1));
  if (!f || !g || f->var != g->var) return std::nullopt;
  const auto* v = static_cast<const ZovLaIntVar*>(f->var);
  const auto bounds = known.find(v);
  if (bounds == known.end()) return std::nullopt;
  return ZovLaSpanOfImageProduct(v->getValues(), v->getValueCount(), bounds->second, {f->a, f->b}, {g->a, g->b});
}

// The span of a computed operator from its operands' spans.
ZovLaValueSpan valueSpanCombine(const ZovLaObject* o, const std::vector<ZovLaValueSpan>& k,
                                const std::unordered_map<const ZovLaObject*, ZovLaValueSpan>& known) {
  switch (o->getOpCode()) {
    case ZovLaOp_Plus:
      return valueSpanLinear(o, {1, 1}, known);
    case ZovLaOp_Minus:
      return valueSpanLinear(o, {1, -1}, known);
    case ZovLaOp_UnaryMinus:
      return {-k[0].high, -k[0].low};
    case ZovLaOp_FloatToInt:
      return {std::ceil(k[0].low), std::floor(k[0].high)};
    case ZovLaOp_Ceil:
      return {std::ceil(k[0].low), std::ceil(k[0].high)};
    case ZovLaOp_Floor:
      return {std::floor(k[0].low), std::floor(k[0].high)};
    case ZovLaOp_Times:
      return valueSpanOfImages(o, known).value_or(ZovLaSpanProduct(k[0], k[1]));
    case ZovLaOp_Square:
      return {k[0].low <= 0 && k[0].high >= 0 ? 0 : std::min(k[0].low * k[0].low, k[0].high * k[0].high),
              std::max(k[0].low * k[0].low, k[0].high * k[0].high)};
    case ZovLaOp_Abs:
      return {k[0].low <= 0 && k[0].high >= 0 ? 0 : std::min(std::fabs(k[0].low), std::fabs(k[0].high)),
              std::max(std::fabs(k[0].low), std::fabs(k[0].high))};
    case ZovLaOp_IntDiv: {
      // |a / b| <= |a|; only a divisor of -1 turns -(2^53 - 1)..(2^53 - 1) into itself negated.
      const long double m = std::max(std::fabs(k[0].low), std::fabs(k[0].high));
      return {-m, m};
    }
    case ZovLaOp_Mod: {
      const long double m = std::min(std::max(std::fabs(k[0].low), std::fabs(k[0].high)),
                                     std::max(std::fabs(k[1].low), std::fabs(k[1].high)));
      return {-m, m};
    }
    case ZovLaOp_BinaryMin:
    case ZovLaOp_Min:
      return valueSpanExtreme(k, [](long double a, long double b) { return std::min(a, b); });
    case ZovLaOp_BinaryMax:
    case ZovLaOp_Max:
      return valueSpanExtreme(k, [](long double a, long double b) { return std::max(a, b); });
    case ZovLaOp_Sum:
      return valueSpanLinear(o, std::vector<double>(k.size(), 1), known);
    case ZovLaOp_ScalProd: {
      const std::optional<std::vector<double>> coefficients = scaledCoefficients(o, k.size());
      if (!coefficients) return {0, 0, false};
      return valueSpanLinear(o, *coefficients, known);
    }
    default:
      return {0, 0, false};
  }
}

}  // namespace

const ZovLaValueSpan& ZovLaValueSpans::of(const ZovLaObject* root) {
  std::vector<std::pair<const ZovLaObject*, bool>> stack{{root, false}};
  while (!stack.empty()) {
    auto [o, expanded] = stack.back();
    stack.pop_back();
    if (known_.count(o)) continue;
    const int op = o->getOpCode();
    if (op == ZovLaOp_IntVar) {
      const auto* v = static_cast<const ZovLaIntVar*>(o);
      known_[o] = {static_cast<long double>(v->getMin()), static_cast<long double>(v->getMax())};
    } else if (op == ZovLaOp_Constant) {
      const long double v = static_cast<const ZovLaConstant*>(o)->getValue();
      known_[o] = {v, v};
    } else if (op == ZovLaOp_Count) {
      // How many of its items take the value: none up to all of them.
      known_[o] = {0, static_cast<long double>(o->getArgument(0)->getArgumentCount())};
    } else if (!valueSpanFollowsOperands(op)) {
      known_[o] = {0, 0, false};
    } else if (!expanded) {
      stack.push_back({o, true});
      for (const ZovLaObject* x : ZovLaComputedOperands(o))
        if (!known_.count(x)) stack.push_back({x, false});
    } else {
      std::vector<ZovLaValueSpan> k;
      bool known = true;
      for (const ZovLaObject* x : ZovLaComputedOperands(o)) {
        k.push_back(known_[x]);
        known = known && k.back().known;
      }
      known_[o] = known ? valueSpanCombine(o, k, known_) : ZovLaValueSpan{0, 0, false};
    }
  }
  return known_[root];
}

std::optional<bool> ZovLaComparisonDecidedBySpans(const ZovLaObject* comparison) {
  const int op = comparison->getOpCode();
  if (op != ZovLaOp_Equal && op != ZovLaOp_Diff && op != ZovLaOp_Less && op != ZovLaOp_LessOrEqual &&
      op != ZovLaOp_Greater && op != ZovLaOp_GreaterOrEqual)
    return std::nullopt;
  const ZovLaObject* left = comparison->getArgument(0);
  const ZovLaObject* right = comparison->getArgument(1);
  if (!left || !right || !ZovLaIsIntegerTyped(left) || !ZovLaIsIntegerTyped(right)) return std::nullopt;
  ZovLaValueSpans spans;
  const ZovLaValueSpan a = spans.of(left);
  const ZovLaValueSpan b = spans.of(right);
  if (!a.known || !b.known) return std::nullopt;
  // Spans apart decide == and != alike; two equal fixed values decide them the other way.
  const bool apart = a.high < b.low || b.high < a.low;
  const bool same = a.low == a.high && b.low == b.high && a.low == b.low;
  switch (op) {
    case ZovLaOp_Equal:
      if (same) return true;
      if (apart) return false;
      return std::nullopt;
    case ZovLaOp_Diff:
      if (apart) return true;
      if (same) return false;
      return std::nullopt;
    case ZovLaOp_Less:
      if (a.high < b.low) return true;
      if (a.low >= b.high) return false;
      return std::nullopt;
    case ZovLaOp_LessOrEqual:
      if (a.high <= b.low) return true;
      if (a.low > b.high) return false;
      return std::nullopt;
    case ZovLaOp_Greater:
      if (a.low > b.high) return true;
      if (a.high <= b.low) return false;
      return std::nullopt;
    default:  // ZovLaOp_GreaterOrEqual
      if (a.low >= b.high) return true;
      if (a.high < b.low) return false;
      return std::nullopt;
  }
}
