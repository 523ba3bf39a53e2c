/*
 * Represents cumul functions as trees whose leaves are atoms and whose inner nodes are sums and
 * negations, and takes the minimum or maximum of such a function over a window. The operators
 * build the trees; visitors, the writer and the copying code then walk them. Since adding terms
 * one by one gives very long chains, writing and atom visits run on explicit stacks and cloning
 * prepares the chain's operands beforehand, so none of them recurses along the chain. During an
 * atom visit one sign variable is shared by the caller, the walk and the visitor, and it has its
 * old value again when the walk ends.
 */
#include "kiv/scheduling/cumul_function.h"

#include <ostream>
#include <vector>

#include "kiv/copy_table.h"
#include "kiv/env.h"
#include "kiv/scheduling/interval_var.h"
#include "sched_operands.h"

using namespace kiv_sched;

KIV_RTTI_DEFINE(KivCumulFunctionExprI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivCumulFunctionExprI)
KIV_RTTI_DEFINE(KivCumulAtomI, KivCumulFunctionExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivCumulAtomI)
KIV_RTTI_DEFINE(KivAddCumulFunctionsI, KivCumulFunctionExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAddCumulFunctionsI)
KIV_RTTI_DEFINE(KivNegateCumulFunctionI, KivCumulFunctionExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNegateCumulFunctionI)
KIV_RTTI_DEFINE(KivAdvCumulAtomI, KivCumulFunctionExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvCumulAtomI)
KIV_RTTI_DEFINE(KivCumulMinMaxExprI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivCumulMinMaxExprI)
KIV_RTTI_DEFINE(KivCumulHeightExprI, KivIntExprI)

namespace {

// Sum operands nested deeper than this are written as "( ... + ...)".
constexpr int SimpleDepth = 24;

// A null argument gives null here and in asNegation, so callers can pass operands on without
// testing them first.
const KivAddCumulFunctionsI* asSum(const KivExtractableI* x) { return dynamic_cast<const KivAddCumulFunctionsI*>(x); }

const KivNegateCumulFunctionI* asNegation(const KivExtractableI* x) {
  return dynamic_cast<const KivNegateCumulFunctionI*>(x);
}

// Whether x is an atom, or a negation or sum of simple operands, within `depth` levels. Right
// operands and negations are followed in a loop; left operands recurse at most `depth` levels.
bool isSimple(const KivCumulFunctionExprI* x, int depth) {
  // Each turn goes down one level and spends one unit of depth. The left operand gets the same
  // reduced depth through the recursive call that the right one gets through the loop.
  for (;;) {
    // Tested before the depth, so an atom reached with no levels left is still simple. A missing
    // operand counts as simple too.
    if (x == nullptr || x->isAtom()) return true;
    if (depth < 1) return false;
    if (const KivNegateCumulFunctionI* negation = asNegation(x)) {
      x = negation->getOperand();
    } else if (const KivAddCumulFunctionsI* sum = asSum(x)) {
      if (!isSimple(sum->getLeft(), depth - 1)) return false;
      x = sum->getRight();
    } else {
      // A node that is neither atom, sum nor negation, such as a conditional or an aggregate,
      // makes the whole expression not simple, whatever its depth.
      return false;
    }
    --depth;
  }
}

// Count an atom as level 0 and a sum or negation as one more than its highest operand. A sum of
// level 25 has operands of level 24 at most and is not deep; a sum of level 26 is. A sum of any
// level is also deep if it holds a conditional or an aggregate.
bool isDeepSum(const KivExtractableI* x) {
  const KivAddCumulFunctionsI* sum = asSum(x);
  return sum != nullptr && (!isSimple(sum->getLeft(), SimpleDepth) || !isSimple(sum->getRight(), SimpleDepth));
}

// Writes sums and negations with an explicit stack, so that long chains of either cost no stack
// depth; every other object writes itself.
class CumulWriter {
public:
  explicit CumulWriter(std::ostream& os) : os_(os) {}

  // The root enters as Display, so it is always written by its structure, even if it has a name
  // and even if it is a deep sum; shortening starts with its operands.
  void run(const KivCumulFunctionExprI* root) {
    push(Display, root);
    while (!work_.empty()) {
      // Copied out before the pop, because the cases below push onto the same vector and may move
      // its storage.
      Item item = work_.back();
      work_.pop_back();
      switch (item.mode) {
        case Text:
          os_ << item.text;
          break;
        case Operand:
          operand(item.node);
          break;
        case NameOrDisplay:
          // A missing operand writes nothing; the brackets and the plus sign around it still
          // appear.
          if (item.node == nullptr) break;
          if (item.node->getName() != nullptr)
            os_ << item.node->getName();
          else
            push(Display, item.node);
          break;
        case Display:
          display(item.node);
          break;
      }
    }
  }

private:
  // Operand may shorten a deep sum, NameOrDisplay prefers the name, and Display writes the
  // structure. An item uses either node or text, and the other one is null.
  enum Mode { Text, Operand, NameOrDisplay, Display };
  struct Item {
    Mode mode;
    const KivExtractableI* node;
    const char* text;
  };

  void push(Mode mode, const KivExtractableI* node) { work_.push_back({mode, node, nullptr}); }
  void text(const char* t) { work_.push_back({Text, nullptr, t}); }

  // An operand of a sum.
  void operand(const KivExtractableI* x) {
    // Comes before any look at the name, so a deep sum is shortened as an operand even when it has
    // a name.
    if (isDeepSum(x)) {
      os_ << "( ... + ...)";
      return;
    }
    const KivNegateCumulFunctionI* negation = asNegation(x);
    // A negation of a deep sum has to be caught here: once passed on, it would be displayed, and
    // its operand is pushed as NameOrDisplay, which does not shorten.
    if (negation != nullptr && isDeepSum(negation->getOperand())) {
      os_ << "(- ( ... + ...))";
      return;
    }
    push(NameOrDisplay, x);
  }

  // Pushed in reverse order of writing.
  void display(const KivExtractableI* x) {
    // The stack returns the last push first. For a + (-b) with named atoms, "[" comes out first,
    // then a, " + ", and the negation, which pushes its own three parts above the waiting "]". The
    // result is "[a + [- b]]".
    if (const KivAddCumulFunctionsI* sum = asSum(x)) {
      text("]");
      push(Operand, sum->getRight());
      text(" + ");
      push(Operand, sum->getLeft());
      text("[");
    } else if (const KivNegateCumulFunctionI* negation = asNegation(x)) {
      text("]");
      push(NameOrDisplay, negation->getOperand());
      text("[- ");
    } else if (x != nullptr) {
      // Neither a sum nor a negation, so this call cannot come straight back to a new writer for
      // the same node.
      x->display(os_);
    }
  }

  std::ostream& os_;
  std::vector<Item> work_;
};

// Walks the leaves below sums and negations with an explicit stack, so that long chains cost no
// stack depth; every other node walks its own leaves. A null entry marks the end of a negation's
// operand: the sign turns back there, also when a visitor's failure leaves the walk early.
class AtomWalk {
public:
  // Keeps a reference to the caller's sign and changes it in place, so the visitor sees the sign
  // of the leaf at hand through the same variable.
  explicit AtomWalk(KivInt& sign) : sign_(sign) {}
  // After a complete walk the stack is empty and nothing happens here. If a visitor throws below
  // two open negations, two null entries are left and the sign is turned twice, back to what the
  // caller passed in.
  ~AtomWalk() {
    for (KivCumulFunctionExprI* node : work_)
      if (node == nullptr) sign_ = -sign_;
  }
  // A copy would hold the same null entries and the same sign reference, and its destructor would
  // turn the sign back a second time.
  AtomWalk(const AtomWalk&) = delete;
  AtomWalk& operator=(const AtomWalk&) = delete;

  void run(KivCumulFunctionExprI* root, KivCumulFunctionExprI::AtomVisitor& visitor) {
    work_.push_back(root);
    while (!work_.empty()) {
      KivCumulFunctionExprI* node = work_.back();
      work_.pop_back();
      if (node == nullptr) {
        sign_ = -sign_;
      } else if (auto* sum = dynamic_cast<KivAddCumulFunctionsI*>(node)) {
        // Right goes in first so that left comes out first: leaves are visited from left to right,
        // as they are written.
        pushOperand(sum->getRight());
        pushOperand(sum->getLeft());
      } else if (auto* negation = dynamic_cast<KivNegateCumulFunctionI*>(node)) {
        // The null entry lies below the operand, so it comes up only after everything under the
        // operand has been visited. For a - b with sign 1, a is visited with 1, the sign turns to
        // -1, b is visited with -1, and the null entry restores 1.
        work_.push_back(nullptr);
        pushOperand(negation->getOperand());
        sign_ = -sign_;
      } else {
        // Atoms, conditionals and aggregates decide for themselves what to report. The sign is
        // passed by reference, so a visitor that changed it would affect the leaves that follow.
        node->visitAtoms(visitor, sign_);
      }
    }
  }

private:
  // Missing operands must not reach the stack, where null means the end of a negation and would
  // turn the sign.
  void pushOperand(KivCumulFunctionExprI* operand) {
    if (operand != nullptr) work_.push_back(operand);
  }

  KivInt& sign_;
  std::vector<KivCumulFunctionExprI*> work_;
};

// The operands of sums (right first) and negations, in the order their copies ask for them.
bool cumulFunctionChainOperands(KivExtractableI* x, std::vector<KivExtractableI*>& operands) {
  if (auto* sum = dynamic_cast<KivAddCumulFunctionsI*>(x)) {
    operands.push_back(sum->getRight());
    operands.push_back(sum->getLeft());
    return true;
  }
  if (auto* negation = dynamic_cast<KivNegateCumulFunctionI*>(x)) {
    operands.push_back(negation->getOperand());
    return true;
  }
  return false;
}

void walkAtoms(KivCumulFunctionExprI* root, KivCumulFunctionExprI::AtomVisitor& visitor, KivInt& sign) {
  // The walk is a temporary, so its destructor restores the sign at the end of this statement, or
  // while an exception passes through.
  AtomWalk(sign).run(root, visitor);
}

void displayRange(std::ostream& os, KivInt lo, KivInt hi) {
  os << lo;
  // Equal bounds are written once: 3 and 3 give "3", 2 and 5 give "2..5".
  if (lo != hi) os << ".." << hi;
}

}  // namespace

// ---- the root -------------------------------------------------------------------------------------------

KivCumulFunctionExprI::AtomVisitor::~AtomVisitor() = default;

KivCumulFunctionExprI::~KivCumulFunctionExprI() = default;

// Default for every kind without its own test. A sum of two zero atoms therefore also answers
// false, though a visit to it reports no atom.
bool KivCumulFunctionExprI::isZero() const { return false; }

void KivCumulFunctionExprI::visitSubExtractables(KivExtractableVisitor* visitor) { visitAll(this, visitor, {}); }

// ---- atoms ----------------------------------------------------------------------------------------------

namespace {
// atStart matters for steps only; a pulse ignores it.
KivInt kindFlags(bool isStep, bool atStart) {
  if (!isStep) return KivCumulAtomI::Pulse;
  return atStart ? KivCumulAtomI::StepAtStart : KivCumulAtomI::StepAtEnd;
}
}  // namespace

// With an interval the fixed times are unused and set to 0 and NoEnd. Without one the atom is
// marked Fixed and both times are 0.
KivCumulAtomI::KivCumulAtomI(KivEnvI* env, KivIntervalVarI* interval, KivInt heightMin, KivInt heightMax, bool isStep,
                             bool atStart, const char* name)
    : KivCumulFunctionExprI(env, name),
      interval_(interval),
      start_(0),
      end_(interval != nullptr ? NoEnd : 0),
      heightMin_(heightMin),
      heightMax_(heightMax),
      flags_(Cumul | kindFlags(isStep, atStart) | (interval != nullptr ? 0 : Fixed)) {}

// An atom at given times: always Fixed, with one height used as both minimum and maximum.
KivCumulAtomI::KivCumulAtomI(KivEnvI* env, KivInt start, KivInt end, KivInt height, bool isStep, bool atStart,
                             const char* name)
    : KivCumulFunctionExprI(env, name),
      interval_(nullptr),
      start_(start),
      end_(end),
      heightMin_(height),
      heightMax_(height),
      flags_(Fixed | Cumul | kindFlags(isStep, atStart)) {}

// Takes the flags as they are, for clones and for the empty function. The caller must see to it
// that Fixed agrees with the absence of an interval; start and end are kept only if there is none.
KivCumulAtomI::KivCumulAtomI(KivEnvI* env, KivIntervalVarI* interval, KivInt start, KivInt end, KivInt heightMin,
                             KivInt heightMax, KivInt flags, const char* name)
    : KivCumulFunctionExprI(env, name),
      interval_(interval),
      start_(interval != nullptr ? 0 : start),
      end_(interval != nullptr ? NoEnd : end),
      heightMin_(heightMin),
      heightMax_(heightMax),
      flags_(flags) {}

KivCumulAtomI::~KivCumulAtomI() = default;

bool KivCumulAtomI::isAtom() const { return true; }

// Only a fixed atom can be zero. One that is not fixed answers false even at height 0.
bool KivCumulAtomI::isZero() const { return isFixed() && heightMin_ == 0 && heightMax_ == 0; }

void KivCumulAtomI::visitAtoms(AtomVisitor& visitor, KivInt& sign) {
  // Zero atoms are dropped here, so the zero function that starts a running sum never reaches the
  // visitor.
  if (!isZero()) visitor.visit(this, sign);
}

bool KivCumulAtomI::hasDecisionVar() { return true; }

KivExtractableI* KivCumulAtomI::makeClone(KivEnvI* env) const {
  // Passing flags_ through, and not a step or pulse choice, also preserves flags that the other
  // two constructors never set, such as those of state and condition atoms.
  return new (env) KivCumulAtomI(env, copyOf(env, interval_), start_, end_, heightMin_, heightMax_, flags_, getName());
}

void KivCumulAtomI::endIfUsingMarked() {
  // A fixed atom has no operand that could go, so it is left alone.
  if (interval_ != nullptr && isGone(interval_)) env_->destroyExtractable(this, 0);
}

void KivCumulAtomI::visitSubExtractables(KivExtractableVisitor* visitor) { visitAll(this, visitor, {interval_}); }

// The body between the brackets: the family and record kind, the time, the state part, then the
// kind of change and its level.
void KivCumulAtomI::display(std::ostream& os) const {
  displayNameOr(os, this, "KivCumulAtom");
  os << "[";
  const bool condition = (flags_ & Condition) != 0;
  os << ((flags_ & State) != 0 ? "state:" : "cumul:") << (condition ? ":condition:" : ":change:");
  // For example, a fixed pulse from 0 to 10 with height 3 gives "[cumul::change:0:pulse:level:3]".
  // A change shows only its start; the end appears for conditions.
  if (!isFixed())
    displayOperand(os, interval_);
  else if (!condition)
    os << start_;
  else
    displayRange(os, start_, end_);
  if ((flags_ & State) != 0) {
    if ((flags_ & NoState) != 0) {
      os << ":no";
    } else if ((flags_ & Align) != 0) {
      const bool alignStart = (flags_ & AlignStart) != 0;
      const bool alignEnd = (flags_ & AlignEnd) != 0;
      os << ":align";
      if (alignStart && alignEnd)
        os << ":start-end";
      else if (alignStart)
        os << ":start";
      else if (alignEnd)
        os << ":end";
    }
    if ((flags_ & Range) != 0) {
      os << ":range:";
      displayRange(os, heightMin_, end_);
    }
  }
  if ((flags_ & Cumul) != 0) {
    if (!condition) {
      // The first match wins: an atom with both Ramp and Pulse is written as a ramp, and one with
      // neither as a step.
      if ((flags_ & Ramp) != 0) {
        os << ":ramp";
      } else if ((flags_ & Pulse) != 0) {
        os << ":pulse";
      } else {
        os << ":step";
        // The side is written only for a step on an interval, where it tells which end the step
        // follows. A fixed step already shows its single time.
        if (!isFixed()) os << ((flags_ & StepAtStart) != 0 ? ":start" : ":end");
      }
    }
    os << ":level:";
    displayRange(os, heightMin_, heightMax_);
  }
  os << "]";
}

// ---- sums -----------------------------------------------------------------------------------------------

KivAddCumulFunctionsI::KivAddCumulFunctionsI(KivCumulFunctionExprI* left, KivCumulFunctionExprI* right)
    : KivCumulFunctionExprI(left->getEnv()), left_(left), right_(right) {}

KivAddCumulFunctionsI::~KivAddCumulFunctionsI() = default;

bool KivAddCumulFunctionsI::isAtom() const { return false; }

void KivAddCumulFunctionsI::visitAtoms(AtomVisitor& visitor, KivInt& sign) { walkAtoms(this, visitor, sign); }

// Answers true without asking the operands, so a sum of fixed atoms says the same.
bool KivAddCumulFunctionsI::hasDecisionVar() { return true; }

// Long chains of sums and negations are copied from their far end (copyChainAhead); asked outside
// a copy operation, the copy is made through one.
KivExtractableI* KivAddCumulFunctionsI::makeClone(KivEnvI* env) const {
  auto* self = const_cast<KivAddCumulFunctionsI*>(this);
  if (!KivCopyChainAhead(env, self, cumulFunctionChainOperands)) return env->getCopy(self);
  // Right before left, the same order in which cumulFunctionChainOperands lists them. Keep the two
  // in step when changing either.
  KivCumulFunctionExprI* right = copyOf(env, right_);
  KivCumulFunctionExprI* left = copyOf(env, left_);
  // The constructor takes its environment from the left operand, so the node is allocated in that
  // same environment. The left operand must not be null.
  return new (left->getEnv()) KivAddCumulFunctionsI(left, right);
}

void KivAddCumulFunctionsI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {left_, right_});
}

void KivAddCumulFunctionsI::display(std::ostream& os) const { CumulWriter(os).run(this); }

// ---- negations ------------------------------------------------------------------------------------------

KivNegateCumulFunctionI::KivNegateCumulFunctionI(KivCumulFunctionExprI* operand)
    : KivCumulFunctionExprI(operand->getEnv()), operand_(operand) {}

KivNegateCumulFunctionI::~KivNegateCumulFunctionI() = default;

bool KivNegateCumulFunctionI::isAtom() const { return false; }

void KivNegateCumulFunctionI::visitAtoms(AtomVisitor& visitor, KivInt& sign) { walkAtoms(this, visitor, sign); }

bool KivNegateCumulFunctionI::hasDecisionVar() { return true; }

KivExtractableI* KivNegateCumulFunctionI::makeClone(KivEnvI* env) const {
  auto* self = const_cast<KivNegateCumulFunctionI*>(this);
  // Negations share the operand function with sums, so a chain that mixes both kinds is prepared
  // as one.
  if (!KivCopyChainAhead(env, self, cumulFunctionChainOperands)) return env->getCopy(self);
  KivCumulFunctionExprI* operand = copyOf(env, operand_);
  return new (operand->getEnv()) KivNegateCumulFunctionI(operand);
}

void KivNegateCumulFunctionI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {operand_});
}

void KivNegateCumulFunctionI::display(std::ostream& os) const { CumulWriter(os).run(this); }

// ---- atoms of the language runtime ------------------------------------------------------------------------

KivAdvCumulAtomI::KivAdvCumulAtomI(KivEnvI* env, KivNumExprI* height, const char* name)
    : KivCumulFunctionExprI(env, name), height_(height) {}

KivAdvCumulAtomI::~KivAdvCumulAtomI() = default;

// Counts as an atom, so sums over it can be written in full.
bool KivAdvCumulAtomI::isAtom() const { return true; }

// Reported whatever its height: the height is an expression here and there is no zero test as in
// KivCumulAtomI.
void KivAdvCumulAtomI::visitAtoms(AtomVisitor& visitor, KivInt& sign) { visitor.visit(this, sign); }

bool KivAdvCumulAtomI::hasDecisionVar() { return true; }

void KivAdvCumulAtomI::visitSubExtractables(KivExtractableVisitor* visitor) {
  if (height_ != nullptr) visitor->visitChild(this, height_);
}

// ---- the smallest or largest value over a window ------------------------------------------------------

namespace {
KivNum evaluateMinMax(KivModelEvaluatorI* evaluator, KivCumulMinMaxExprI* self) {
  return static_cast<KivNum>(evaluator->evaluate(self));
}
}  // namespace

// Null until a hook is installed. It is static, so one hook serves all expressions of this class.
KivCumulMinMaxExprI::EvalHook KivCumulMinMaxExprI::Evaluator = nullptr;

KivCumulMinMaxExprI::KivCumulMinMaxExprI(KivEnvI* env, KivInt isMin, KivCumulFunctionExprI* function,
                                         KivIntExprI* start, KivIntExprI* end, const char* name)
    : KivIntExprI(env, name), isMin_(isMin), function_(function), startExpr_(start), endExpr_(end) {}

// This form fixes the window by numbers and passes no expressions; the other one passes
// expressions and leaves the two numbers at their defaults.
KivCumulMinMaxExprI::KivCumulMinMaxExprI(KivEnvI* env, KivInt isMin, KivCumulFunctionExprI* function, KivInt start,
                                         KivInt end, const char* name)
    : KivIntExprI(env, name), isMin_(isMin), function_(function), startValue_(start), endValue_(end) {}

KivCumulMinMaxExprI::~KivCumulMinMaxExprI() = default;

KivNum KivCumulMinMaxExprI::eval(KivAlgorithmI* algorithm) {
  return evalThroughHook(Evaluator, algorithm, this,
                         "KivCumulMinMaxExprI::eval(const KivAlgorithm) const not implemented", &evaluateMinMax);
}

bool KivCumulMinMaxExprI::hasDecisionVar() { return true; }

KivExtractableI* KivCumulMinMaxExprI::makeClone(KivEnvI* env) const {
  KivCumulFunctionExprI* function = copyOf(env, function_);
  // Built with the numbers first and given the expressions afterwards, so one path clones both
  // forms, and either bound keeps its number and its expression.
  auto* copy = new (env) KivCumulMinMaxExprI(env, isMin_, function, startValue_, endValue_, getName());
  copy->startExpr_.reset(copyOf(env, static_cast<KivIntExprI*>(startExpr_)));
  copy->endExpr_.reset(copyOf(env, static_cast<KivIntExprI*>(endExpr_)));
  return copy;
}

void KivCumulMinMaxExprI::endIfUsingMarked() {
  if (anyGone({function_, startExpr_, endExpr_})) env_->destroyExtractable(this, 0);
}

void KivCumulMinMaxExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {function_, startExpr_, endExpr_});
}

void KivCumulMinMaxExprI::display(std::ostream& os) const {
  displayNameOr(os, this, isMin_ != 0 ? "KivCumulMin" : "KivCumulMax");
  os << "[";
  displayOperand(os, function_);
  os << ":";
  // Each bound is handled on its own: its expression is written if there is one, otherwise its
  // number.
  displayExprOr(os, startExpr_, startValue_);
  os << "..";
  displayExprOr(os, endExpr_, endValue_);
  os << "]";
}

// ---- handle and operators ---------------------------------------------------------------------------------

KivCumulFunctionExpr::KivCumulFunctionExpr(const KivEnv& env, const char* name) : KivExtractable(nullptr) {
  KivEnvI* e = env.getImpl();
  // Tested before the allocation, which needs the environment.
  if (e == nullptr) throw KivEmptyHandleException();
  // The zero function: a fixed pulse of height 0 over the whole time range. Adding f to it builds
  // a sum with two operands, but an atom visit reports only the atoms of f.
  impl_ = new (e) KivCumulAtomI(e, nullptr, KivIntervalMin, KivIntervalMax, 0, 0,
                                KivCumulAtomI::Fixed | KivCumulAtomI::Pulse | KivCumulAtomI::Cumul, name);
}

KivCumulFunctionExpr operator+(const KivCumulFunctionExpr& left, const KivCumulFunctionExpr& right) {
  KivCumulFunctionExprI* l = left.getImpl();
  // The environment comes from the left operand, so the left handle must not be empty.
  return new (l->getEnv()) KivAddCumulFunctionsI(l, right.getImpl());
}

KivCumulFunctionExpr operator-(const KivCumulFunctionExpr& operand) {
  KivCumulFunctionExprI* o = operand.getImpl();
  return new (o->getEnv()) KivNegateCumulFunctionI(o);
}

KivCumulFunctionExpr operator-(const KivCumulFunctionExpr& left, const KivCumulFunctionExpr& right) {
  // A difference has no node class of its own: l - r becomes a sum over a negation, two new nodes,
  // and is displayed as "[l + [- r]]".
  KivCumulFunctionExpr negation = -right;
  return left + negation;
}
