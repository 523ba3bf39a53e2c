// Demons and constraints: the propagation agents of the engine, their life cycle, names, opposites
// and the logical combinators.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/int_expr.h"
#include "zovp/kernel/word_stack.h"

class ZovKSREventHandlerI;
class ZovKSRGoalI;
class ZovQueueMonitorI;

// The default search's record of a constraint: kind (0 = the constraint itself, 1 x == a, 2 x != a,
// 3 x >= a, 5 x <= a), expression, constraint, value and two further words.
struct ZovConstraintDescriptor {
  std::int64_t kind = 0;
  ZovKSRExprI* expr = nullptr;
  ZovKSRConstraintI* constraint = nullptr;
  std::int64_t value = 0;
  std::int64_t further[2] = {0, 0};
};

class ZovKSRDemonI {
public:
  static constexpr std::int64_t Inactive = INT64_MAX;
  explicit ZovKSRDemonI(ZovManagerI* manager, void* data = nullptr)
      : manager_(manager), name_(nullptr), data_(data), activeStamp_(0) {}
  virtual ~ZovKSRDemonI();
  virtual void propagate() = 0;
  // The name when there is one, else "ZovDemonI".
  virtual void display(std::ostream& os) const;
  virtual ZovKSRExprI* getLinkedExpr() const { return nullptr; }
  // True puts the demon first in demon lists.
  virtual bool isUrgent() const { return false; }
  virtual bool isConstraint() const { return false; }

  void run();
  void runTraced(ZovQueueMonitorI* listener);
  // Runs for an event queued at push stamp p, unless the demon ran after it (or is inactive).
  // Inline: the handlers' demon loops call it for every demon of every event.
  void runForEvent(std::int64_t pushStamp, std::int64_t currentStamp, ZovQueueMonitorI* listener) {
    if (pushStamp < activeStamp_) return;
    activeStamp_ = currentStamp;
    if (listener) tellListener(listener);
    propagate();
  }
  void rewindStamp(const ZovKSREventHandlerI* handler);
  bool isActive() const { return activeStamp_ != Inactive; }
  std::int64_t getActiveStamp() const { return activeStamp_; }
  ZovManagerI* getManager() const { return manager_; }
  const char* getName() const { return name_ ? name_->name : nullptr; }
  ZovKSRObjectName* getNameRecord() const { return name_; }
  void setName(const char* name) { ZovSetObjectName(manager_, &name_, name); }
  void setObject(void* object) { ZovSetObjectObject(manager_, &name_, object); }
  void* getData() const { return data_; }

protected:
  friend class ZovManagerI;
  void tellListener(ZovQueueMonitorI* listener);
  ZovManagerI* manager_;
  ZovKSRObjectName* name_;
  void* data_;
  std::int64_t activeStamp_;
};

std::ostream& operator<<(std::ostream& os, const ZovKSRDemonI& demon);
// The name of a demon, constraint or goal, or null.
const char* ZovGetObjectName(const ZovKSRDemonI* object);

class ZovKSRConstraintI : public ZovKSRDemonI {
public:
  enum StateBits : std::int64_t {
    Added = 1,
    Posted = 2,
    Propagated = 4,
    LinkDemon = 8,
    LinkOpposite = 0x10,
    Prepared = 0x20
  };
  enum QueueBits : std::int64_t { InQueue = 1, Uncounted = 2 };

  explicit ZovKSRConstraintI(ZovManagerI* manager);
  void display(std::ostream& os) const override;
  bool isConstraint() const override { return true; }
  // Post and first propagation.
  virtual void execute();
  virtual void prePost() {}
  virtual bool isExprEventHandler() const { return false; }
  virtual void post() = 0;
  // Wraps the demon in a goal and passes it to metaPostGoal.
  virtual void metaPostDemon(ZovKSRDemonI* demon);
  virtual void metaPostGoal(ZovKSRGoalI*) {}
  // The one expression whose events are all that metaPostDemon attaches a demon to, or null. Two
  // constraints with the same one wake their demons on the same events.
  virtual const ZovKSRIntExpI* getWakingExpr() const { return nullptr; }
  virtual ZovKSRConstraintI* makeOpposite() { return nullptr; }
  virtual bool isFalse() const { return false; }
  // -1 when the constraint is false, 1 when its opposite is (made if none was), else 0: what the
  // demon of its truth variable asks at every event.
  virtual int getDecidedTruth();
  virtual int getPriority() const { return 1; }
  virtual bool isImmediate() const { return false; }
  virtual std::int64_t getTypeInfo() const;
  virtual bool isSameAs(const ZovKSRConstraintI*) const { return false; }
  virtual bool represents(const void*) const { return false; }
  virtual std::uint64_t getHashCode() const { return reinterpret_cast<std::uintptr_t>(this); }
  // Told when the constraint is added as a search decision: the solver's last-decision record
  // takes it (comparisons with a constant record their variable and value instead).
  virtual void recordDecision();
  // Links b, the constraint's own new 0-1 variable, to its truth; the base's link is the generic one
  // (reification.cpp).
  virtual void reifyWith(ZovKSRIntVarI* b);
  // A 0-1 expression equal to the constraint's truth, or null.
  virtual ZovKSRIntVarI* makeBooleanExpr() { return nullptr; }
  // Fills the default search's record of the constraint (the solver's default search asks); the base
  // writes kind 0 with the constraint itself.
  virtual void describe(ZovConstraintDescriptor& record);
  // Fills the row with the constraint over the current domains when it is a linear equality or
  // inequality of integer expressions (the propagation queue compares such rows); false otherwise.
  virtual bool getLinearRow(ZovLinearRow&) const { return false; }
  // The 0-1 variable that is 1 exactly when the constraint holds, made and linked on first use.
  ZovKSRIntVarI* getBooleanVar();

  // Queues the constraint at level 1 (first) to 5 (last).
  void push(int level);
  void pushLowPriority() { push(5); }
  ZovKSRConstraintI* getOpposite();
  ZovKSRConstraintI* getOppositeIfBuilt() const { return opposite_; }
  bool isTrue();
  void markAdded();
  void prepare();
  void setNextPending(ZovKSRConstraintI* next);
  ZovKSRConstraintI* getNextPending() const { return nextPending_; }
  void addSubConstraint(ZovKSRConstraintI* c);
  std::int64_t getState() const { return state_.getValue(); }
  bool isPosted() const { return (state_.getValue() & Posted) != 0; }
  void setStateBits(std::int64_t bits);
  std::int64_t getQueueFlags() const { return queueFlags_; }
  void setQueueFlags(std::int64_t flags) { queueFlags_ = flags; }
  ZovKSRIntExpI* getTruthVar() const { return truthVar_; }
  void setTruthVar(ZovKSRIntExpI* var) { truthVar_ = var; }

protected:
  // Execution steps shared by the base and the unary constraint.
  void postCounted(bool countPropagation);
  void propagateFirst();
  // Execution of a constraint over one expression: posted only when the expression has no events.
  void executeOver(const ZovKSRExprI* expr);
  friend class ZovManagerI;

  ZovKSRConstraintI* opposite_;
  ZovKSRConstraintI* nextPending_;
  ZovRevCell state_;
  std::int64_t queueFlags_;
  ZovKSRIntExpI* truthVar_;
};

// A constraint over one expression.
class ZovKSRUnaryConstraintI : public ZovKSRConstraintI {
public:
  explicit ZovKSRUnaryConstraintI(ZovKSRIntExpI* expr) : ZovKSRConstraintI(expr->getManager()), expr_(expr) {}
  void execute() override;
  ZovKSRIntExpI* getExpr() const { return expr_; }

protected:
  ZovKSRIntExpI* expr_;
};

class ZovKSRTrueConstraintI : public ZovKSRConstraintI {
public:
  using ZovKSRConstraintI::ZovKSRConstraintI;
  void propagate() override {}
  void post() override {}
  void metaPostDemon(ZovKSRDemonI*) override {}
  void display(std::ostream& os) const override;
  ZovKSRConstraintI* makeOpposite() override;
};

class ZovKSRFalseConstraintI : public ZovKSRConstraintI {
public:
  using ZovKSRConstraintI::ZovKSRConstraintI;
  void propagate() override;
  void post() override {}
  void metaPostDemon(ZovKSRDemonI*) override {}
  void display(std::ostream& os) const override;
  ZovKSRConstraintI* makeOpposite() override;
  bool isFalse() const override { return true; }
};

// A 0/1 expression equals 1. Its opposite is the expression equal to 0 (the same constraint as
// (1 - expr) == 1 for a 0/1 expression).
class ZovEqOneI : public ZovKSRUnaryConstraintI {
public:
  struct ZeroForm;
  ZovEqOneI(ZovKSRIntExpI* expr, std::int64_t value = 1) : ZovKSRUnaryConstraintI(expr), value_(value) {}
  void post() override;
  void propagate() override { expr_->setValue(value_); }
  void metaPostDemon(ZovKSRDemonI* demon) override { expr_->whenEvent(demon); }
  ZovKSRConstraintI* makeOpposite() override;
  bool isFalse() const override { return value_ == 1 ? expr_->getMax() == 0 : expr_->getMin() == 1; }
  // One class token per form, each drawn from the counter, so that neither can equal another
  // class's token.
  std::int64_t getTypeInfo() const override {
    return value_ == 1 ? ZovTypeIndexOf<ZovEqOneI>() : ZovTypeIndexOf<ZovEqOneI::ZeroForm>();
  }
  std::int64_t getValue() const { return value_; }
  bool isSameAs(const ZovKSRConstraintI* other) const override {
    return other->represents(expr_) && other->getTypeInfo() == getTypeInfo();
  }
  bool represents(const void* key) const override { return key == expr_; }
  std::uint64_t getHashCode() const override;
  // b is made equal to the expression (to 1 - the expression for the opposite form).
  void reifyWith(ZovKSRIntVarI* b) override;
  // Writes "(", the expression, " == 1)".
  virtual void print(std::ostream& os) const;

private:
  std::int64_t value_;
};
// The shared ZovEqOneI of an expression.
ZovKSRConstraintI* ZovKSREqOne(ZovKSRIntExpI* expr);

class KivEAComponentI;

// The engine side of a component of an evolutionary model: it knows its model component.
class ZovEAComponentI : public ZovKSRConstraintI {
public:
  explicit ZovEAComponentI(ZovManagerI* manager, const KivEAComponentI* component = nullptr)
      : ZovKSRConstraintI(manager), component_(component) {}
  const KivEAComponentI* getModelComponent() const { return component_; }

private:
  const KivEAComponentI* component_;
};

// A constraint tied to a 0/1 variable: the variable's value adds the constraint or its opposite.
// It is also the engine side of an evolutionary model's encoding.
class ZovEAEncodingI : public ZovEAComponentI {
public:
  using ZovEAComponentI::ZovEAComponentI;
  // The variable became 0: the opposite is added (error 40 when there is none).
  void addOpposite();
  // The variable became 1.
  void addSelf();
  void attachDemon(ZovKSRDemonI* demon);
  void attachDemonToOpposite(ZovKSRDemonI* demon);
};

// Runs a demon once a constraint is known to be false, then deactivates itself.
class ZovKSRWhenNotDemonI : public ZovKSRDemonI {
public:
  ZovKSRWhenNotDemonI(ZovKSRConstraintI* c, ZovKSRDemonI* d) : ZovKSRDemonI(c->getManager()), c_(c), d_(d) {}
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovKSRConstraintI* c_;
  ZovKSRDemonI* d_;
};
ZovKSRDemonI* ZovKSRWhenNot(ZovKSRConstraintI* c, ZovKSRDemonI* d);

// Fails the current branch through the object's manager.
[[noreturn]] void ZovEngineObjectFail(const ZovKSRDemonI* object, ZovKSRGoalI* goal = nullptr);

// Logical combinators over two constraints; they reduce to operands or constants first.
ZovKSRConstraintI* ZovKSRConstraintAnd(ZovKSRConstraintI* p, ZovKSRConstraintI* q);
ZovKSRConstraintI* ZovKSRConstraintOr(ZovKSRConstraintI* p, ZovKSRConstraintI* q);
ZovKSRConstraintI* ZovKSRConstraintIfThen(ZovKSRConstraintI* p, ZovKSRConstraintI* q);
ZovKSRConstraintI* ZovKSRConstraintEquiv(ZovKSRConstraintI* p, ZovKSRConstraintI* q);
ZovKSRConstraintI* ZovKSRConstraintDiffer(ZovKSRConstraintI* p, ZovKSRConstraintI* q);

// Goals that add a constraint: the first records the decision first, the second only adds.
ZovKSRGoalI* ZovGoalAddConstraint(ZovKSRConstraintI* constraint);
ZovKSRGoalI* ZovKSRAddConstraintSilent(ZovKSRConstraintI* constraint);
