// The global constraints over arrays that the CP solver reads: one template holds the parts of
// every class; each class gives its display and its check on an algorithm's values.
#include "kiv/global_constraints.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <vector>

#include "kiv/array.h"
#include "kiv/checked_array_copy.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expr_node.h"
#include "kiv/extractable_visitor.h"
#include "kiv/owned.h"
#include "kiv/variables.h"

// Builds, copies, prints and checks constraints made of up to two expression arrays, a list of
// integers, two expressions and three plain integers. A handle constructor fills a Request;
// makeNode checks it, copies the arrays into the environment and passes them to the node as
// KivGlobalParts. KivGlobalConstraintI does the shared work of ownership, visiting, cloning and
// printing. The classes differ in how they read the slots, so the eval of a class must agree with
// its handle constructor on what goes into which slot.
KIV_RTTI_DEFINE(KivDistributeI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivDistributeI)
KIV_RTTI_DEFINE(KivPackI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivPackI)
KIV_RTTI_DEFINE(KivSequenceI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSequenceI)
KIV_RTTI_DEFINE(KivSpreadI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSpreadI)
KIV_RTTI_DEFINE(KivIntAbstractionI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntAbstractionI)
KIV_RTTI_DEFINE(KivBoolIntAbstractionI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivBoolIntAbstractionI)
KIV_RTTI_DEFINE(KivStrongI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivStrongI)
KIV_RTTI_DEFINE(KivIntTableElementConstraint2I, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntTableElementConstraint2I)

namespace {

// Gives the node values of its own, so that a later change to the caller's array does not alter
// the constraint. An empty handle stays empty, and displayCall then leaves the list out.
KivIntArray globalConstraintsCopyValues(KivEnvI* env, const KivIntArray& values) {
  if (values.isEmpty()) return KivIntArray();
  KivIntArray copy(KivEnv(env), values.getSize());
  for (KivInt i = 0; i < values.getSize(); ++i) copy[i] = values[i];
  return copy;
}

// The elements' values, truncated to integers.
std::vector<KivInt> intValues(const KivArrayI* exprs, KivAlgorithmI* algorithm) {
  std::vector<KivInt> values;
  if (exprs == nullptr) return values;
  // The cast drops the fraction toward zero: 2.9 becomes 2 and -2.9 becomes -2.
  for (KivInt i = 0; i < exprs->getSize(); ++i)
    values.push_back(static_cast<KivInt>(exprs->get<KivNumExprI*>(i)->eval(algorithm)));
  return values;
}

bool containsValue(const KivIntArray& values, KivInt v) {
  for (KivInt i = 0; i < values.getSize(); ++i)
    if (values[i] == v) return true;
  return false;
}

// Equal up to the rounding of a computed mean or deviation.
bool nearlyEqual(KivNum a, KivNum b) { return std::fabs(a - b) <= 1e-9 * (1 + std::fabs(a)); }

KivNum truth(bool holds) { return holds ? 1.0 : 0.0; }

// cards[i] of the variables take values[i], or i when no values are listed.
bool cardsHold(const std::vector<KivInt>& vars, const std::vector<KivInt>& cards, const KivIntArray& values) {
  // A list of length 0 counts as unlisted, like an empty handle.
  const bool listed = !values.isEmpty() && values.getSize() > 0;
  if (listed && static_cast<KivInt>(cards.size()) > values.getSize()) return false;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const KivInt value = listed ? values[static_cast<KivInt>(i)] : static_cast<KivInt>(i);
    KivInt count = 0;
    for (KivInt v : vars) count += v == value ? 1 : 0;
    // With vars {1, 1, 3}, cards {0, 2} and no list, value 0 is found 0 times and value 1 twice,
    // so the cards hold; the 3 matches no card and is left out of account.
    if (count != cards[i]) return false;
  }
  return true;
}

}  // namespace

// ---- the common shape -----------------------------------------------------------------------------

template <class Derived>
KivGlobalConstraintI<Derived>::KivGlobalConstraintI(KivEnvI* env, const KivGlobalParts& parts)
    : KivConstraintI(env),
      values_(globalConstraintsCopyValues(env, parts.values)),
      first_(parts.first),
      second_(parts.second),
      expr1_(parts.expr1),
      expr2_(parts.expr2),
      ints_{parts.ints[0], parts.ints[1], parts.ints[2]} {
  // From here the arrays are the node's and its destructor gives them back, so whoever passed them
  // must let go of them.
  if (first_) KivTakeOperandArray(first_);
  if (second_) KivTakeOperandArray(second_);
}

template <class Derived>
KivGlobalConstraintI<Derived>::~KivGlobalConstraintI() {
  if (first_) KivReleaseOperandArray(env_, first_);
  if (second_) KivReleaseOperandArray(env_, second_);
  first_ = second_ = nullptr;
  if (!values_.isEmpty()) values_.end();
}

// Hands over the parts in slot order. An absent part is skipped and not passed as null:
// KivFindMarkedVisitor takes a null child for an ended one, and would report a KivPack without its
// count as marked.
template <class Derived>
void KivGlobalConstraintI<Derived>::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  if (first_) visitor->visitArray(this, KivExtractableArray(first_));
  if (second_) visitor->visitArray(this, KivExtractableArray(second_));
  if (expr1_.get()) visitor->visitChild(this, expr1_.get());
  if (expr2_.get()) visitor->visitChild(this, expr2_.get());
  visitor->endVisit(this);
}

// Copies the operands into env, then builds the derived class with the constructor that makeNode
// uses too. The values go in as a handle, and that constructor copies them.
template <class Derived>
KivExtractableI* KivGlobalConstraintI<Derived>::makeClone(KivEnvI* env) const {
  std::optional<KivOperandArrayCopy> first, second;
  if (first_) first.emplace(env, first_);
  if (second_) second.emplace(env, second_);
  KivOperandRef<KivNumExprI> expr1(expr1_.get() ? KivCopyOperand(env, expr1_.get()) : nullptr);
  KivOperandRef<KivNumExprI> expr2(expr2_.get() ? KivCopyOperand(env, expr2_.get()) : nullptr);
  KivGlobalParts parts;
  parts.first = first ? first->get() : nullptr;
  parts.second = second ? second->get() : nullptr;
  parts.values = values_;
  parts.expr1 = expr1.get();
  parts.expr2 = expr2.get();
  for (int k = 0; k < 3; ++k) parts.ints[k] = ints_[k];
  KivExtractableI* node = new (env) Derived(env, parts);
  // The holders let go after the constructor has returned, when the new node's destructor has
  // become responsible for the arrays. Earlier, a throw from the constructor would leave the
  // copies without an owner.
  if (first) (void)first->release();
  if (second) (void)second->release();
  expr1.letGo();
  expr2.letGo();
  return node;
}

// Prints the parts that are present, in slot order. The separator is empty before the first one,
// whichever that is, so no stray comma appears. The integers are left to the class, which appends
// them after the closing blank.
template <class Derived>
void KivGlobalConstraintI<Derived>::displayCall(std::ostream& os, const char* modelName) const {
  os << modelName << "( ";
  const char* separator = "";
  auto next = [&] {
    os << separator;
    separator = ", ";
  };
  if (first_) {
    next();
    KivPrintArray(os, KivHandleArray<KivNumExprArg>(first_));
  }
  if (second_) {
    next();
    KivPrintArray(os, KivHandleArray<KivNumExprArg>(second_));
  }
  if (!values_.isEmpty()) {
    next();
    os << values_;
  }
  for (const KivOperandRef<KivNumExprI>* expr : {&expr1_, &expr2_})
    if (expr->get()) {
      next();
      expr->get()->display(os);
    }
  os << ") ";
}

// The template's members are defined in this file, so code elsewhere links against these
// instantiations; a new class over the template needs a line here.
template class KivGlobalConstraintI<KivDistributeI>;
template class KivGlobalConstraintI<KivPackI>;
template class KivGlobalConstraintI<KivSequenceI>;
template class KivGlobalConstraintI<KivSpreadI>;
template class KivGlobalConstraintI<KivIntAbstractionI>;
template class KivGlobalConstraintI<KivBoolIntAbstractionI>;
template class KivGlobalConstraintI<KivStrongI>;
template class KivGlobalConstraintI<KivIntTableElementConstraint2I>;

// ---- the classes ----------------------------------------------------------------------------------

KivDistributeI::~KivDistributeI() = default;

void KivDistributeI::display(std::ostream& os) const { displayCall(os, "KivDistribute"); }

KivNum KivDistributeI::eval(KivAlgorithmI* algorithm) {
  return truth(cardsHold(intValues(first_, algorithm), intValues(second_, algorithm), values_));
}

KivPackI::~KivPackI() = default;

void KivPackI::display(std::ostream& os) const { displayCall(os, "KivPack"); }

// first_ holds the loads, second_ the bin of each item and values_ the item sizes. With loads {5,
// 3}, bins {0, 1, 0} and sizes {2, 3, 3} the totals are 5 and 3 and two bins are used, so the
// constraint holds if expr1_ is absent or evaluates to 2.
KivNum KivPackI::eval(KivAlgorithmI* algorithm) {
  const std::vector<KivInt> loads = intValues(first_, algorithm);
  const std::vector<KivInt> where = intValues(second_, algorithm);
  std::vector<KivInt> total(loads.size(), 0);
  // Kept apart from the totals, because an item of size 0 uses its bin without adding to the load.
  std::vector<bool> used(loads.size(), false);
  if (values_.getSize() != static_cast<KivInt>(where.size())) return 0.0;
  for (std::size_t i = 0; i < where.size(); ++i) {
    // A bin number out of range fails the constraint, and the test keeps the indexing below within
    // bounds.
    if (where[i] < 0 || where[i] >= static_cast<KivInt>(loads.size())) return 0.0;
    total[static_cast<std::size_t>(where[i])] += values_[static_cast<KivInt>(i)];
    used[static_cast<std::size_t>(where[i])] = true;
  }
  if (total != loads) return 0.0;
  if (expr1_.get() == nullptr) return 1.0;
  KivInt count = 0;
  for (bool u : used) count += u ? 1 : 0;
  return truth(static_cast<KivInt>(expr1_->eval(algorithm)) == count);
}

KivSequenceI::~KivSequenceI() = default;

void KivSequenceI::display(std::ostream& os) const {
  displayCall(os, "KivSequence");
  os << ints_[0] << " " << ints_[1] << " " << ints_[2];
}

// Every window of width consecutive places, the windows that reach past either end included (the
// places outside count as taking a counted value toward the least count only): between the least
// and the greatest count of counted values.
KivNum KivSequenceI::eval(KivAlgorithmI* algorithm) {
  const std::vector<KivInt> vars = intValues(first_, algorithm);
  const std::vector<KivInt> cards = intValues(second_, algorithm);
  const auto n = static_cast<KivInt>(vars.size());
  const KivInt width = ints_[2];
  // The first window covers just place 0 and the last just place n - 1: with width 3 and five
  // variables, start runs from -2 to 4. A width of 0 or less skips the windows and leaves the
  // decision to the cards.
  for (KivInt start = 1 - width; width > 0 && start < n; ++start) {
    const KivInt from = std::max<KivInt>(start, 0);
    const KivInt to = std::min(start + width, n);
    KivInt count = 0;
    for (KivInt k = from; k < to; ++k) count += containsValue(values_, vars[static_cast<std::size_t>(k)]);
    // With a least count of 2 and width 3, the window from -1 holds places 0 and 1, so it needs 2
    // - 1 = 1 counted value. The greatest count is not adjusted.
    if (count < ints_[0] - (width - (to - from)) || count > ints_[1]) return 0.0;
  }
  // The size test is needed beside the one in cardsHold: given a list of length 0, cardsHold would
  // count the values 0, 1 and so on, whereas here no cards are then accepted.
  return truth(static_cast<KivInt>(cards.size()) <= values_.getSize() && cardsHold(vars, cards, values_));
}

KivSpreadI::~KivSpreadI() = default;

void KivSpreadI::display(std::ostream& os) const { displayCall(os, "KivSpread"); }

// The deviation divides by the number of variables, not by one less: {2, 4} has mean 3, squares
// adding up to 2 and deviation 1. The expressions are used without a null test because the handle
// constructor requires both.
KivNum KivSpreadI::eval(KivAlgorithmI* algorithm) {
  const std::vector<KivInt> vars = intValues(first_, algorithm);
  if (vars.empty()) return 1.0;
  KivNum sum = 0;
  for (KivInt v : vars) sum += static_cast<KivNum>(v);
  const KivNum mean = sum / static_cast<KivNum>(vars.size());
  KivNum squares = 0;
  for (KivInt v : vars) squares += (static_cast<KivNum>(v) - mean) * (static_cast<KivNum>(v) - mean);
  const KivNum deviation = std::sqrt(squares / static_cast<KivNum>(vars.size()));
  return truth(nearlyEqual(mean, expr1_->eval(algorithm)) && nearlyEqual(deviation, expr2_->eval(algorithm)));
}

KivIntAbstractionI::~KivIntAbstractionI() = default;

void KivIntAbstractionI::display(std::ostream& os) const {
  displayCall(os, "KivAbstraction");
  os << ints_[0];
}

// first_ is y and second_ is x. A listed value passes through and another becomes the abstract
// value: with values {2, 5} and abstract value 0, x = {2, 3} asks for y = {2, 0}.
KivNum KivIntAbstractionI::eval(KivAlgorithmI* algorithm) {
  const std::vector<KivInt> y = intValues(first_, algorithm);
  const std::vector<KivInt> x = intValues(second_, algorithm);
  if (x.size() != y.size()) return 0.0;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (y[i] != (containsValue(values_, x[i]) ? x[i] : ints_[0])) return 0.0;
  return 1.0;
}

KivBoolIntAbstractionI::~KivBoolIntAbstractionI() = default;

void KivBoolIntAbstractionI::display(std::ostream& os) const { displayCall(os, "KivBoolAbstraction"); }

// With values {2, 5}, x = {5, 3} asks for b = {1, 0}; a number other than 0 or 1 in b fails.
KivNum KivBoolIntAbstractionI::eval(KivAlgorithmI* algorithm) {
  const std::vector<KivInt> b = intValues(first_, algorithm);
  const std::vector<KivInt> x = intValues(second_, algorithm);
  if (x.size() != b.size()) return 0.0;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (b[i] != (containsValue(values_, x[i]) ? 1 : 0)) return 0.0;
  return 1.0;
}

KivStrongI::~KivStrongI() = default;

void KivStrongI::display(std::ostream& os) const { displayCall(os, "KivStrong"); }

// Puts no condition on the values: it holds whatever the algorithm gives the variables, and does
// not read them.
KivNum KivStrongI::eval(KivAlgorithmI*) { return 1.0; }

KivIntTableElementConstraint2I::~KivIntTableElementConstraint2I() = default;

void KivIntTableElementConstraint2I::display(std::ostream& os) const { displayCall(os, "KivTableElement"); }

KivNum KivIntTableElementConstraint2I::eval(KivAlgorithmI* algorithm) {
  const auto x = static_cast<KivInt>(expr1_->eval(algorithm));
  const auto y = static_cast<KivInt>(expr2_->eval(algorithm));
  // The index counts from 0 and is tested before it is used. In the table {7, 9}, x = 1 goes with
  // y = 9, while x = 2 makes the constraint false.
  return truth(x >= 0 && x < values_.getSize() && values_[x] == y);
}

// ---- handles --------------------------------------------------------------------------------------

namespace {

// What a handle passes: arrays still the caller's, checked and copied by makeNode.
struct Request {
  // The handle constructors fill these by name with designated initializers, which must keep to
  // the order of declaration.
  const KivArrayI* first = nullptr;
  const KivArrayI* second = nullptr;
  // Null when the constraint takes no list; a pointer to an empty handle is refused by makeNode.
  const KivIntArray* values = nullptr;
  KivNumExprI* expr1 = nullptr;
  KivNumExprI* expr2 = nullptr;
  KivInt ints[3] = {0, 0, 0};
  bool hasFirst = true;
  bool hasSecond = true;
};

// Turns a request into a node of env. The environment and the values are tested before the arrays
// are copied, and the owners hold the copies until the node is built, so that a throw in between
// does not lose them.
template <class Node>
Node* makeNode(const KivEnv& env, const Request& request, const char* emptyMessage, const char* name) {
  KivEnvI* e = env.getImpl();
  if (e == nullptr) throw KivEmptyHandleException();
  if (request.values && request.values->isEmpty()) throw KivEmptyHandleException();
  KivOwned<KivArrayI> first(request.hasFirst ? KivCopyCheckedArray(e, request.first, emptyMessage) : nullptr);
  KivOwned<KivArrayI> second(request.hasSecond ? KivCopyCheckedArray(e, request.second, emptyMessage) : nullptr);
  KivGlobalParts parts;
  parts.first = first.get();
  parts.second = second.get();
  if (request.values) parts.values = *request.values;
  parts.expr1 = request.expr1;
  parts.expr2 = request.expr2;
  for (int k = 0; k < 3; ++k) parts.ints[k] = request.ints[k];
  Node* node = new (e) Node(e, parts);
  (void)first.release();
  (void)second.release();
  if (name) node->setName(name);
  return node;
}

// For expressions that eval uses without a null test. It throws while the request is being filled,
// before makeNode runs.
KivNumExprI* requiredExpr(const KivNumExprArg& expr) {
  if (expr.getImpl() == nullptr) throw KivEmptyHandleException();
  return expr.getImpl();
}

}  // namespace

// The cards come first among the parameters but go to the second slot, because eval reads the
// variables from first_. Without values, cards[i] counts the value i.
KivDistribute::KivDistribute(const KivEnv& env, const KivIntVarArray& cards, const KivIntVarArray& vars,
                             const char* name)
    : KivConstraint(makeNode<KivDistributeI>(env, {.first = vars.getImpl(), .second = cards.getImpl()},
                                             "KivDistribute: empty handle in array", name)) {}

KivDistribute::KivDistribute(const KivEnv& env, const KivIntVarArray& cards, const KivIntArray& values,
                             const KivIntVarArray& vars, const char* name)
    : KivConstraint(makeNode<KivDistributeI>(env,
                                             {.first = vars.getImpl(), .second = cards.getImpl(), .values = &values},
                                             "KivDistribute: empty handle in array", name)) {}

// used is passed on without requiredExpr: an empty handle means that the number of used bins is
// not tested.
KivPack::KivPack(const KivEnv& env, const KivIntExprArray& loads, const KivIntExprArray& where,
                 const KivIntArray& sizes, const KivIntExprArg& used, const char* name)
    : KivConstraint(makeNode<KivPackI>(
          env, {.first = loads.getImpl(), .second = where.getImpl(), .values = &sizes, .expr1 = used.getImpl()},
          "KivPack: empty handle in array", name)) {}

// The integers go in as least count, greatest count and width, the positions from which eval and
// display read them.
KivSequence::KivSequence(const KivEnv& env, KivInt nbMin, KivInt nbMax, KivInt width, const KivIntVarArray& vars,
                         const KivIntArray& values, const KivIntVarArray& cards, const char* name)
    : KivConstraint(makeNode<KivSequenceI>(
          env, {.first = vars.getImpl(), .second = cards.getImpl(), .values = &values, .ints = {nbMin, nbMax, width}},
          "KivSequence: empty handle in array", name)) {}

KivSpread::KivSpread(const KivEnv& env, const KivIntExprArray& vars, const KivNumExprArg& mean,
                     const KivNumExprArg& deviation, const char* name)
    : KivConstraint(makeNode<KivSpreadI>(
          env,
          {.first = vars.getImpl(), .expr1 = requiredExpr(mean), .expr2 = requiredExpr(deviation), .hasSecond = false},
          "KivSpread: empty handle in array", name)) {}

// y fills the first slot although both arrays have the same type; exchanging them would compile
// and reverse the roles in eval.
KivAbstraction::KivAbstraction(const KivEnv& env, const KivIntVarArray& y, const KivIntVarArray& x,
                               const KivIntArray& values, KivInt abstractValue, const char* name)
    : KivConstraint(makeNode<KivIntAbstractionI>(
          env, {.first = y.getImpl(), .second = x.getImpl(), .values = &values, .ints = {abstractValue, 0, 0}},
          "KivAbstraction: empty handle in array", name)) {}

KivBoolAbstraction::KivBoolAbstraction(const KivEnv& env, const KivIntVarArray& b, const KivIntVarArray& x,
                                       const KivIntArray& values, const char* name)
    : KivConstraint(makeNode<KivBoolIntAbstractionI>(env,
                                                     {.first = b.getImpl(), .second = x.getImpl(), .values = &values},
                                                     "KivBoolAbstraction: empty handle in array", name)) {}

KivStrong::KivStrong(const KivEnv& env, const KivIntVarArray& vars, const char* name)
    : KivConstraint(makeNode<KivStrongI>(env, {.first = vars.getImpl(), .hasSecond = false},
                                         "KivStrong: empty handle in array", name)) {}

// Both array flags are off, so no array is copied and the message is not used. x is the index and
// y the entry it must pick.
KivTableElement::KivTableElement(const KivEnv& env, const KivIntVar& x, const KivIntArray& values, const KivIntVar& y,
                                 const char* name)
    : KivConstraint(makeNode<KivIntTableElementConstraint2I>(env,
                                                             {.values = &values,
                                                              .expr1 = requiredExpr(x),
                                                              .expr2 = requiredExpr(y),
                                                              .hasFirst = false,
                                                              .hasSecond = false},
                                                             "KivTableElement: empty handle in array", name)) {}
