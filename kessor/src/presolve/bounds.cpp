// Bound reduction from top-level constraints and concentration of variable equalities.
#include <cfenv>
#include <cmath>

#include "pass_support.h"
#include "zovp/presolve/passes.h"

using namespace zov_presolve;

namespace {

// Tightens variable domains from the constraints of the model and merges variables that are set
// equal. The bound reducer dispatches on the operator of each added constraint: a comparison with
// a constant goes through applyBound, which hands it to the integer or the float helper, while
// elements, memberships, tables and distributes narrow the domains of their operands. A constraint
// is removed when the domain now says all it said; otherwise it stays beside the narrowed domain.
// The concentrator works on equalities between two integer variables and lets one of them stand
// for both.
bool boundIntVar(ZovLaIntVar& x, int op, double c) {
  switch (op) {
    case ZovLaOp_Equal:
      domainOf(&x).setMin(ceilBound(c));
      domainOf(&x).setMax(floorBound(c));
      return true;
    case ZovLaOp_GreaterOrEqual:
      domainOf(&x).setMin(ceilBound(c));
      return true;
    case ZovLaOp_LessOrEqual:
      domainOf(&x).setMax(floorBound(c));
      return true;
    case ZovLaOp_Greater:
      domainOf(&x).setMin(aboveBound(c));
      return true;
    case ZovLaOp_Less:
      domainOf(&x).setMax(belowBound(c));
      return true;
    default:
      return false;
  }
}

// Float bounds are narrowed in place; an emptied float domain is left to the engine.
bool boundFloatVar(ZovLaFloatVar& x, int op, double c) {
  double lo = x.getMin();
  double hi = x.getMax();
  switch (op) {
    case ZovLaOp_Equal:
      // On the range [0, 10], c = 4 gives [4, 4]. With c = 12 only lo moves, and the crossed pair
      // 12, 10 is passed on as it is.
      if (c > lo) lo = c;
      if (c < hi) hi = c;
      break;
    case ZovLaOp_LessOrEqual:
    case ZovLaOp_Less:
      if (c < hi) hi = c;
      break;
    case ZovLaOp_GreaterOrEqual:
    case ZovLaOp_Greater:
      if (c > lo) lo = c;
      break;
    default:
      return false;
  }
  x.setRange(lo, hi);
  return true;
}

// The integer variables of the array (its arguments) that are integer variables, by position.
void boundColumnsOfTable(ZovLaObject* table) {
  ZovLaObject* vars = table->getArgument(0);
  ZovLaObject* tuples = table->getArgument(1);
  if (tuples->getArgumentCount() < 1) return;
  for (std::int64_t i = 0; i < vars->getArgumentCount(); ++i) {
    ZovLaIntVar* x = asIntVar(vars->getArgument(i));
    if (!x) continue;
    std::int64_t lo = IntMax, hi = -IntMax;
    bool any = false;
    for (std::int64_t t = 0; t < tuples->getArgumentCount(); ++t) {
      const auto* tuple = static_cast<const ZovLaIntArray*>(tuples->getArgument(t));
      if (i >= tuple->getCount()) continue;
      std::int64_t v = tuple->getValue(i);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      any = true;
    }
    // A column that no tuple reaches still holds the starting values IntMax and -IntMax, which
    // must not get into the domain.
    if (!any) continue;
    // Only the hull of the column is taken: tuples (1, 5) and (3, 2) give [1, 3] and [2, 5], which
    // also admit (1, 2). The table itself therefore has to stay in the model.
    domainOf(x).setMin(lo);
    domainOf(x).setMax(hi);
  }
}

// Positions count from zero, so 5 values give the index 0..4. A count of zero gives 0..-1, which
// no index meets. An index that is no integer variable is left alone.
void setIndexRange(ZovLaObject* index, std::int64_t count) {
  if (ZovLaIntVar* i = asIntVar(index)) {
    domainOf(i).setMin(0);
    domainOf(i).setMax(count - 1);
  }
}

// The integer array among the two operands of an element, and the index.
bool splitElement(ZovLaObject* element, ZovLaObject*& index, ZovLaObject*& values) {
  ZovLaObject* a = element->getArgument(0);
  ZovLaObject* b = element->getArgument(1);
  if (isOp(b, ZovLaOp_IntArray)) {
    index = a;
    values = b;
    return true;
  }
  if (isOp(a, ZovLaOp_IntArray)) {
    index = b;
    values = a;
    return true;
  }
  // Both outputs are still unassigned here, so the caller must test the result before it reads
  // them.
  return false;
}
}  // namespace

// The result tells the caller whether the comparison is now held by the domain and may be dropped.
// Two constants, two variables or an operator without a bound rule give false, and the constraint
// stays.
bool ZovLaBoundReductionTransformer::applyBound(ZovLaObject* a, int op, ZovLaObject* b) {
  ZovLaObject* variable;
  double c;
  if (const ZovLaConstant* k = asConstant(b)) {
    variable = a;
    c = k->getValue();
  } else if (const ZovLaConstant* k2 = asConstant(a)) {
    variable = b;
    c = k2->getValue();
    // The constant moves to the right-hand side, so 5 <= x has to be read as x >= 5.
    op = mirror(op);
  } else {
    return false;
  }
  if (ZovLaIntVar* x = asIntVar(variable)) return boundIntVar(*x, op, c);
  if (ZovLaFloatVar* f = asFloatVar(variable)) return boundFloatVar(*f, op, c);
  return false;
}

void ZovLaBoundReductionTransformer::transform(ZovLaModel& model) {
  // Floating-point results can depend on the current rounding mode, so it is set before the first
  // bound is computed and not taken as found.
  std::fesetround(FE_TONEAREST);
  ZovLaArray<std::int64_t> values(&getAllocator());
  auto elementRule = [&](ZovLaObject* element, ZovLaIntVar* x) {
    ZovLaObject* index;
    ZovLaObject* array;
    if (!splitElement(element, index, array)) return;
    sortedValues(array, values);
    domainOf(x).intersectValues(values.size, values.buffer);
    setIndexRange(index, static_cast<const ZovLaIntArray*>(array)->getCount());
  };
  for (ZovLaModel::AddedObjectIterator it(model); it.ok(); ++it) {
    ZovLaObject* k = *it;
    int op = k->getOpCode();
    switch (op) {
      case ZovLaOp_Equal: {
        ZovLaObject* a = k->getArgument(0);
        ZovLaObject* b = k->getArgument(1);
        if (applyBound(a, op, b)) model.removeObject(k);
        // The element equality is kept after this rule: the domain learns which values occur in
        // the array, but not which index yields which value.
        if (isOp(a, ZovLaOp_IntElement) && asIntVar(b))
          elementRule(a, asIntVar(b));
        else if (isOp(b, ZovLaOp_IntElement) && asIntVar(a))
          elementRule(b, asIntVar(a));
        break;
      }
      case ZovLaOp_GreaterOrEqual:
      case ZovLaOp_LessOrEqual:
      case ZovLaOp_Greater:
      case ZovLaOp_Less:
        if (applyBound(k->getArgument(0), op, k->getArgument(1))) model.removeObject(k);
        break;
      case ZovLaOp_IntMember:
        if (ZovLaIntVar* x = asIntVar(k->getArgument(0))) {
          sortedValues(k->getArgument(1), values);
          domainOf(x).intersectValues(values.size, values.buffer);
          // The domain took in the whole value set, holes included, so nothing is left for the
          // constraint to say.
          model.removeObject(k);
        }
        break;
      case ZovLaOp_AllowedAssignments:
        boundColumnsOfTable(k);
        break;
      case ZovLaOp_Distribute: {
        ZovLaObject* cards = k->getArgument(0);
        // With three arguments the values sit between the cards and the variables. Each card
        // counts some of the n variables, so three variables bound it to 0..3.
        ZovLaObject* vars = k->getArgument(k->getArgumentCount() == 2 ? 1 : 2);
        std::int64_t n = vars->getArgumentCount();
        for (std::int64_t i = 0; i < cards->getArgumentCount(); ++i)
          if (ZovLaIntVar* c = asIntVar(cards->getArgument(i))) {
            domainOf(c).setMin(0);
            domainOf(c).setMax(n);
          }
        break;
      }
      case ZovLaOp_TableElement: {
        // (index, values, value): the value is the table's entry at the index, as the engine's
        // table element reads it.
        ZovLaObject* array = k->getArgument(1);
        if (ZovLaIntVar* y = asIntVar(k->getArgument(2))) {
          sortedValues(array, values);
          domainOf(y).intersectValues(values.size, values.buffer);
        }
        setIndexRange(k->getArgument(0), static_cast<const ZovLaIntArray*>(array)->getCount());
        break;
      }
      default:
        break;
    }
  }
}

void ZovLaEqualityConcentrator::transform(ZovLaModel& model) {
  for (ZovLaModel::AddedObjectIterator it(model, ZovLaOp_Equal); it.ok(); ++it) {
    ZovLaObject* k = *it;
    ZovLaObject* a = k->getArgument(0);
    ZovLaObject* b = k->getArgument(1);
    if (a == b) {
      model.replace(k, ZovLaTrue::make(&model));
      continue;
    }
    ZovLaIntVar* x = asIntVar(a);
    ZovLaIntVar* y = asIntVar(b);
    if (!k->isAdded() || !x || !y) continue;
    ZovLaIntVar* s = x;
    ZovLaIntVar* e = y;
    // A kept variable has to survive, so it becomes s when just one of the two is kept. Otherwise
    // the one with more users survives and fewer uses are rewritten.
    if (x->isKept() != y->isKept()) {
      if (y->isKept()) std::swap(s, e);
    } else if (y->getUserCount() > x->getUserCount()) {
      std::swap(s, e);
    }
    model.replace(e, s);
    // Some uses may not have taken s, and a kept e must remain in any case. The equality is then
    // built anew from s and e, since k is itself among the users that the replacement goes
    // through.
    if (e->getUserCount() > 0 || e->isKept()) {
      model.replace(k, ZovLaEqual::make(&model, s, e));
      continue;
    }
    // The limits of e must reach s before e is dropped: [0, 10] and [4, 20] leave [4, 10].
    domainOf(s).intersect(*e);
    if (e->isAdded()) model.removeObject(e);
    model.removeObject(k);
  }
}
