// Float expressions and variables: intervals of doubles, computed lazily or stored behind an event
// handler, with the directed-rounding primitives of the float constraints.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/kernel_tables.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/kernel/search.h"
#include "zovp/vars/int_expr.h"

class ZovKSRFloatVarEventHandlerI;

// Base of expressions whose bounds are recomputed lazily: dependents and the recompute stamp.
class ZovRecomputeExprI : public ZovKSRExprI {
public:
  struct Dependent {
    Dependent* next;
    ZovKSRExprI* expr;
  };
  explicit ZovRecomputeExprI(ZovManagerI* manager) : ZovKSRExprI(manager), dependents_(nullptr), recomputeStamp_(0) {}
  // Registers a dependent, reversibly.
  void addDependent(ZovKSRExprI* expr);
  // Every dependent whose stamp equals the fail stamp loses it, through dependents without handler.
  void invalidateDependents();
  std::uint64_t getRecomputeStamp() const { return recomputeStamp_; }

protected:
  Dependent* dependents_;
  std::uint64_t recomputeStamp_;
};

class ZovKSRFloatExpI : public ZovRecomputeExprI {
public:
  ZovKSRFloatExpI(ZovManagerI* manager, double min, double max);
  void display(std::ostream& os) const override;
  bool isActive() const override { return eventHandler_ != nullptr; }
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatExpI>(); }
  virtual void activate();
  virtual void recompute() {}
  virtual void setRangeImpl(double, double) {}
  virtual void whenValueImpl(ZovKSRDemonI* demon);
  virtual void whenRangeImpl(ZovKSRDemonI* demon);
  virtual ZovKSRIntExpI* getIntVar() const { return nullptr; }
  virtual ZovKSRFloatExpI* getDerivative(ZovKSRFloatExpI* variable);

  double getMin() {
    refresh();
    return min_;
  }
  double getMax() {
    refresh();
    return max_;
  }
  double getStoredMin() const { return min_; }
  double getStoredMax() const { return max_; }
  bool isFixed();
  // Whether [lo, hi] counts as one value at the given precision.
  static bool isFixedRange(double lo, double hi, double precision);
  // Whether the expression has no value (a quotient by 0, a logarithm of a number below 0): every
  // constraint over it fails.
  bool isUndefined() {
    refresh();
    return empty_ != 0;
  }
  double getValue();
  bool isInDomain(double x);
  void setMin(double x);
  void setMax(double x);
  void setRange(double a, double b);
  // The narrowing of an integer view to [a, b], the bounds of the variable it shows, by that
  // variable's demon. When the only demon the change would wake is `back`, the constraint that
  // carries the view's bounds back to the variable, and the view takes exactly [a, b], that
  // constraint could only set the variable's own bounds again: the change is stored and its
  // dependents told, and it wakes nothing.
  void setRangeFromViewed(double a, double b, const ZovKSRDemonI* back);
  void setValue(double x);
  void whenRange(ZovKSRDemonI* demon);
  void whenValue(ZovKSRDemonI* demon);
  void setName(const char* name) { ZovSetObjectName(manager_, &name_, name); }
  const char* getName() const { return name_ ? name_->name : nullptr; }
  double getOldMin() const;
  double getOldMax() const;
  ZovKSRFloatExpI* derivative(ZovKSRFloatExpI* variable);
  ZovKSRFloatVarEventHandlerI* getEventHandler() const { return eventHandler_; }
  double getPrecision() const { return precision_; }
  // Marks the expression empty during a recompute.
  void setEmpty() { empty_ = 1; }
  // Recomputes the cached bounds when the fail stamp moved (expressions without handler).
  void refresh() {
    if (!eventHandler_ && recomputeStamp_ != failStampNow()) doRecompute();
  }
  // Creation as a stored expression: the makers of variables, constants and views call it.
  void installHandlerPublic() { installHandler(); }

protected:
  friend class ZovKSRFloatVarEventHandlerI;
  friend class ZovKSRFloatExpEventHandlerConstraintI;
  friend class ZovFromIntExpToFloatVarI;
  std::uint64_t failStampNow() const;
  void doRecompute();
  // Creation as a stored expression (variable, constant, integer view).
  void installHandler();
  // The start of every activation: counts the expression, computes its range (failing when it is
  // empty) and installs its event handler; false when it is active already. The caller then adds
  // the constraint that keeps the range up to date.
  bool startActivation();
  void displayInterval(std::ostream& os) const;
  // Stores new bounds, saving each on the trail once per choice point.
  void storeBounds(double a, double b);

  ZovKSRObjectName* name_;
  ZovKSRFloatVarEventHandlerI* eventHandler_;
  double min_;
  double max_;
  double precision_;
  std::int64_t empty_;
};

// Stored bounds, changes queued for the attached demons.
class ZovKSRFloatVarEventHandlerI final : public ZovKSREventHandlerI {
public:
  ZovKSRFloatVarEventHandlerI(ZovManagerI* manager, ZovKSRFloatExpI* expr);
  void processEvents() override;
  virtual bool isMuted() const { return muted_.value != 0; }
  void display(std::ostream& os) const override;
  void mute() { muted_.setValue(manager_, 1); }
  void unmute() { muted_.setValue(manager_, 0); }
  // Notifies a new range [a, b] of the expression.
  void notify(double a, double b);
  double getOldMinField() const { return oldMin_; }
  double getOldMaxField() const { return oldMax_; }
  ZovDemonList& getValueDemons() { return valueDemons_; }
  ZovDemonList& getRangeDemons() { return rangeDemons_; }

private:
  friend class ZovKSRFloatExpI;
  friend class ZovKSRFloatExpEventHandlerConstraintI;
  void wake(ZovDemonList& list);
  // True when a slow fixpoint narrows this expression and [a, b] gains too little on the range its
  // demons saw to wake them.
  bool isSlowStep(double a, double b) const;
  std::uint64_t minStamp_;
  std::uint64_t maxStamp_;
  double oldMin_;
  double oldMax_;
  ZovDemonList valueDemons_;
  ZovDemonList rangeDemons_;
  ZovRevCell muted_;
  // The propagation (the queue's propagation count) in which this handler was processed
  // `rounds_` times.
  std::int64_t roundsOf_;
  std::int64_t rounds_;
};

// Keeps an activated expression's stored bounds and its operands consistent.
class ZovKSRFloatExpEventHandlerConstraintI : public ZovKSRConstraintI {
public:
  explicit ZovKSRFloatExpEventHandlerConstraintI(ZovKSRFloatExpI* expr)
      : ZovKSRConstraintI(expr->getManager()), expr_(expr) {}
  bool isExprEventHandler() const override { return true; }
  void post() override;
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovKSRFloatExpI* expr_;
};

// Runs a demon once its expression is fixed.
class ZovKSRFloatValueConstraintI : public ZovKSRDemonI {
public:
  ZovKSRFloatValueConstraintI(ZovKSRFloatExpI* expr, ZovKSRDemonI* demon)
      : ZovKSRDemonI(expr->getManager()), expr_(expr), demon_(demon) {}
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovKSRFloatExpI* expr_;
  ZovKSRDemonI* demon_;
};

// The float image of an integer expression.
class ZovKSRIntExp2ZovFloatExpI : public ZovKSRFloatExpI {
public:
  ZovKSRIntExp2ZovFloatExpI(ZovManagerI* manager, ZovKSRIntExpI* var, double min, double max)
      : ZovKSRFloatExpI(manager, min, max), intVar_(var) {}
  ZovKSRIntExpI* getIntVar() const override { return intVar_; }
  bool represents(const void* key) const override { return key == intVar_; }
  bool isSame(const ZovKSRExprI* other) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRIntExp2ZovFloatExpI>(); }
  std::int64_t getExistsHashCode() const override;
  void display(std::ostream& os) const override;

private:
  ZovKSRIntExpI* intVar_;
};

// A float constant: fails any narrowing that excludes its value.
class ZovKSRFloatConstI : public ZovKSRFloatExpI {
public:
  ZovKSRFloatConstI(ZovManagerI* manager, double value) : ZovKSRFloatExpI(manager, value, value) {}
  bool represents(const void* key) const override { return *static_cast<const double*>(key) == min_; }
  bool isSame(const ZovKSRExprI* other) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatConstI>(); }
  void whenValueImpl(ZovKSRDemonI*) override {}
  void whenRangeImpl(ZovKSRDemonI*) override {}
};

// Makers: variable, constant and the float view of an integer expression (one per expression).
ZovKSRFloatExpI* ZovKSRFloatVar(ZovManagerI* manager, double min, double max, const char* name = nullptr);
ZovKSRFloatExpI* ZovKSRFloatConst(ZovManagerI* manager, double value, const char* name = nullptr);
ZovKSRFloatExpI* ZovKSRToFloatExp(ZovKSRIntExpI* expr);
// Activates an expression as a handle does.
ZovKSRFloatExpI* ZovKSRFloatExp(ZovKSRFloatExpI* expr);

// A goal that raises (min) or lowers the bound of a float expression to a value; text is its
// display when unnamed.
class ZovKSRFloatBoundGoalI : public ZovKSRGoalI {
public:
  ZovKSRFloatBoundGoalI(ZovKSRFloatExpI* e, double v, bool min, const char* text);
  ZovKSRGoalI* execute() override;

protected:
  const char* getClassText() const override { return text_; }

private:
  ZovKSRFloatExpI* e_;
  double v_;
  bool min_;
  const char* text_;
};

// Goals that set a float bound.
ZovKSRGoalI* ZovKSRFloatSetMin(ZovKSRFloatExpI* expr, double value);
ZovKSRGoalI* ZovKSRFloatSetMax(ZovKSRFloatExpI* expr, double value);

// Directed-rounding primitives: each sets the rounding mode and leaves it so.
double ZovFloatAddDown(double a, double b);
double ZovFloatAddUp(double a, double b);
double ZovFloatSubDown(double a, double b);
double ZovFloatSubUp(double a, double b);
double ZovFloatMulDown(double a, double b);
double ZovFloatMulUp(double a, double b);
double ZovFloatDivDown(double a, double b);
double ZovFloatDivUp(double a, double b);
double ZovFloatNextUp(double x);
double ZovFloatNextDown(double x);
double ZovFloatSqrtDown(double x);
double ZovFloatSqrtUp(double x);
