#include "zovp/vars/float_expr.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <vector>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/queue_monitor.h"
#include "zovp/kernel/search.h"
#include "zovp/vars/float_print.h"

namespace {
constexpr double floatExprInf = std::numeric_limits<double>::infinity();
constexpr double floatExprMaxDouble = 1.7976931348623157e308;
double floatExprClampInf(double x) {
  return x == floatExprInf ? floatExprMaxDouble : x == -floatExprInf ? -floatExprMaxDouble : x;
}
// An integer's bounds as the bounds of its float image: the ends of the range are infinities,
// unless the integer is fixed there. Its value is then the end itself (read as an infinity, it
// emptied the image, and x = L failed any float comparison such as x >= -2^53).
struct ImageBounds {
  double low, high;
};
ImageBounds imageBounds(const ZovKSRIntExpI* e) {
  const std::int64_t a = e->getMin(), b = e->getMax();
  if (a == b) return {static_cast<double>(a), static_cast<double>(b)};
  return {a <= -ZovIntMax ? -floatExprInf : static_cast<double>(a),
          b >= ZovIntMax ? floatExprInf : static_cast<double>(b)};
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Lazy bounds

void ZovRecomputeExprI::addDependent(ZovKSRExprI* expr) {
  auto* cell = static_cast<Dependent*>(manager_->alloc(sizeof(Dependent)));
  cell->expr = expr;
  cell->next = dependents_;
  manager_->setReversible(dependents_, cell);
}

void ZovRecomputeExprI::invalidateDependents() {
  // Depth first through the dependents without handler, on an explicit stack: chains of lazy
  // expressions may be as long as the model makes them. Only an inactive dependent that has
  // dependents of its own goes on the stack, taken when the first one does.
  if (!dependents_) return;
  const std::uint64_t stamp = manager_->getFailStamp();
  std::vector<ZovRecomputeExprI*>* stack = nullptr;
  std::size_t base = 0;
  auto mark = [&](const ZovRecomputeExprI* from) {
    for (Dependent* d = from->dependents_; d; d = d->next) {
      auto* e = static_cast<ZovRecomputeExprI*>(d->expr);
      if (e->recomputeStamp_ != stamp) continue;
      e->recomputeStamp_ = 0;
      if (!e->dependents_ || e->isActive()) continue;
      if (!stack) {
        stack = &manager_->getInvalidationStack();
        base = stack->size();
      }
      stack->push_back(e);
    }
  };
  mark(this);
  while (stack && stack->size() > base) {
    ZovRecomputeExprI* expr = stack->back();
    stack->pop_back();
    mark(expr);
  }
}

ZovKSRFloatExpI::ZovKSRFloatExpI(ZovManagerI* manager, double min, double max)
    : ZovRecomputeExprI(manager),
      name_(nullptr),
      eventHandler_(nullptr),
      min_(min),
      max_(max),
      precision_(manager->getPrecision()),
      empty_(0) {}

std::uint64_t ZovKSRFloatExpI::failStampNow() const { return manager_->getFailStamp(); }

void ZovKSRFloatExpI::doRecompute() {
  empty_ = 0;
  recompute();
  recomputeStamp_ = manager_->getFailStamp();
}

void ZovKSRFloatExpI::installHandler() {
  if (min_ > max_ || min_ == floatExprInf || max_ == -floatExprInf) manager_->fail();
  auto* handler = manager_->make<ZovKSRFloatVarEventHandlerI>(manager_, this);
  manager_->setReversible(eventHandler_, handler);
  manager_->variableCountUp();
  empty_ = 0;
  manager_->notifyCreated(this);
}

bool ZovKSRFloatExpI::startActivation() {
  if (eventHandler_) return false;
  manager_->variableCountUp();
  doRecompute();
  if (empty_ || min_ > max_) manager_->fail();
  auto* handler = manager_->make<ZovKSRFloatVarEventHandlerI>(manager_, this);
  manager_->setReversible(eventHandler_, handler);
  return true;
}

void ZovKSRFloatExpI::activate() {
  if (startActivation()) manager_->add(manager_->make<ZovKSRFloatExpEventHandlerConstraintI>(this));
}

void ZovKSRFloatExpI::whenValueImpl(ZovKSRDemonI* demon) {
  whenRangeImpl(manager_->make<ZovKSRFloatValueConstraintI>(this, demon));
}

void ZovKSRFloatExpI::whenRangeImpl(ZovKSRDemonI*) {
  manager_->getErrorReporter()->reportPointer(25, "internal error", "access to uninitialised floatvar", this);
}

ZovKSRFloatExpI* ZovKSRFloatExpI::getDerivative(ZovKSRFloatExpI* variable) {
  std::ostream& os = manager_->out();
  os << "Derivative Not yet implemented" << std::endl << *variable << std::endl;
  std::abort();
}

ZovKSRFloatExpI* ZovKSRFloatExpI::derivative(ZovKSRFloatExpI* variable) {
  if (!eventHandler_) return getDerivative(variable);
  if (variable == this) return ZovKSRFloatConst(manager_, 1.0);
  return nullptr;
}

bool ZovKSRFloatExpI::isFixed() {
  refresh();
  return isFixedRange(min_, max_, precision_);
}

bool ZovKSRFloatExpI::isFixedRange(double lo, double hi, double precision) {
  if (lo == hi) return true;
  if (hi == floatExprInf) return lo == floatExprMaxDouble;
  if (lo == -floatExprInf) return hi == -floatExprMaxDouble;
  double width = hi - lo;
  double smaller = std::fmin(std::fabs(lo), std::fabs(hi));
  if (smaller < 1) return width < precision;
  return width < smaller * precision;
}

double ZovKSRFloatExpI::getValue() {
  // Halves first: the sum of two bounds near the largest double would overflow.
  if (isFixed()) return floatExprClampInf(min_) * 0.5 + floatExprClampInf(max_) * 0.5;
  manager_->getErrorReporter()->reportExpr(10, "ZovFloatExpI::getValue", "non-fixed constrained variable", this);
  return 1.0;
}

bool ZovKSRFloatExpI::isInDomain(double x) {
  refresh();
  return min_ <= x && x <= max_;
}

void ZovKSRFloatExpI::setMin(double x) { setRange(x, floatExprInf); }
void ZovKSRFloatExpI::setMax(double x) { setRange(-floatExprInf, x); }

void ZovKSRFloatExpI::storeBounds(double a, double b) {
  ZovKSRFloatVarEventHandlerI* h = eventHandler_;
  if (a > min_) {
    manager_->saveIfStampChanged(&min_, &h->minStamp_);
    min_ = a;
  }
  if (b < max_) {
    manager_->saveIfStampChanged(&max_, &h->maxStamp_);
    max_ = b;
  }
}

void ZovKSRFloatExpI::setRange(double a, double b) {
  if (a > b || a == floatExprInf || b == -floatExprInf) manager_->fail();
  double c = getMin();
  double d = getMax();
  if (empty_ || c > b || a > d) manager_->fail();
  ZovKSRFloatVarEventHandlerI* h = eventHandler_;
  if (!h) {
    setRangeImpl(std::fmax(a, c), std::fmin(b, d));
    return;
  }
  if (a <= c && b >= d) return;
  if (a < c) a = c;
  if (b > d) b = d;
  if (h->isProcessing()) {
    h->state_ = (h->state_ & ~std::int64_t{3}) | ZovKSREventHandlerI::PendingNarrowing;
    ZovPropagationQueue* q = manager_->getQueue();
    if (a > q->pendingMin) q->pendingMin = a;
    if (b < q->pendingMax) q->pendingMax = b;
    return;
  }
  if (c < h->oldMin_) h->oldMin_ = c;
  if (d > h->oldMax_) h->oldMax_ = d;
  storeBounds(a, b);
  h->notify(a, b);
}

void ZovKSRFloatExpI::setRangeFromViewed(double a, double b, const ZovKSRDemonI* back) {
  ZovKSRFloatVarEventHandlerI* h = eventHandler_;
  const bool unheard = h && h->isIdle() && !h->isMuted() && !manager_->getPropagationListener() &&
                       h->valueDemons_.empty() && h->rangeDemons_.size() == 1 && h->rangeDemons_.begin()[0] == back &&
                       !empty_ && a <= b && a >= min_ && b <= max_ && a != floatExprInf && b != -floatExprInf;
  if (!unheard) {
    setRange(a, b);
    return;
  }
  if (a == min_ && b == max_) return;
  storeBounds(a, b);
  invalidateDependents();
  h->oldMin_ = a;
  h->oldMax_ = b;
}

void ZovKSRFloatExpI::setValue(double x) {
  if (std::isinf(x)) manager_->fail();
  if (eventHandler_ && min_ == x && max_ == x) return;
  if (!eventHandler_) {
    double c = getMin(), d = getMax();
    if (empty_ || x < c || x > d) manager_->fail();
    setRangeImpl(x, x);
    return;
  }
  setRange(x, x);
}

void ZovKSRFloatExpI::whenRange(ZovKSRDemonI* demon) {
  if (ZovKSRExprI* linked = demon->getLinkedExpr()) {
    addDependent(linked);
    return;
  }
  if (eventHandler_) {
    if (eventHandler_->isQueued()) demon->rewindStamp(eventHandler_);
    eventHandler_->rangeDemons_.add(manager_, demon);
  } else {
    whenRangeImpl(demon);
  }
}

void ZovKSRFloatExpI::whenValue(ZovKSRDemonI* demon) {
  if (ZovKSRExprI* linked = demon->getLinkedExpr()) {
    addDependent(linked);
    return;
  }
  if (eventHandler_) {
    if (eventHandler_->isQueued()) demon->rewindStamp(eventHandler_);
    eventHandler_->valueDemons_.add(manager_, demon);
  } else {
    whenValueImpl(demon);
  }
}

double ZovKSRFloatExpI::getOldMin() const { return eventHandler_ ? std::fmin(min_, eventHandler_->oldMin_) : min_; }
double ZovKSRFloatExpI::getOldMax() const { return eventHandler_ ? std::fmax(max_, eventHandler_->oldMax_) : max_; }

void ZovKSRFloatExpI::displayInterval(std::ostream& os) const {
  int mode = manager_->getFloatDisplayMode();
  if (mode < 0 || mode > 4) return;
  if (mode == 0) {
    if (min_ == max_)
      os << "[" << min_ << "]";
    else
      os << (min_ == -floatExprInf ? "(" : "[") << min_ << ".." << max_ << (max_ == floatExprInf ? ")" : "]");
  } else if (mode <= 2) {
    ZovPrintIntervalDirected(os, min_, max_, mode == 2);
  } else {
    ZovPrintIntervalBase(os, min_, max_, mode == 4);
  }
}

void ZovKSRFloatExpI::display(std::ostream& os) const {
  if (getName()) os << getName();
  displayInterval(os);
}

// ---------------------------------------------------------------------------------------------
// Event handler

ZovKSRFloatVarEventHandlerI::ZovKSRFloatVarEventHandlerI(ZovManagerI* manager, ZovKSRFloatExpI* expr)
    : ZovKSREventHandlerI(manager, expr),
      minStamp_(0),
      maxStamp_(0),
      oldMin_(expr->min_),
      oldMax_(expr->max_),
      roundsOf_(-1),
      rounds_(0) {
  valueDemons_.init();
  rangeDemons_.init();
  muted_.clear();
  dropHooks(EndsPropagation | ClearsEvents);
}

namespace {
// Whether raising the lower bound from `oldMin` to `a`, or lowering the upper bound from `oldMax`
// to `b`, leaves, reaches or passes a multiple of one half: the ceiling of a lower bound changes
// when it leaves an integer, its floor when it reaches one, and a rounding does the same at the odd
// halves. From 2^51 on every double is such a multiple and every change would reach one: the step
// stays the only rule there.
bool passesHalfStep(double oldMin, double a, double oldMax, double b) {
  constexpr double Fractional = 2251799813685248.0;
  const auto within = [](double x) { return std::fabs(x) < Fractional; };
  const auto halfIn = [](double lo, double hi) { return std::floor(2 * hi) >= std::ceil(2 * lo); };
  if (a > oldMin && within(a) && within(oldMin) && halfIn(oldMin, a)) return true;
  return b < oldMax && within(b) && within(oldMax) && halfIn(b, oldMax);
}
}  // namespace

void ZovKSRFloatVarEventHandlerI::notify(double a, double b) {
  if (isMuted()) return;
  auto* expr = static_cast<ZovKSRFloatExpI*>(expr_);
  expr->invalidateDependents();
  double s = manager_->getPropagationStep();
  double lo = oldMin_ < 0 ? oldMin_ * (1 - s) : oldMin_ * (1 + s);
  double hi = oldMax_ < 0 ? oldMax_ * (1 + s) : oldMax_ * (1 - s);
  // A change within the propagation step wakes no demon, except on an integer view whose
  // bounds reach the integers (its variable's change is then exact and final), and except where a
  // bound leaves, reaches or passes a multiple of one half: the rounding functions of the
  // expression change value there, and so does the integer under a view. Unseen, such a change left
  // a ceiling of a bound that moved from just above -1 to -1 at 0, so that a point breaking a
  // constraint over the ceiling was taken as a solution; and a view raised from -1 to just above it
  // left its integer at -1.
  if (a <= lo && b >= hi && !(a == std::floor(a) && b == std::floor(b) && expr->getIntVar()) &&
      !passesHalfStep(oldMin_, a, oldMax_, b)) {
    oldMin_ = a;
    oldMax_ = b;
    return;
  }
  if (isSlowStep(a, b)) return;
  if (!valueDemons_.empty() || !rangeDemons_.empty()) push();
}

namespace float_expr {
// Interval narrowing can approach its fixpoint by steps that shrink the range by a fixed small
// fraction per round (a bound raised by 0.1 per round on its way to 1e10 takes 1e11 rounds), which
// the relative step above does not absorb. Once a handler has been processed `slowRounds` times in
// one propagation, a change that removes less than `slowFraction` of the range its demons saw
// wakes nobody: the bounds are stored and the change is seen with the next one that counts.
constexpr std::int64_t slowRounds = 64;
constexpr double slowFraction = 1.0 / 64;
}  // namespace float_expr

bool ZovKSRFloatVarEventHandlerI::isSlowStep(double a, double b) const {
  auto* expr = static_cast<ZovKSRFloatExpI*>(expr_);
  if (roundsOf_ != manager_->getQueue()->getPropagateCount() || rounds_ < float_expr::slowRounds) return false;
  // A change that fixes the expression is the one its value demons wait for.
  if (ZovKSRFloatExpI::isFixedRange(a, b, expr->precision_)) return false;
  const double gained = (a > oldMin_ ? a - oldMin_ : 0) + (oldMax_ > b ? oldMax_ - b : 0);
  return gained < float_expr::slowFraction * (oldMax_ - oldMin_);
}

void ZovKSRFloatVarEventHandlerI::wake(ZovDemonList& list) {
  ZovPropagationQueue* q = manager_->getQueue();
  ZovQueueMonitorI* listener = manager_->getPropagationListener();
  std::int64_t stamp = q->getStamp();
  for (std::int64_t i = 0; i < list.size(); ++i) list.begin()[i]->runForEvent(pushStamp_, stamp, listener);
}

void ZovKSRFloatVarEventHandlerI::processEvents() {
  auto* expr = static_cast<ZovKSRFloatExpI*>(expr_);
  state_ = Processing | Touched;
  ZovPropagationQueue* q = manager_->getQueue();
  if (roundsOf_ != q->getPropagateCount()) {
    roundsOf_ = q->getPropagateCount();
    rounds_ = 0;
  }
  ++rounds_;
  q->pendingMin = expr->min_;
  q->pendingMax = expr->max_;
  if (!valueDemons_.empty() && expr->isFixed()) wake(valueDemons_);
  if (expr->min_ > oldMin_ || expr->max_ < oldMax_) wake(rangeDemons_);
  oldMin_ = expr->min_;
  oldMax_ = expr->max_;
  bool pending = (state_ & 3) == PendingNarrowing;
  state_ &= Touched;
  if (pending) expr->setRange(q->pendingMin, q->pendingMax);
}

void ZovKSRFloatVarEventHandlerI::display(std::ostream& os) const {
  auto* expr = static_cast<ZovKSRFloatExpI*>(expr_);
  os << *expr << " FP{ ";
  if (oldMin_ != expr->min_)
    os << oldMin_ << "->" << expr->min_ << " ";
  else
    os << expr->min_;
  os << " .. ";
  if (oldMax_ != expr->max_)
    os << expr->max_ << "<-" << oldMax_ << " ";
  else
    os << expr->max_;
  os << "}";
}

// ---------------------------------------------------------------------------------------------
// Constraints and demons over float expressions

void ZovKSRFloatExpEventHandlerConstraintI::post() {
  expr_->whenRange(this);
  expr_->whenRangeImpl(this);
}

void ZovKSRFloatExpEventHandlerConstraintI::propagate() {
  ZovKSRFloatExpI* e = expr_;
  double a = e->min_, b = e->max_;
  manager_->saveIfStampChanged(&e->min_, &e->eventHandler_->minStamp_);
  manager_->saveIfStampChanged(&e->max_, &e->eventHandler_->maxStamp_);
  e->empty_ = 0;
  e->recompute();
  if (e->empty_) manager_->fail();
  e->setRangeImpl(a, b);
  e->empty_ = 0;
  e->recompute();
  if (e->empty_) manager_->fail();
  double c = e->min_, d = e->max_;
  e->min_ = a;
  e->max_ = b;
  e->setRange(c, d);
}

void ZovKSRFloatExpEventHandlerConstraintI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << " ZovKSRFloatExpEventHandlerConstraintI(" << *expr_ << ")";
}

void ZovKSRFloatValueConstraintI::propagate() {
  // An expression without value is never fixed: its demons would not see it.
  if (expr_->isUndefined()) manager_->fail();
  if (expr_->isFixed()) demon_->run();
}

void ZovKSRFloatValueConstraintI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "ZovKSRFloatValueConstraint";
}

namespace {
class FromIntExpToFloatVarI : public ZovKSRDemonI {
public:
  FromIntExpToFloatVarI(ZovKSRIntExp2ZovFloatExpI* view, const ZovKSRDemonI* back)
      : ZovKSRDemonI(view->getManager()), view_(view), back_(back) {}
  void propagate() override {
    ZovKSRIntExpI* v = view_->getIntVar();
    const ImageBounds b = imageBounds(v);
    view_->setRangeFromViewed(b.low, b.high, back_);
  }
  void display(std::ostream& os) const override {
    if (getName())
      os << getName();
    else
      os << "ZovFromIntExpToFloatVar";
  }

private:
  ZovKSRIntExp2ZovFloatExpI* view_;
  const ZovKSRDemonI* back_;
};

class FromFloatVarToIntExpI : public ZovKSRConstraintI {
public:
  explicit FromFloatVarToIntExpI(ZovKSRIntExp2ZovFloatExpI* view)
      : ZovKSRConstraintI(view->getManager()), view_(view), intVar_(view->getIntVar()) {}
  void post() override { view_->whenRange(this); }
  void propagate() override {
    double c = std::ceil(view_->getMin());
    double d = std::floor(view_->getMax());
    // No integer left in the view: it fails here. The expression's own narrowing need not see an
    // empty range (|x + y| narrowed to [1, 0] narrows x + y to [0, 0]), and a search splitting the
    // view went on through intervals between two integers without end.
    if (c > d) manager_->fail();
    double limit = static_cast<double>(ZovIntMax);
    if (d <= -limit)
      intVar_->setMax(-ZovIntMax);
    else if (c >= limit)
      intVar_->setMin(ZovIntMax);
    else
      intVar_->setRange(c < -limit ? -ZovIntMax : static_cast<std::int64_t>(c),
                        d > limit ? ZovIntMax : static_cast<std::int64_t>(d));
  }

private:
  ZovKSRIntExp2ZovFloatExpI* view_;
  ZovKSRIntExpI* intVar_;
};

}  // namespace

bool ZovKSRIntExp2ZovFloatExpI::isSame(const ZovKSRExprI* other) const {
  auto* view = dynamic_cast<const ZovKSRIntExp2ZovFloatExpI*>(other);
  return view && view->intVar_ == intVar_;
}

static std::int64_t viewHash(std::int64_t typeInfo, const void* var) {
  return typeInfo * 537 + static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(var) / 4) * 3;
}

std::int64_t ZovKSRIntExp2ZovFloatExpI::getExistsHashCode() const { return viewHash(getTypeInfo(), intVar_); }

void ZovKSRIntExp2ZovFloatExpI::display(std::ostream& os) const {
  if (getName()) {
    ZovKSRFloatExpI::display(os);
    return;
  }
  os << "(ZovKSRIntExp2ZovFloatExpI:" << *intVar_ << ")";
}

bool ZovKSRFloatConstI::isSame(const ZovKSRExprI* other) const {
  auto* c = dynamic_cast<const ZovKSRFloatConstI*>(other);
  return c && c->min_ == min_ && c->max_ == max_;
}

ZovKSRFloatExpI* ZovKSRFloatVar(ZovManagerI* m, double min, double max, const char* name) {
  auto* v = m->make<ZovKSRFloatExpI>(m, min, max);
  if (name) v->setName(name);
  v->installHandlerPublic();
  return v;
}

ZovKSRFloatExpI* ZovKSRFloatConst(ZovManagerI* m, double value, const char* name) {
  auto* c = m->make<ZovKSRFloatConstI>(m, value);
  if (name) c->setName(name);
  c->installHandlerPublic();
  m->variableCountDown();
  return c;
}

ZovKSRFloatExpI* ZovKSRToFloatExp(ZovKSRIntExpI* expr) {
  ZovManagerI* m = expr->getManager();
  std::int64_t typeInfo = ZovTypeIndexOf<ZovKSRIntExp2ZovFloatExpI>();
  std::uint64_t hash = static_cast<std::uint64_t>(viewHash(typeInfo, expr));
  for (auto* n = m->getExprTable()->bucket(hash); n; n = n->next) {
    auto* e = static_cast<ZovKSRExprI*>(n->object);
    if (e->getTypeInfo() == typeInfo && e->represents(expr)) return static_cast<ZovKSRFloatExpI*>(e);
  }
  const ImageBounds b = imageBounds(expr);
  auto* view = m->make<ZovKSRIntExp2ZovFloatExpI>(m, expr, b.low, b.high);
  if (expr->getName()) view->setName(expr->getName());
  view->installHandlerPublic();
  m->getExprTable()->insert(view, hash);
  auto* back = m->make<FromFloatVarToIntExpI>(view);
  expr->whenEvent(m->make<FromIntExpToFloatVarI>(view, back));
  m->add(back);
  return view;
}

ZovKSRFloatExpI* ZovKSRFloatExp(ZovKSRFloatExpI* expr) {
  expr->activate();
  return expr;
}

ZovKSRFloatBoundGoalI::ZovKSRFloatBoundGoalI(ZovKSRFloatExpI* e, double v, bool min, const char* text)
    : ZovKSRGoalI(e->getManager()), e_(e), v_(v), min_(min), text_(text) {}

ZovKSRGoalI* ZovKSRFloatBoundGoalI::execute() {
  if (min_)
    e_->setRange(v_, floatExprInf);
  else
    e_->setRange(-floatExprInf, v_);
  return nullptr;
}

ZovKSRGoalI* ZovKSRFloatSetMin(ZovKSRFloatExpI* e, double v) {
  return e->getManager()->make<ZovKSRFloatBoundGoalI>(e, v, true, "ZovKSRFloatVarSetMin");
}
ZovKSRGoalI* ZovKSRFloatSetMax(ZovKSRFloatExpI* e, double v) {
  return e->getManager()->make<ZovKSRFloatBoundGoalI>(e, v, false, "ZovKSRFloatVarSetMax");
}

// ---------------------------------------------------------------------------------------------
// Directed rounding. This file is compiled with -frounding-math; volatile operands keep the
// operations at run time under the mode just set.

namespace {
template <int Mode, class Op>
double rounded(double a, double b, Op op) {
  std::fesetround(Mode);
  volatile double x = a, y = b;
  volatile double r = op(x, y);
  return r;
}
double nextScaled(double x, double up, double down) {
  int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  volatile double v = x;
  volatile double r = v >= 0 ? v * up : v * down;
  std::fesetround(mode);
  return r;
}
}  // namespace

double ZovFloatAddDown(double a, double b) {
  return rounded<FE_DOWNWARD>(a, b, [](double x, double y) { return x + y; });
}
double ZovFloatAddUp(double a, double b) {
  return rounded<FE_UPWARD>(a, b, [](double x, double y) { return x + y; });
}
double ZovFloatSubDown(double a, double b) {
  return rounded<FE_DOWNWARD>(a, b, [](double x, double y) { return x - y; });
}
double ZovFloatSubUp(double a, double b) {
  return rounded<FE_UPWARD>(a, b, [](double x, double y) { return x - y; });
}
double ZovFloatMulDown(double a, double b) {
  return rounded<FE_DOWNWARD>(a, b, [](double x, double y) { return x * y; });
}
double ZovFloatMulUp(double a, double b) {
  return rounded<FE_UPWARD>(a, b, [](double x, double y) { return x * y; });
}
double ZovFloatDivDown(double a, double b) {
  return rounded<FE_DOWNWARD>(a, b, [](double x, double y) { return x / y; });
}
double ZovFloatDivUp(double a, double b) {
  return rounded<FE_UPWARD>(a, b, [](double x, double y) { return x / y; });
}

double ZovFloatNextUp(double x) {
  if (x == -floatExprInf) return -floatExprMaxDouble;
  return nextScaled(x, 1.00000000001, 0.99999999999);
}

double ZovFloatNextDown(double x) {
  if (x == floatExprInf) return floatExprMaxDouble;
  return nextScaled(x, 0.99999999999, 1.00000000001);
}

double ZovFloatSqrtDown(double x) { return ZovFloatNextDown(std::sqrt(x)); }

double ZovFloatSqrtUp(double x) {
  double r = std::sqrt(x);
  if (r == 0 && x != 0) return 2.225073858507202e-308;
  return ZovFloatNextUp(r);
}
