// The 0-1 linear plug-in of the converter.
#include "zovp/convert/linear01_converter.h"

#include <cmath>
#include <limits>
#include <new>

#include "zovp/kernel/manager.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_model.h"
#include "zovp/vars/int_var.h"

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// The terms of a scalar product: coefficient i and expression i.
struct ScalProdView {
  const ZovLaObject* coefficients;
  const ZovLaObject* expressions;

  // The operand must have passed isScalProd: both arguments are taken without checking that they
  // exist.
  explicit ScalProdView(const ZovLaObject* sp) : coefficients(sp->getArgument(0)), expressions(sp->getArgument(1)) {}
  std::int64_t size() const {
    std::int64_t n = expressions->getArgumentCount();
    std::int64_t k = coefficients->getOpCode() == ZovLaOp_IntArray
                         ? static_cast<const ZovLaIntArray*>(coefficients)->getCount()
                         : static_cast<const ZovLaFloatArray*>(coefficients)->getCount();
    // The shorter of the two arrays decides: 3 coefficients with 4 expressions give 3 terms, so
    // index i is valid in both.
    return n < k ? n : k;
  }
  double coefficient(std::int64_t i) const {
    if (coefficients->getOpCode() == ZovLaOp_IntArray)
      return static_cast<double>(static_cast<const ZovLaIntArray*>(coefficients)->getValue(i));
    return static_cast<const ZovLaFloatArray*>(coefficients)->getValue(i);
  }
  // The cast is unchecked. It holds for terms with a nonzero coefficient in a product that convert
  // has qualified; for others use object(i) and look at its operation code first.
  const ZovLaIntVar* var(std::int64_t i) const { return static_cast<const ZovLaIntVar*>(expressions->getArgument(i)); }
  ZovLaObject* object(std::int64_t i) const { return expressions->getArgument(i); }
};

bool isScalProd(const ZovLaObject* o) {
  if (o->getOpCode() != ZovLaOp_ScalProd || o->getArgumentCount() < 2) return false;
  int op = o->getArgument(0)->getOpCode();
  return op == ZovLaOp_IntArray || op == ZovLaOp_FloatArray;
}
bool isConstant(const ZovLaObject* o) { return o->getOpCode() == ZovLaOp_Constant; }
double constantOf(const ZovLaObject* o) { return static_cast<const ZovLaConstant*>(o)->getValue(); }
bool isFixed(const ZovLaIntVar* v) { return v->getMin() == v->getMax(); }

// The scalar product and window of a candidate constraint.
struct Candidate {
  ZovLaObject* sp = nullptr;
  double lo = -Infinity;
  double hi = Infinity;
};

// Candidates by kind: equality with a constant in either order, comparisons with the product
// first, and the range.
bool findCandidate(ZovLaObject* c, Candidate& out) {
  switch (c->getOpCode()) {
    case ZovLaOp_Equal: {
      ZovLaObject* a = c->getArgument(0);
      ZovLaObject* b = c->getArgument(1);
      // An equality becomes a window with equal ends, which later yields two one-sided
      // constraints.
      if (isScalProd(a) && isConstant(b))
        out = {a, constantOf(b), constantOf(b)};
      else if (isScalProd(b) && isConstant(a))
        out = {b, constantOf(a), constantOf(a)};
      else
        return false;
      return true;
    }
    case ZovLaOp_GreaterOrEqual:
    case ZovLaOp_LessOrEqual: {
      ZovLaObject* a = c->getArgument(0);
      ZovLaObject* b = c->getArgument(1);
      // A comparison with the constant on the left is not a candidate and is left to the other
      // conversions.
      if (!isScalProd(a) || !isConstant(b)) return false;
      if (c->getOpCode() == ZovLaOp_GreaterOrEqual)
        out = {a, constantOf(b), Infinity};
      else
        out = {a, -Infinity, constantOf(b)};
      return true;
    }
    case ZovLaOp_Range: {
      ZovLaObject* a = c->getArgument(0);
      if (!isScalProd(a)) return false;
      auto* r = static_cast<const ZovLaRange*>(c);
      out = {a, r->getLower(), r->getUpper()};
      return true;
    }
    default:
      return false;
  }
}

template <class T>
T* makeOnGeneralAllocator(ZovManagerI* m) {
  // The memory comes from the manager's general allocator through placement new, so it must not be
  // given to delete.
  return new (m->getGeneralAllocator()->allocate(sizeof(T))) T(m);
}

}  // namespace

ZovLaLinear01Converter::ZovLaLinear01Converter(ZovLaCPConverter* converter)
    : PlugIn(converter, "clauseConverter"), clause_(&converter->getAllocator()), row_(&converter->getAllocator()) {}

// The scratch lists go with their tables; the constraints belong to the manager, which may be gone.
ZovLaLinear01Converter::~ZovLaLinear01Converter() = default;

void ZovLaLinear01Converter::reset() {
  // The pointers are dropped without destroying anything, since the constraints are the manager's.
  // The next use of sat() or linear() then builds new ones.
  sat_ = nullptr;
  linear_ = nullptr;
}

void ZovLaLinear01Converter::release() {
  clause_.release();
  row_.release();
  // The constraint itself stays; only its queue is emptied, and only if a row or literal ever
  // caused it to be made.
  if (linear_) linear_->clearQueue();
}

ZovSatConstraint* ZovLaLinear01Converter::sat() {
  // Built at first use, so a model without clauses gets no clause constraint and convert sees a
  // null pointer. The pointer is stored through the manager's setReversible, not by plain
  // assignment.
  if (!sat_) {
    ZovManagerI* m = converter_->getManager();
    m->setReversible(sat_, makeOnGeneralAllocator<ZovSatConstraint>(m));
  }
  return sat_;
}

ZovLinear01Constraint* ZovLaLinear01Converter::linear() {
  if (!linear_) {
    ZovManagerI* m = converter_->getManager();
    m->setReversible(linear_, makeOnGeneralAllocator<ZovLinear01Constraint>(m));
  }
  return linear_;
}

ZovKSRIntVarI* ZovLaLinear01Converter::engineVar(ZovLaObject* var) {
  // The variable may not have been converted yet, so it is converted on demand. Null means that
  // this failed, and the callers pass the failure up as false.
  if (!converter_->isConverted(var) && !converter_->convertRegular(var)) return nullptr;
  ZovLaCPConverter::Conversion* first = converter_->getConversion(var);
  if (!first) return nullptr;
  return static_cast<ZovKSRIntVarI*>(converter_->getConverted(first, ZovLaType_IntVar)->getPointer());
}

bool ZovLaLinear01Converter::addClause(ZovLaObject* sp, double sign, bool& done) {
  ScalProdView view(sp);
  // The scratch list is shared by successive calls and must be emptied before literals are pushed.
  clause_.release();
  done = false;
  for (std::int64_t i = 0; i < view.size(); ++i) {
    double c = sign * view.coefficient(i);
    // The zero test must come first: convert skips zero terms before checking their kind, so
    // var(i) may not be an integer variable there. La variables that are fixed were already
    // counted in the clause test.
    if (c == 0 || isFixed(view.var(i))) continue;
    ZovLaObject* v = view.object(i);
    ZovKSRIntVarI* e = engineVar(v);
    if (!e) return false;
    // The literal is the variable for c < 0, its complement for c > 0.
    bool positive = c < 0;
    // The engine variable can be fixed although the La variable is not. A true literal satisfies
    // the whole clause, and a false one is left out.
    if (e->isFixed()) {
      if ((e->getValue() == 1) == positive) done = true;
      continue;
    }
    clause_.push(sat()->getLiteral(e, v->getIndex(), positive));
  }
  // If every literal was dropped as false, the clause is still added with size 0, because the
  // constraint cannot hold.
  if (!done) sat()->addClause(clause_.getSize(), clause_.data());
  return true;
}

bool ZovLaLinear01Converter::addRow(ZovLaObject* sp, double sign, double bound) {
  ScalProdView view(sp);
  row_.release();
  // Collects the constants that move to the right-hand side. The row stands for sign * product <=
  // bound and is stored with positive coefficients: 3x - 2y <= 1 becomes 3x + 2(1 - y) <= 3, with
  // b = -2.
  double b = 0;
  // The size of the numbers the right-hand side is computed from: only float coefficients or bounds
  // carry rounding (integers are exact in doubles), at most half a unit in the last place of that
  // size for each of the additions. The relaxation by the engine's precision is relative to the
  // side as written, as the comparisons of other rows are.
  double magnitude = std::fabs(bound);
  bool fractional = !ZovLaIsIntegral(bound);
  for (std::int64_t i = 0; i < view.size(); ++i) {
    double c = sign * view.coefficient(i);
    if (c == 0) continue;
    if (!ZovLaIsIntegral(c)) fractional = true;
    const ZovLaIntVar* laVar = view.var(i);
    if (isFixed(laVar)) {
      b += c * static_cast<double>(laVar->getMin());
      magnitude += std::fabs(c * static_cast<double>(laVar->getMin()));
      continue;
    }
    magnitude += std::fabs(c);
    ZovLaObject* v = view.object(i);
    ZovKSRIntVarI* e = engineVar(v);
    if (!e) return false;
    if (e->isFixed()) {
      // Qualified variables lie in [0, 1], so a fixed one adds either c or nothing.
      if (e->getValue() == 1) b += c;
      continue;
    }
    if (c > 0) {
      row_.push(ZovLinear01Term{c, linear()->getLiteral(e, v->getIndex(), true), nullptr});
    } else {
      row_.push(ZovLinear01Term{-c, linear()->getLiteral(e, v->getIndex(), false), nullptr});
      // c * x equals c + (-c) * (1 - x), so the constant c goes to b when the complement is used.
      b += c;
    }
  }
  // Purely integer rows pass 0 for both tolerances and stay exact. For 0.5x + 0.5y <= 1 the
  // magnitude is 2 and the size 2, so lost is 4 * 2^-52 * 2 = 2^-49.
  const double lost = fractional ? static_cast<double>(view.size() + 2) * 0x1p-52 * magnitude : 0;
  linear()->addRow(row_.getSize(), row_.data(), bound - b, fractional ? std::fabs(bound) : 0, lost);
  return true;
}

bool ZovLaLinear01Converter::convertConstraint(ZovLaObject* sp, double lo, double hi, bool upperClause,
                                               bool lowerClause) {
  bool done = false;
  // An infinite side adds nothing. The lower side is negated into an upper one: a range from 1 to
  // 2 gives product <= 2 and -product <= -1. A satisfied clause reports true here, as only a
  // failed variable conversion is an error.
  if (hi < Infinity && !(upperClause ? addClause(sp, 1, done) : addRow(sp, 1, hi))) return false;
  if (lo > -Infinity && !(lowerClause ? addClause(sp, -1, done) : addRow(sp, -1, -lo))) return false;
  return true;
}

bool ZovLaLinear01Converter::convert(ZovLaModel& model) {
  for (ZovLaModel::AddedObjectIterator it(model); it.ok(); ++it) {
    ZovLaObject* c = *it;
    Candidate cand;
    // Constraints already handled or of another shape are skipped untouched, for the rest of the
    // converter.
    if (converter_->isHandled(c) || !findCandidate(c, cand)) continue;
    ScalProdView view(cand.sp);
    // Qualification: integer variables, fixed or over [0, 1], at least two of the latter.
    double s = 0;
    std::int64_t zeroOne = 0, plus = 0, minus = 0;
    bool unit = true, qualifies = true;
    for (std::int64_t i = 0; i < view.size() && qualifies; ++i) {
      // Zero terms are ignored whatever their expression is, which is why the later passes must
      // skip them too.
      double a = view.coefficient(i);
      if (a == 0) continue;
      if (view.object(i)->getOpCode() != ZovLaOp_IntVar) {
        qualifies = false;
        break;
      }
      const ZovLaIntVar* v = view.var(i);
      if (isFixed(v)) {
        s += a * static_cast<double>(v->getMin());
        continue;
      }
      if (v->getMin() != 0 || v->getMax() != 1) {
        qualifies = false;
        break;
      }
      ++zeroOne;
      // Only the open 0-1 variables count here; a fixed variable may have any coefficient, since
      // it just shifts s.
      if (a == 1)
        ++plus;
      else if (a == -1)
        ++minus;
      else
        unit = false;
    }
    if (!qualifies || zeroOne < 2) continue;
    // With coefficients 1 and -1, a side is a clause when exactly one assignment of the open
    // variables breaks it. For x + y + z <= 2, ceil(0 - 2) + 3 = 1, giving "not all three". For x
    // + y >= 1, 0 + ceil(1 - 0) = 1, giving "x or y". The ceiling lets fractional bounds work as
    // well.
    bool upperClause = unit && std::isfinite(cand.hi) && std::ceil(s - cand.hi) + static_cast<double>(plus) == 1;
    bool lowerClause = unit && std::isfinite(cand.lo) && static_cast<double>(minus) + std::ceil(cand.lo - s) == 1;
    if (!convertConstraint(cand.sp, cand.lo, cand.hi, upperClause, lowerClause)) return false;
    // Marked only after both sides were added, so that the constraint is not converted a second
    // time.
    converter_->markHandled(c);
    ++count_;
  }
  // All clauses and rows share one constraint each, finalized after the last candidate and before
  // it is posted.
  if (sat_) {
    sat_->finalize();
    converter_->addConstraint(sat_);
  }
  if (linear_) {
    linear_->finalize();
    converter_->addConstraint(linear_);
  }
  return true;
}
