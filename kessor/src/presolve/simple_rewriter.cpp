// The simple rewriter: local rules applied from the top-level objects down, each replacement
// visited in its turn.
#include <array>
#include <cmath>

#include "pass_support.h"
#include "zovp/presolve/passes.h"

using namespace zov_presolve;

namespace {

// The value of a fixed variable, a constant, True or False.
bool simpleRewriterFixedValue(const ZovLaObject* o, double& value) {
  // `value` is written only when the result is true; an integer variable counts as fixed once its
  // bounds meet, so one with bounds 4..4 gives 4.
  switch (o->getOpCode()) {
    case ZovLaOp_IntVar: {
      const auto* x = static_cast<const ZovLaIntVar*>(o);
      if (x->getMin() != x->getMax()) return false;
      value = static_cast<double>(x->getMin());
      return true;
    }
    case ZovLaOp_Constant:
      value = static_cast<const ZovLaConstant*>(o)->getValue();
      return true;
    case ZovLaOp_True:
      value = 1;
      return true;
    case ZovLaOp_False:
      value = 0;
      return true;
    default:
      return false;
  }
}

// The range test relies on the opcodes from GreaterOrEqual to Less being consecutive and holding
// only the ordering comparisons; Equal and Diff are tested apart.
bool isComparison(const ZovLaObject* o) {
  int op = o->getOpCode();
  return op == ZovLaOp_Equal || op == ZovLaOp_Diff || (op >= ZovLaOp_GreaterOrEqual && op <= ZovLaOp_Less);
}

}  // namespace

ZovLaSimpleRewriter::ZovLaSimpleRewriter(ZovLaModelPresolver* presolver)
    : ZovLaModelTransformer(presolver, "ZovLaSimpleRewriter"), replacements_(&getAllocator()), list_(&getAllocator()) {}

// A null or unchanged newObject is a no-op, so rules can pass on the result of a make call
// unchecked. The replacement is noted under the old object's index, where transform looks for it
// once the rule returns.
void ZovLaSimpleRewriter::replaceBy(ZovLaObject* oldObject, ZovLaObject* newObject) {
  if (!newObject || oldObject == newObject) return;
  model_->replace(oldObject, newObject);
  replacements_.growTo(oldObject->getIndex() + 1, nullptr);
  replacements_[oldObject->getIndex()] = newObject;
}

// Same contract as replaceBy, but the model's replaceWhereAccepted does the exchange. The rules
// use it where a numeric 0-1 expression takes the place of a comparison. The replacement is
// recorded whatever that call did.
void ZovLaSimpleRewriter::replaceWhereAccepted(ZovLaObject* oldObject, ZovLaObject* newObject) {
  if (!newObject || oldObject == newObject) return;
  model_->replaceWhereAccepted(oldObject, newObject, nullptr);
  replacements_.growTo(oldObject->getIndex() + 1, nullptr);
  replacements_[oldObject->getIndex()] = newObject;
}

// The rules share one signature so that table() can hold them by opcode. A rule reports nothing
// back: its effect is what it replaces through the rewriter.
struct ZovLaSimpleRewriter::Rules {
  using Rule = void (*)(ZovLaSimpleRewriter&, ZovLaObject*);

  static ZovLaObject* one(ZovLaSimpleRewriter& r) { return ZovLaConstant::make(r.model_, 1); }
  // Written as the numeric 1 - b, which is a negation only while b stays within 0 and 1.
  static ZovLaObject* complement(ZovLaSimpleRewriter& r, ZovLaObject* b) {
    return ZovLaMinus::make(r.model_, one(r), b);
  }

  // k is a == b (Equal) or a != b: a 0-1 side against 0 or 1.
  template <bool Equal>
  static void relation(ZovLaSimpleRewriter& r, ZovLaObject* k) {
    ZovLaObject* a = k->getArgument(0);
    ZovLaObject* b = k->getArgument(1);
    double c = 0;
    ZovLaObject* rest = b;
    // c takes the fixed side, whichever it is, and rest the other one; with no fixed side there is
    // nothing to simplify.
    if (!simpleRewriterFixedValue(a, c)) {
      if (!simpleRewriterFixedValue(b, c)) return;
      rest = a;
    }
    // Against any other value, as in x == 3, the truth of the relation is not simply rest or its
    // negation, so k stays.
    if (c != 0 && c != 1) return;
    // The expression itself where it must be 1, its negation where it must be 0.
    bool itself = Equal ? c == 1 : c == 0;
    ZovLaModel* m = r.model_;
    double d = 0;
    // Both sides are fixed: 1 != 0 becomes True, 1 == 0 becomes False.
    if (simpleRewriterFixedValue(rest, d)) {
      bool holds = Equal ? d == c : d != c;
      return r.replaceBy(
          k, holds ? static_cast<ZovLaObject*>(ZovLaTrue::make(m)) : static_cast<ZovLaObject*>(ZovLaFalse::make(m)));
    }
    // For a 0-1 expression b, b != 0 becomes b itself and b == 0 becomes 1 - b. A Boolean
    // expression gets a logical Not below instead, and any other kind of operand leaves k alone.
    if (isZeroOne(rest)) return r.replaceWhereAccepted(k, itself ? rest : complement(r, rest));
    if (rest->getTypeCode() == ZovLaType_BoolExpr)
      r.replaceBy(k, itself ? rest : static_cast<ZovLaObject*>(ZovLaNot::make(m, rest)));
  }

  static void negation(ZovLaSimpleRewriter& r, ZovLaObject* k) {
    r.replaceBy(k, negationOf(*r.model_, k->getArgument(0), true));
  }

  // What a comparison with k on one side and a fixed value on the other asks of k.
  enum class Need { None, AtLeast, AtMost, Exactly };
  // v is set only when the result is not None. Rounding v to a whole number is sound because the
  // caller has checked that k is the absolute value of an integer expression.
  static Need needOf(const ZovLaObject* u, const ZovLaObject* k, double& v) {
    if (!isComparison(u) || u->getArgumentCount() != 2) return Need::None;
    bool left = u->getArgument(0) == k;
    const ZovLaObject* other = u->getArgument(left ? 1 : 0);
    if (!left && u->getArgument(1) != k) return Need::None;
    double c = 0;
    if (!simpleRewriterFixedValue(other, c)) return Need::None;
    bool integral = ZovLaIsIntegral(c);
    int op = u->getOpCode();
    // With k on the right the operator is turned round, so 3 <= k is read as k >= 3 and the cases
    // below can assume k on the left.
    if (!left) op = mirror(op);
    switch (op) {
      case ZovLaOp_Equal:
        // Left unrounded on purpose: distanceConstraint turns a fractional value into False, as no
        // integer distance can equal 2.5.
        v = c;
        return Need::Exactly;
      case ZovLaOp_GreaterOrEqual:
        v = std::ceil(c);
        return Need::AtLeast;
      case ZovLaOp_LessOrEqual:
        v = std::floor(c);
        return Need::AtMost;
      case ZovLaOp_Greater:
        // Strict bounds become inclusive ones: k > 3 gives at least 4, while k > 2.5 gives at
        // least 3, where adding 1 would ask too much.
        v = integral ? c + 1 : std::ceil(c);
        return Need::AtLeast;
      case ZovLaOp_Less:
        v = integral ? c - 1 : std::floor(c);
        return Need::AtMost;
      default:
        return Need::None;
    }
  }
  static ZovLaObject* distanceConstraint(ZovLaSimpleRewriter& r, Need need, double v, ZovLaObject* x, ZovLaObject* y) {
    ZovLaModel* m = r.model_;
    auto n = static_cast<std::int64_t>(v);
    switch (need) {
      case Need::AtLeast:
        // A distance is never negative, so a lower bound of 0 or less always holds, and a lower
        // bound of 1 says just that x and y differ.
        if (v <= 0) return ZovLaTrue::make(m);
        if (v == 1) return ZovLaDiff::make(m, x, y);
        return ZovLaMinDistance::make(m, x, y, clampBound(v));
      case Need::AtMost:
        if (v < 0) return ZovLaFalse::make(m);
        if (v == 0) return ZovLaEqual::make(m, x, y);
        return ZovLaMaxDistance::make(m, x, y, clampBound(v));
      case Need::Exactly:
        if (!ZovLaIsIntegral(v) || v < 0) return ZovLaFalse::make(m);
        if (v == 0) return ZovLaEqual::make(m, x, y);
        {
          // An exact distance is the conjunction of both bounds: |x - y| == 3 becomes at most 3
          // and at least 3.
          ZovLaObject* most = ZovLaMaxDistance::make(m, x, y, n);
          return ZovLaAnd::make(m, most, ZovLaMinDistance::make(m, x, y, n));
        }
      case Need::None:
        break;
    }
    return nullptr;
  }
  // Works from the users of |x - y| rather than from the expression: each comparison with a fixed
  // value becomes a constraint on x and y directly, so |x - y| <= 3 turns into a maximum distance
  // of 3.
  static void absolute(ZovLaSimpleRewriter& r, ZovLaObject* k) {
    ZovLaObject* d = k->getArgument(0);
    if (!isOp(d, ZovLaOp_Minus) || d->getTypeCode() != ZovLaType_IntExpr) return;
    ZovLaObject* x = d->getArgument(0);
    ZovLaObject* y = d->getArgument(1);
    // The users are read from a copy: each replacement edits the users lists.
    ZovLaPtrArray& users = r.list_;
    users.clear();
    for (std::int64_t i = 0; i < k->getUserCount(); ++i) users.push(k->getUser(i));
    std::int64_t kept = 0;
    for (std::int64_t i = 0; i < users.size; ++i) {
      ZovLaObject* u = users[i];
      double v = 0;
      Need need = needOf(u, k, v);
      if (need == Need::None) {
        ++kept;
        continue;
      }
      r.replaceBy(u, distanceConstraint(r, need, v, x, y));
    }
    // Users that were not rewritten still need the value, so k becomes a distance expression for
    // them; when none is left, no such expression is made.
    if (kept > 0) r.replaceBy(k, ZovLaDistance::make(r.model_, x, y));
  }

  // Minimum and maximum: the two-operand form and the form over an array of Max (or Min).
  template <int Binary, int OverArray>
  static bool isNested(const ZovLaObject* o) {
    // An extremum over an empty array does not count as nested: expanding it would add no operands
    // and make it vanish from the outer one.
    return isOp(o, Binary) || (isOp(o, OverArray) && o->getArgument(0)->getArgumentCount() > 0);
  }
  // Opens one level only. max(max(max(a, b), c), d) first gives the list max(a, b), c, d; the new
  // Max is then visited itself and flattened to a, b, c, d.
  template <int Binary, int OverArray>
  static void expandInto(ZovLaPtrArray& list, ZovLaObject* o) {
    if (isOp(o, Binary)) {
      list.push(o->getArgument(0));
      list.push(o->getArgument(1));
    } else if (isNested<Binary, OverArray>(o)) {
      ZovLaObject* a = o->getArgument(0);
      for (std::int64_t i = 0; i < a->getArgumentCount(); ++i) list.push(a->getArgument(i));
    } else {
      list.push(o);
    }
  }
  template <int Binary, int OverArray, class Extremum>
  static void flatten(ZovLaSimpleRewriter& r, ZovLaObject* k, ZovLaObject* const* operands, std::int64_t n) {
    bool nested = false;
    for (std::int64_t i = 0; i < n && !nested; ++i) nested = isNested<Binary, OverArray>(operands[i]);
    // This exit ends the chain of replacements: a list that is already flat yields no new object
    // to visit.
    if (!nested) return;
    ZovLaPtrArray& list = r.list_;
    list.clear();
    for (std::int64_t i = 0; i < n; ++i) expandInto<Binary, OverArray>(list, operands[i]);
    ZovLaObject* array = r.model_->makeArray(list.size, list.begin());
    if (array) r.replaceBy(k, Extremum::make(r.model_, array));
  }
  template <int Binary, int OverArray, class Extremum>
  static void binaryExtremum(ZovLaSimpleRewriter& r, ZovLaObject* k) {
    flatten<Binary, OverArray, Extremum>(r, k, k->getArguments(), 2);
  }
  template <int Binary, int OverArray, class Extremum>
  static void arrayExtremum(ZovLaSimpleRewriter& r, ZovLaObject* k) {
    ZovLaObject* a = k->getArgument(0);
    flatten<Binary, OverArray, Extremum>(r, k, a->getArguments(), a->getArgumentCount());
  }

  // A sum of Booleans compared with 0 or 1 inside an expression: at least one of them, or none.
  static void sum(ZovLaSimpleRewriter& r, ZovLaObject* k) {
    // Without users the sum is not part of any comparison, so there is nothing to rewrite.
    if (k->getUserCount() == 0) return;
    ZovLaObject* a = k->getArgument(0);
    for (std::int64_t i = 0; i < a->getArgumentCount(); ++i) {
      ZovLaObject* e = a->getArgument(i);
      // Each term must lie within 0 and 1, because only then is the sum at least 1 exactly when
      // the maximum is 1. One other term rules out the rewrite.
      bool zeroOne = e->getTypeCode() == ZovLaType_BoolExpr ||
                     (isOp(e, ZovLaOp_IntVar) && static_cast<const ZovLaIntVar*>(e)->getMin() >= 0 &&
                      static_cast<const ZovLaIntVar*>(e)->getMax() <= 1);
      if (!zeroOne) return;
    }
    ZovLaPtrArray& users = r.list_;
    users.clear();
    for (std::int64_t i = 0; i < k->getUserCount(); ++i) users.push(k->getUser(i));
    for (std::int64_t i = 0; i < users.size; ++i) {
      ZovLaObject* u = users[i];
      double c = 0;
      // Comparisons that nobody uses, top-level ones among them, are left as they are, and so are
      // those with the sum on the right.
      if (u->getUserCount() == 0 || !isComparison(u) || u->getArgument(0) != k ||
          !simpleRewriterFixedValue(u->getArgument(1), c))
        continue;
      int op = u->getOpCode();
      // sum > 0, sum != 0 and sum >= 1 become the maximum; sum == 0, sum <= 0 and sum < 1 become 1
      // minus it. Others, such as sum == 1 or sum <= 1, match neither test and stay.
      bool some = (c == 0 && (op == ZovLaOp_Diff || op == ZovLaOp_Greater)) || (c == 1 && op == ZovLaOp_GreaterOrEqual);
      bool none = (c == 0 && (op == ZovLaOp_Equal || op == ZovLaOp_LessOrEqual)) || (c == 1 && op == ZovLaOp_Less);
      if (some) r.replaceWhereAccepted(u, ZovLaMax::make(r.model_, a));
      if (none) r.replaceWhereAccepted(u, complement(r, ZovLaMax::make(r.model_, a)));
    }
  }

  static constexpr std::array<Rule, ZovLaOpCodeCount> table() {
    // Value initialization leaves null for every opcode without a rule, which rewrite takes as
    // nothing to do.
    std::array<Rule, ZovLaOpCodeCount> t{};
    t[ZovLaOp_Equal] = relation<true>;
    t[ZovLaOp_Diff] = relation<false>;
    t[ZovLaOp_Not] = negation;
    t[ZovLaOp_Abs] = absolute;
    t[ZovLaOp_BinaryMax] = binaryExtremum<ZovLaOp_BinaryMax, ZovLaOp_Max, ZovLaMax>;
    t[ZovLaOp_BinaryMin] = binaryExtremum<ZovLaOp_BinaryMin, ZovLaOp_Min, ZovLaMin>;
    t[ZovLaOp_Max] = arrayExtremum<ZovLaOp_BinaryMax, ZovLaOp_Max, ZovLaMax>;
    t[ZovLaOp_Min] = arrayExtremum<ZovLaOp_BinaryMin, ZovLaOp_Min, ZovLaMin>;
    t[ZovLaOp_Sum] = sum;
    return t;
  }
};

void ZovLaSimpleRewriter::rewrite(ZovLaObject* object) {
  static constexpr std::array<Rules::Rule, ZovLaOpCodeCount> Table = Rules::table();
  if (Rules::Rule rule = Table[object->getOpCode()]) rule(*this, object);
}

void ZovLaSimpleRewriter::transform(ZovLaModel& model) {
  model_ = &model;
  ZovAllocator* own = &getAllocator();
  ZovLaPtrArray stack(own);
  ZovLaArray<std::uint8_t> visited(own);
  // Runs on every way out, exceptions included, so no model pointer or replacement index from this
  // model survives into a later run.
  struct Reset {
    ZovLaSimpleRewriter& r;
    ~Reset() {
      r.model_ = nullptr;
      r.replacements_.release();
      r.list_.release();
    }
  } reset{*this};
  // All top-level objects are collected before the first rule runs, so the iterator never walks a
  // model that is being edited.
  for (ZovLaModel::AddedObjectIterator it(model); it.ok(); ++it) stack.push(*it);
  while (!stack.empty()) {
    ZovLaObject* o = stack.pop();
    std::int64_t i = o->getIndex();
    visited.growTo(i + 1, 0);
    // An object shared by two parents can be pushed twice before it is first popped, so the mark
    // is checked here as well as when pushing.
    if (visited[i]) continue;
    visited[i] = 1;
    rewrite(o);
    // The arguments are those of o itself, even if o was just replaced, so its subexpressions are
    // still visited.
    for (std::int64_t k = 0; k < o->getArgumentCount(); ++k) {
      ZovLaObject* a = o->getArgument(k);
      if (a->getIndex() >= visited.size || !visited[a->getIndex()]) stack.push(a);
    }
    // Pushed last, so the replacement is popped before the arguments. The size test is needed
    // because replacements_ grows only as far as the highest index replaced.
    if (i < replacements_.size && replacements_[i]) stack.push(replacements_[i]);
  }
}
