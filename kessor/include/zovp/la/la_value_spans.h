// The values an integer La expression may take, from its variables' bounds: interval arithmetic in
// long double, exact beyond the engine's integers far enough to tell a value outside them.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class ZovLaObject;

// Unknown for an expression of another kind below it (interval ends, elements...), whose
// bounds the engine keeps with the ends of the range as infinities.
struct ZovLaValueSpan {
  long double low = 0, high = 0;
  bool known = true;
};

// Whether o has an integer value (a Boolean expression counts as 0 or 1).
bool ZovLaIsIntegerTyped(const ZovLaObject* o);

// The integer operators whose value the engine computes from their operands' values, and which
// therefore have no value where it lies beyond its integers.
bool ZovLaIsComputedOperator(int op);

// The operands of a computed operator: its arguments, or the items of its array argument.
std::vector<const ZovLaObject*> ZovLaComputedOperands(const ZovLaObject* o);

// The span of the product of two values of these spans.
ZovLaValueSpan ZovLaSpanProduct(const ZovLaValueSpan& a, const ZovLaValueSpan& b);

// a·x + b.
struct ZovLaAffine {
  long double a = 1, b = 0;
};

// The span of f(x)·g(x) over the values x of a short list (at most 64) that lie within `within`,
// or, without a list or for a longer one, over every integer within, exact in long double:
// (x + 2^52)·x over x in {-2^52, 0} is 0, where the product of the factors' spans reaches -2^104.
// None where no value lies within, or where `within` is not finite.
std::optional<ZovLaValueSpan> ZovLaSpanOfImageProduct(const std::int64_t* values, std::int64_t count,
                                                      const ZovLaValueSpan& within, const ZovLaAffine& f,
                                                      const ZovLaAffine& g);

// The span of each term of a scalar product (a coefficient times an operand), from its operands'
// spans; none where its coefficients are not constants.
std::optional<std::vector<ZovLaValueSpan>> ZovLaScaledTermSpans(const ZovLaObject* o,
                                                                const std::vector<ZovLaValueSpan>& operands);

// The truth value of a comparison of two integer expressions (==, !=, <, <=, >, >=) where their
// spans, from their variables' bounds, decide it; none otherwise.
std::optional<bool> ZovLaComparisonDecidedBySpans(const ZovLaObject* comparison);

// The spans of a model's integer expressions, each computed once, without recursion. A variable's
// span is its domain, or the one given for it.
class ZovLaValueSpans {
public:
  ZovLaValueSpans() = default;
  explicit ZovLaValueSpans(std::unordered_map<const ZovLaObject*, ZovLaValueSpan> bounds) : known_(std::move(bounds)) {}
  const ZovLaValueSpan& of(const ZovLaObject* root);

private:
  std::unordered_map<const ZovLaObject*, ZovLaValueSpan> known_;
};
