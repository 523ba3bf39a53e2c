/*
 * Implements the propagation core: demons that run when something changes, constraints that are
 * demons with a posting life cycle, and the logical connectives over them. A constraint is
 * executed by freezing the manager's queue, posting it so that it watches its operands,
 * propagating it once, and unfreezing the queue. Progress is kept as state bits that are only
 * added to, and links such as names and opposites are saved with the manager before they are
 * overwritten. Each constraint may have an opposite, built on demand and linked in both
 * directions; truth tests, implication, equivalence and difference rest on it. The goals at the
 * end let a search add a constraint, with or without recording it as a decision.
 */
#include "zovp/kernel/constraint.h"

#include <cstring>
#include <ostream>

#include "zovp/kernel/decision.h"
#include "zovp/kernel/kernel_tables.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/queue_monitor.h"
#include "zovp/kernel/search.h"

// ---------------------------------------------------------------------------------------------
// Name records

ZovKSRObjectName::ZovKSRObjectName(ZovManagerI* manager, void* o, const char* n) : object(o), name(nullptr) {
  if (n) setName(manager, n);
}

void ZovKSRObjectName::setName(ZovManagerI* manager, const char* n) {
  // Compares pointers, not text: the same characters at another address are copied again.
  if (n == name) return;
  // The old pointer must be saved before either assignment below, since afterwards it could not be
  // restored.
  manager->saveValue(&name);
  if (!n) {
    name = nullptr;
    return;
  }
  std::size_t len = std::strlen(n);
  // The record keeps its own copy, so the caller may reuse its buffer. The terminator is included:
  // "abc" has len 3 and takes 4 bytes.
  char* copy = static_cast<char*>(ZovManagerAlloc(len + 1, manager));
  std::memcpy(copy, n, len + 1);
  name = copy;
}

void ZovKSRObjectName::setObject(ZovManagerI* manager, void* o) {
  if (o == object) return;
  manager->saveValue(&object);
  object = o;
}

void ZovSetObjectName(ZovManagerI* manager, ZovKSRObjectName** slot, const char* name) {
  // The record is made on first need. A null name on an empty slot allocates nothing, while on an
  // existing record it clears the name and leaves the object alone.
  if (*slot) {
    (*slot)->setName(manager, name);
  } else if (name) {
    // The slot itself is saved here, before the new record is stored in it, so undoing this also
    // takes the record out of the slot.
    manager->saveValue(slot);
    *slot = new (ZovManagerAlloc(sizeof(ZovKSRObjectName), manager)) ZovKSRObjectName(manager, nullptr, name);
  }
}

void ZovSetObjectObject(ZovManagerI* manager, ZovKSRObjectName** slot, void* object) {
  if (*slot) {
    (*slot)->setObject(manager, object);
  } else if (object) {
    // Mirrors ZovSetObjectName: the slot is saved first, and the new record carries the object
    // with no name.
    manager->saveValue(slot);
    *slot = new (ZovManagerAlloc(sizeof(ZovKSRObjectName), manager)) ZovKSRObjectName(manager, object, nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Demons

ZovKSRDemonI::~ZovKSRDemonI() = default;

void ZovKSRDemonI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "ZovDemonI";
}

std::ostream& operator<<(std::ostream& os, const ZovKSRDemonI& demon) {
  demon.display(os);
  return os;
}

const char* ZovGetObjectName(const ZovKSRDemonI* object) { return object->getName(); }

void ZovKSRDemonI::run() {
  // A deactivated demon may still be asked to run, and this test turns that into a no-op. The
  // stamp is taken before propagate, so propagate already sees the queue's current one.
  if (activeStamp_ == Inactive) return;
  activeStamp_ = manager_->getQueue()->getStamp();
  propagate();
}

void ZovKSRDemonI::runTraced(ZovQueueMonitorI* listener) {
  if (activeStamp_ == Inactive) return;
  activeStamp_ = manager_->getQueue()->getStamp();
  // The listener hears of the run after the inactive test, so a skipped demon is not reported, and
  // before propagate, so a propagation that fails is reported too.
  listener->onDemonRun(this);
  propagate();
}

void ZovKSRDemonI::tellListener(ZovQueueMonitorI* listener) { listener->onDemonRun(this); }

void ZovKSRDemonI::rewindStamp(const ZovKSREventHandlerI* handler) {
  // The stamp only moves back. With a stamp of 9, a handler pushed at 6 sets it to 6 and one
  // pushed at 12 leaves it at 9. Inactive is excluded so that rewinding cannot reactivate a demon.
  if (activeStamp_ != Inactive && handler->getPushStamp() < activeStamp_) activeStamp_ = handler->getPushStamp();
}

ZovKSRDemonI* ZovKSRWhenNot(ZovKSRConstraintI* c, ZovKSRDemonI* d) {
  return c->getManager()->make<ZovKSRWhenNotDemonI>(c, d);
}

// Waits for c_ to become false and then forwards to d_. It deactivates itself before forwarding,
// so a later run() of this demon stops at the inactive test. d_ is entered through propagate and
// not run, so its own inactive test and stamp update are bypassed.
void ZovKSRWhenNotDemonI::propagate() {
  if (!c_->isFalse()) return;
  manager_->deactivateDemon(this);
  d_->propagate();
}

void ZovKSRWhenNotDemonI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "ZovKSRWhenNotDemon";
}

void ZovEngineObjectFail(const ZovKSRDemonI* object, ZovKSRGoalI* goal) { object->getManager()->fail(goal); }

// ---------------------------------------------------------------------------------------------
// Constraints

ZovKSRConstraintI::ZovKSRConstraintI(ZovManagerI* manager)
    : ZovKSRDemonI(manager), opposite_(nullptr), nextPending_(nullptr), queueFlags_(0), truthVar_(nullptr) {
  // A new constraint has no state bits set and carries the manager's current stamp; later changes
  // go through setStateBits.
  state_.value = 0;
  state_.stamp = manager->getStamp();
}

void ZovKSRConstraintI::display(std::ostream& os) const {
  if (getName()) os << getName();
}

std::int64_t ZovKSRConstraintI::getTypeInfo() const { return ZovTypeIndexOf<ZovKSRConstraintI>(); }

void ZovKSRConstraintI::describe(ZovConstraintDescriptor& record) {
  // The whole record is reset first, so nothing from an earlier description stays in fields this
  // version does not fill.
  record = ZovConstraintDescriptor{};
  record.constraint = this;
}

// Bits are merged, not replaced: setting Posted on a constraint that is Added leaves both set. The
// write goes through the manager, which a plain assignment would bypass.
void ZovKSRConstraintI::setStateBits(std::int64_t bits) { state_.setValue(manager_, state_.getValue() | bits); }

void ZovKSRConstraintI::markAdded() { setStateBits(Added); }

void ZovKSRConstraintI::prepare() {
  ZovPropagationQueue* queue = manager_->getQueue();
  // prePost runs with the queue frozen, and Prepared is set last, so a prePost that leaves by
  // failing does not mark the constraint as prepared.
  queue->freeze();
  prePost();
  queue->unfreeze();
  setStateBits(Prepared);
}

void ZovKSRConstraintI::setNextPending(ZovKSRConstraintI* next) { manager_->setReversible(nextPending_, next); }

void ZovKSRConstraintI::addSubConstraint(ZovKSRConstraintI* c) {
  // The child takes over this constraint's Uncounted bit and keeps its other queue flags. This has
  // to come before add, because postCounted reads the bit when it decides whether to count the
  // constraint.
  c->queueFlags_ = (c->queueFlags_ & ~Uncounted) | (queueFlags_ & Uncounted);
  manager_->add(c);
}

void ZovKSRConstraintI::push(int level) {
  // The InQueue test keeps a constraint from being queued twice. Inactive constraints and pushes
  // made in edit mode are dropped silently, not delayed.
  if (activeStamp_ == Inactive || (queueFlags_ & InQueue) || manager_->isInEditMode()) return;
  manager_->getQueue()->pushConstraint(this, level);
}

void ZovKSRConstraintI::metaPostDemon(ZovKSRDemonI* demon) { metaPostGoal(ZovGoalFromDemon(demon)); }

ZovKSRConstraintI* ZovKSRConstraintI::getOpposite() {
  // Builds the opposite once and links both ends, so asking the opposite for its own opposite
  // gives this constraint back without building another. Both pointers are saved before they are
  // written. When makeOpposite returns null nothing is remembered, and the next call tries again.
  if (!opposite_) {
    manager_->saveValue(&opposite_);
    opposite_ = makeOpposite();
    if (opposite_) {
      manager_->saveValue(&opposite_->opposite_);
      opposite_->opposite_ = this;
    }
  }
  return opposite_;
}

// Truth is defined as falsity of the opposite, so this query may build and link one. A constraint
// without an opposite answers false even where it holds.
bool ZovKSRConstraintI::isTrue() {
  ZovKSRConstraintI* opposite = getOpposite();
  return opposite && opposite->isFalse();
}

// Gives -1 for false, 1 for true and 0 for undecided; 0 also covers a constraint that is not false
// and has no opposite. Falsity is tested first because it needs no opposite.
int ZovKSRConstraintI::getDecidedTruth() {
  if (isFalse()) return -1;
  return isTrue() ? 1 : 0;
}

void ZovKSRConstraintI::postCounted(bool countPropagation) {
  ZovPropagationQueue* queue = manager_->getQueue();
  if (!(queueFlags_ & Uncounted)) manager_->constraintCountUp();
  // A new propagation is counted only when the queue is empty; with work already waiting, this
  // post belongs to the propagation under way.
  if (countPropagation && queue->isEmpty()) manager_->countPropagation();
  // The listener is fetched once, so beforePost and afterPost reach the same object even if post
  // changes the manager's listener.
  ZovQueueMonitorI* listener = manager_->getPropagationListener();
  if (listener) listener->beforePost(this);
  post();
  if (listener) listener->afterPost(this);
}

// Ends what execute and executeOver begin: the unfreeze below pairs with their freeze, so a caller
// must have frozen the queue. Posted is set before propagate, so an execute of the same constraint
// from inside its propagation returns at once. Propagated is set only after propagate has
// returned.
void ZovKSRConstraintI::propagateFirst() {
  setStateBits(Posted);
  ZovQueueMonitorI* listener = manager_->getPropagationListener();
  if (listener) listener->beforePropagate(this);
  propagate();
  if (listener) listener->afterPropagate(this);
  setStateBits(Propagated);
  manager_->getQueue()->unfreeze();
}

// Runs the constraint at most once per Posted state. Its truth variable becomes 1 and the
// opposite's becomes 0 before post, so posting already sees both values. If the opposite is posted
// too, the two contradict each other and the manager fails.
void ZovKSRConstraintI::execute() {
  if (state_.getValue() & Posted) return;
  if (truthVar_) truthVar_->setValue(1);
  if (opposite_) {
    if (opposite_->isPosted()) manager_->fail();
    if (opposite_->truthVar_) opposite_->truthVar_->setValue(0);
  }
  manager_->getQueue()->freeze();
  postCounted(true);
  propagateFirst();
}

// Differs from execute in having no early return: a repeated call skips posting but propagates
// again. Posting is also skipped when the expression is already active, and it is not counted as a
// new propagation.
void ZovKSRConstraintI::executeOver(const ZovKSRExprI* expr) {
  if (truthVar_) truthVar_->setValue(1);
  if (opposite_) {
    if (opposite_->isPosted()) manager_->fail();
    if (opposite_->getTruthVar()) opposite_->getTruthVar()->setValue(0);
  }
  manager_->getQueue()->freeze();
  if (!expr->isActive() && !isPosted()) postCounted(false);
  propagateFirst();
}

void ZovKSRUnaryConstraintI::execute() { executeOver(expr_); }

void ZovKSRTrueConstraintI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "TrueConstraint";
}

// The true and false constraints make each other, and getOpposite links the pair, so going back
// and forth between them creates no further objects.
ZovKSRConstraintI* ZovKSRTrueConstraintI::makeOpposite() { return manager_->make<ZovKSRFalseConstraintI>(manager_); }

void ZovKSRFalseConstraintI::propagate() { manager_->fail(); }

void ZovKSRFalseConstraintI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "FalseConstraint";
}

ZovKSRConstraintI* ZovKSRFalseConstraintI::makeOpposite() { return manager_->make<ZovKSRTrueConstraintI>(manager_); }

// ---------------------------------------------------------------------------------------------
// Equal-to-one constraints and encodings

void ZovEqOneI::post() {
  if (!expr_->isVar()) expr_->whenEvent(this);
}

// Relies on value_ being 0 or 1: 1 - 1 gives 0 and 1 - 0 gives 1, so the opposite says the
// expression equals the other value.
ZovKSRConstraintI* ZovEqOneI::makeOpposite() { return manager_->make<ZovEqOneI>(expr_, 1 - value_); }

// Must stay the same formula as the lookup key in ZovKSREqOne. With type index 2 and an expression
// at address 4096 it gives 2 * 537 + 1024 * 3 = 4146. value_ is not part of the hash.
std::uint64_t ZovEqOneI::getHashCode() const {
  return static_cast<std::uint64_t>(getTypeInfo() * 537 +
                                    static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(expr_) / 4) * 3);
}

void ZovEqOneI::print(std::ostream& os) const { os << "(" << *expr_ << " == " << value_ << ")"; }

ZovKSRConstraintI* ZovKSREqOne(ZovKSRIntExpI* expr) {
  ZovManagerI* m = expr->getManager();
  std::int64_t typeInfo = ZovTypeIndexOf<ZovEqOneI>();
  auto hash = static_cast<std::uint64_t>(typeInfo * 537 +
                                         static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(expr) / 4) * 3);
  // Constraints made here are shared per expression: a second request finds the first one.
  // Opposites made by makeOpposite are not entered by this function.
  if (ZovKSRConstraintI* c = m->getConstraintTable()->findConstraint(hash, typeInfo, expr)) return c;
  auto* c = m->make<ZovEqOneI>(expr);
  m->getConstraintTable()->insert(c, hash);
  return c;
}

void ZovEAEncodingI::addOpposite() {
  ZovKSRConstraintI* opposite = getOpposite();
  // The stock reporter throws here, so the lines below are reached with an opposite in hand.
  if (!opposite) manager_->getErrorReporter()->reportPointer(40, "constraint without opposite", " ", this);
  setStateBits(LinkOpposite);
  manager_->add(opposite);
}

void ZovEAEncodingI::addSelf() { manager_->add(this); }

void ZovEAEncodingI::attachDemon(ZovKSRDemonI* demon) {
  metaPostDemon(demon);
  setStateBits(LinkDemon);
}

void ZovEAEncodingI::attachDemonToOpposite(ZovKSRDemonI* demon) {
  // The demon is wrapped so that it runs when the opposite turns out false, not on every event of
  // the opposite. Without an opposite nothing is attached.
  if (ZovKSRConstraintI* opposite = getOpposite()) opposite->metaPostDemon(ZovKSRWhenNot(opposite, demon));
}

// ---------------------------------------------------------------------------------------------
// Combinators. Without the 0/1 variables of the constraint library, conjunction and disjunction
// that do not reduce are kernel constraints: the conjunction adds both operands, the disjunction
// watches both (through their metaPostDemon) and adds the one that remains when the other is false;
// implication, equivalence and difference are built from them and the operands' opposites.

namespace {
// A connective over two constraints: what waits on it waits on both operands, and its opposite is
// the dual connective over the operands' opposites (De Morgan), when both have one.
template <ZovKSRConstraintI* (*Dual)(ZovKSRConstraintI*, ZovKSRConstraintI*)>
class ConnectiveConstraintI : public ZovKSRConstraintI {
public:
  ConnectiveConstraintI(ZovKSRConstraintI* p, ZovKSRConstraintI* q)
      : ZovKSRConstraintI(p->getManager()), p_(p), q_(q) {}
  // The demon is attached to both operands, so either one may trigger it and it may be triggered
  // more than once.
  void metaPostDemon(ZovKSRDemonI* d) override {
    p_->metaPostDemon(d);
    q_->metaPostDemon(d);
  }
  ZovKSRConstraintI* makeOpposite() override {
    ZovKSRConstraintI* np = p_->getOpposite();
    // The second opposite is not built when the first is missing, since the dual needs both. For p
    // and q the result is (not p) or (not q).
    ZovKSRConstraintI* nq = np ? q_->getOpposite() : nullptr;
    return nq ? Dual(np, nq) : nullptr;
  }

protected:
  ZovKSRConstraintI* p_;
  ZovKSRConstraintI* q_;
};

// A conjunction has nothing to wait for: post watches nothing, and the first propagation hands
// both operands to the manager as subconstraints. One false operand makes the whole false.
class AndConstraintI : public ConnectiveConstraintI<ZovKSRConstraintOr> {
public:
  using ConnectiveConstraintI::ConnectiveConstraintI;
  void post() override {}
  void propagate() override {
    addSubConstraint(p_);
    addSubConstraint(q_);
  }
  bool isFalse() const override { return p_->isFalse() || q_->isFalse(); }
};

// A disjunction watches both operands and stays passive until one is false; then the other must
// hold and is added. With p false and q open, q is added; with both false, the manager fails.
class OrConstraintI : public ConnectiveConstraintI<ZovKSRConstraintAnd> {
public:
  using ConnectiveConstraintI::ConnectiveConstraintI;
  void post() override {
    p_->metaPostDemon(this);
    q_->metaPostDemon(this);
  }
  void propagate() override {
    bool pf = p_->isFalse();
    bool qf = q_->isFalse();
    if (pf && qf) manager_->fail();
    // Neither operand is false yet, so the constraint stays active and waits for the next event.
    if (!pf && !qf) return;
    // Deactivated before the add, so that later events on the operands do not add the remaining
    // one a second time.
    manager_->deactivateDemon(this);
    addSubConstraint(pf ? q_ : p_);
  }
  bool isFalse() const override { return p_->isFalse() && q_->isFalse(); }
};

// p's opposite when it has been built, without building one.
ZovKSRConstraintI* builtOpposite(ZovKSRConstraintI* p) { return p->getOppositeIfBuilt(); }
// Weaker than isTrue: with no opposite built yet it says false, even for a constraint that holds.
// The callers use it just for shortcuts, where a missed one costs an extra object and not a wrong
// answer.
bool isKnownTrue(ZovKSRConstraintI* p) {
  ZovKSRConstraintI* o = builtOpposite(p);
  return o && o->isFalse();
}
}  // namespace

// Returns the conjunction, reduced where the operands' present state allows it: equal operands
// give p, a constraint and its built opposite give the false constraint, and a known true operand
// drops out. The result is only returned, not added to the manager. Both operands must be
// non-null.
ZovKSRConstraintI* ZovKSRConstraintAnd(ZovKSRConstraintI* p, ZovKSRConstraintI* q) {
  ZovManagerI* m = p->getManager();
  ZovKSRConstraintI* t = m->getTrueConstraint();
  ZovKSRConstraintI* f = t->getOpposite();
  if (p == q) return p;
  if (builtOpposite(p) == q) return f;
  if (p->isFalse() || q->isFalse()) return f;
  if (isKnownTrue(p)) return q;
  if (isKnownTrue(q)) return p;
  return m->make<AndConstraintI>(p, q);
}

// The dual of the conjunction: a false operand drops out, while a true one or a pair of opposites
// gives the true constraint. Falsity is tested first because it needs no opposite.
ZovKSRConstraintI* ZovKSRConstraintOr(ZovKSRConstraintI* p, ZovKSRConstraintI* q) {
  ZovManagerI* m = p->getManager();
  ZovKSRConstraintI* t = m->getTrueConstraint();
  if (p == q) return p;
  if (builtOpposite(p) == q) return t;
  if (p->isFalse()) return q;
  if (q->isFalse()) return p;
  if (isKnownTrue(p) || isKnownTrue(q)) return t;
  return m->make<OrConstraintI>(p, q);
}

// The general cases of implication, equivalence and difference are stated through opposites: they
// need one for the operands involved (null otherwise).
ZovKSRConstraintI* ZovKSRConstraintIfThen(ZovKSRConstraintI* p, ZovKSRConstraintI* q) {
  ZovManagerI* m = p->getManager();
  // A false premise, or a conclusion equal to the premise, makes the implication hold. A true
  // premise needs no case of its own: its opposite is false, so the disjunction below reduces to
  // q.
  if (p == q || p->isFalse()) return m->getTrueConstraint();
  ZovKSRConstraintI* np = p->getOpposite();
  return np ? ZovKSRConstraintOr(np, q) : nullptr;
}

// A decided operand reduces the equivalence to the other one or to its opposite, so a false p can
// give null when q has no opposite. The general form is (not p or q) and (p or not q): with p true
// and q false the first half is violated.
ZovKSRConstraintI* ZovKSRConstraintEquiv(ZovKSRConstraintI* p, ZovKSRConstraintI* q) {
  ZovManagerI* m = p->getManager();
  ZovKSRConstraintI* t = m->getTrueConstraint();
  if (p == q) return t;
  if (builtOpposite(p) == q) return t->getOpposite();
  if (p->isFalse()) return q->getOpposite();
  if (q->isFalse()) return p->getOpposite();
  if (isKnownTrue(p)) return q;
  if (isKnownTrue(q)) return p;
  ZovKSRConstraintI* np = p->getOpposite();
  ZovKSRConstraintI* nq = q->getOpposite();
  if (!np || !nq) return nullptr;
  return ZovKSRConstraintAnd(ZovKSRConstraintOr(np, q), ZovKSRConstraintOr(p, nq));
}

// Mirrors the equivalence with the results exchanged. The general form is (p or q) and (not p or
// not q): the first half excludes both being false, the second both being true.
ZovKSRConstraintI* ZovKSRConstraintDiffer(ZovKSRConstraintI* p, ZovKSRConstraintI* q) {
  ZovManagerI* m = p->getManager();
  ZovKSRConstraintI* t = m->getTrueConstraint();
  if (p == q) return t->getOpposite();
  if (builtOpposite(p) == q) return t;
  if (p->isFalse()) return q;
  if (q->isFalse()) return p;
  if (isKnownTrue(p)) return q->getOpposite();
  if (isKnownTrue(q)) return p->getOpposite();
  ZovKSRConstraintI* np = p->getOpposite();
  ZovKSRConstraintI* nq = q->getOpposite();
  if (!np || !nq) return nullptr;
  return ZovKSRConstraintAnd(ZovKSRConstraintOr(p, q), ZovKSRConstraintOr(np, nq));
}

// ---------------------------------------------------------------------------------------------
// Goals that add a constraint

void ZovKSRConstraintI::recordDecision() {
  if (ZovDecisionRecord* record = manager_->getDecisionRecord()) ZovDecision::initConstraint(manager_, *record, this);
}

namespace {
class AddConstraintGoalI : public ZovKSRGoalI {
public:
  AddConstraintGoalI(ZovKSRConstraintI* c, bool silent) : ZovKSRGoalI(c->getManager()), c_(c), silent_(silent) {}
  ZovKSRGoalI* execute() override {
    // Recorded before the add, so the decision record already names this constraint if adding it
    // fails. The silent form leaves the record as it was.
    if (!silent_) c_->recordDecision();
    manager_->add(c_);
    return nullptr;
  }

protected:
  const char* getClassText() const override {
    return silent_ ? "ZovAddConstraintSilentAux" : "ZovAddConstraintInternal";
  }

private:
  ZovKSRConstraintI* c_;
  bool silent_;
};
}  // namespace

ZovKSRGoalI* ZovGoalAddConstraint(ZovKSRConstraintI* c) {
  // Checked before the handle is used, because the next line dereferences c; the report aborts the
  // program and does not return.
  if (!c) ZovKSRReportEmptyHandle(39, "empty handle", "ZovGoal::ZovGoal(ZovConstraint)");
  return c->getManager()->make<AddConstraintGoalI>(c, false);
}

// Has no null check, unlike ZovGoalAddConstraint, so the caller must pass a real constraint.
ZovKSRGoalI* ZovKSRAddConstraintSilent(ZovKSRConstraintI* c) {
  return c->getManager()->make<AddConstraintGoalI>(c, true);
}
