// The global constraints over arrays of integer expressions: all-different, minimum distance,
// inverse and lexicographic order.
#include "kiv/all_diff.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "kiv/array.h"
#include "kiv/array_constraints.h"
#include "kiv/checked_array_copy.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/owned.h"
#include "kiv/variables.h"

KIV_RTTI_DEFINE(KivAllDiffI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAllDiffI)
KIV_RTTI_DEFINE(KivAllMinDistanceI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAllMinDistanceI)
KIV_RTTI_DEFINE(KivInverseI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivInverseI)
KIV_RTTI_DEFINE(KivLexicographicI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivLexicographicI)

namespace {

// The elements' values in array order.
std::vector<KivNum> valuesOf(const KivArrayI* exprs, KivAlgorithmI* algorithm) {
  std::vector<KivNum> values;
  // Each element is evaluated once, up front, so the pairwise comparison that follows works on
  // plain numbers.
  for (KivInt i = 0; i < exprs->getSize(); ++i) values.push_back(exprs->get<KivNumExprI*>(i)->eval(algorithm));
  return values;
}

// Whether every two values are at least `distance` apart.
bool spreadApart(const std::vector<KivNum>& values, KivNum distance) {
  // Starting j after i compares each pair once. For 1, 4, 2 and distance 2, the pair 1 and 4
  // passes with 3, then 1 and 2 fails with 1. The test is written as a negated >= so that a NaN,
  // for which every such comparison is false, counts as a failure.
  for (std::size_t i = 0; i < values.size(); ++i)
    for (std::size_t j = i + 1; j < values.size(); ++j)
      if (!(std::fabs(values[i] - values[j]) >= distance)) return false;
  // Also the result for no values or a single one, where there is no pair to compare.
  return true;
}

// Builds a constraint over a copy of the caller's array, so the two arrays are separate
// afterwards. The extra arguments go on to the node's constructor after the array.
template <class Node, class... Extra>
Node* makeNode(const KivEnv& env, const KivArrayI* array, const char* emptyMessage, const char* name, Extra... extra) {
  if (env.getImpl() == nullptr) throw KivEmptyHandleException();
  // Owned until the node exists: if the node's allocation or constructor throws, the copy is still
  // cleaned up. The release after construction hands it to the node, which would otherwise share
  // it with this holder.
  KivOwned<KivArrayI> copy(KivCopyCheckedArray(env.getImpl(), array, emptyMessage));
  Node* node = new (env.getImpl()) Node(env.getImpl(), copy.get(), extra...);
  (void)copy.release();
  // A null name leaves the node unnamed.
  if (name) node->setName(name);
  return node;
}

// A node over copies of two arrays, which it takes over once made.
template <class Node>
Node* makePairNode(const KivEnv& env, const KivArrayI* first, const KivArrayI* second, const char* emptyMessage,
                   const char* name) {
  if (env.getImpl() == nullptr) throw KivEmptyHandleException();
  // Each copy has its own holder, so a failure while copying the second array still frees the
  // first.
  KivOwned<KivArrayI> a(KivCopyCheckedArray(env.getImpl(), first, emptyMessage));
  KivOwned<KivArrayI> b(KivCopyCheckedArray(env.getImpl(), second, emptyMessage));
  Node* node = new (env.getImpl()) Node(env.getImpl(), a.get(), b.get());
  (void)a.release();
  (void)b.release();
  if (name) node->setName(name);
  return node;
}

// The value of element i, truncated to an integer.
KivInt intValueAt(const KivArrayI* exprs, KivInt i, KivAlgorithmI* algorithm) {
  return static_cast<KivInt>(exprs->get<KivNumExprI*>(i)->eval(algorithm));
}

// Every value of `from` is a position of `to` whose element is the value's own position.
bool pointsBack(const KivArrayI* from, const KivArrayI* to, KivAlgorithmI* algorithm) {
  // With from = 2, 0, 1 and to = 1, 2, 0, position 0 leads to 2 and to[2] is 0, position 1 leads
  // to 0 and to[0] is 1, position 2 leads to 1 and to[1] is 2, so the result is true.
  for (KivInt i = 0; i < from->getSize(); ++i) {
    const KivInt j = intValueAt(from, i, algorithm);
    // Positions count from 0. The range test has to come first, since j is a computed value and
    // would otherwise index outside the array.
    if (j < 0 || j >= to->getSize() || intValueAt(to, j, algorithm) != i) return false;
  }
  return true;
}

constexpr const char* AllDiffEmpty = "KivAllDiff: empty handle in array";
constexpr const char* AllMinDistanceEmpty = "KivAllMinDistance: empty handle in array";

}  // namespace

KivAllDiffI::~KivAllDiffI() = default;

KivExtractableI* KivAllDiffI::makeClone(KivEnvI* env) const { return cloneWithElements<KivAllDiffI>(env); }

void KivAllDiffI::display(std::ostream& os) const { displayCall(os, "KivAllDiff", "allDifferent("); }

// A distance of 1 means "different" for integers. Values that are not whole are held to the same
// gap: 1.0 and 1.4 count as a clash. Truth is returned as 1.0 or 0.0 because a constraint is
// evaluated like a numeric expression.
KivNum KivAllDiffI::eval(KivAlgorithmI* algorithm) { return spreadApart(valuesOf(exprs_, algorithm), 1) ? 1.0 : 0.0; }

void KivAllDiffI::endIfUsingMarked() { removeEndedElements(); }

KivAllMinDistanceI::~KivAllMinDistanceI() = default;

KivExtractableI* KivAllMinDistanceI::makeClone(KivEnvI* env) const {
  // The distance is not part of the element array, so it has to be passed along for the clone's
  // constructor.
  return cloneWithElements<KivAllMinDistanceI>(env, distance_);
}

void KivAllMinDistanceI::display(std::ostream& os) const {
  displayCall(os, "KivAllMinDistance", "allMinDistance(");
  os << " " << distance_;
}

KivNum KivAllMinDistanceI::eval(KivAlgorithmI* algorithm) {
  // A distance of zero or less is met by any ordinary numbers, as the absolute difference is not
  // negative.
  return spreadApart(valuesOf(exprs_, algorithm), static_cast<KivNum>(distance_)) ? 1.0 : 0.0;
}

void KivAllMinDistanceI::endIfUsingMarked() { removeEndedElements(); }

KivAllDiff::KivAllDiff(const KivEnv& env, const KivIntExprArray& exprs, const char* name)
    : KivConstraint(makeNode<KivAllDiffI>(env, exprs.getImpl(), AllDiffEmpty, name)) {}

KivAllDiff::KivAllDiff(const KivEnv& env, const KivIntVarArray& vars, const char* name)
    : KivConstraint(makeNode<KivAllDiffI>(env, vars.getImpl(), AllDiffEmpty, name)) {}

KivAllMinDistance::KivAllMinDistance(const KivEnv& env, const KivIntExprArray& exprs, KivInt distance, const char* name)
    : KivConstraint(makeNode<KivAllMinDistanceI>(env, exprs.getImpl(), AllMinDistanceEmpty, name, distance)) {}

KivAllMinDistance::KivAllMinDistance(const KivEnv& env, const KivIntVarArray& vars, KivInt distance, const char* name)
    : KivConstraint(makeNode<KivAllMinDistanceI>(env, vars.getImpl(), AllMinDistanceEmpty, name, distance)) {}

// ---- two arrays ---------------------------------------------------------------------------------

template <class Derived>
KivArrayPairConstraintI<Derived>::KivArrayPairConstraintI(KivEnvI* env, KivArrayI* first, KivArrayI* second)
    : KivConstraintI(env), first_(first), second_(second) {
  // Paired with KivReleaseOperandArray in the destructor; a constructor that skipped one of these
  // calls would leave the two out of balance.
  KivTakeOperandArray(first_);
  KivTakeOperandArray(second_);
}

template <class Derived>
KivArrayPairConstraintI<Derived>::~KivArrayPairConstraintI() {
  KivReleaseOperandArray(env_, first_);
  KivReleaseOperandArray(env_, second_);
  first_ = second_ = nullptr;
}

// Visitors meet the first array before the second, the order of the constructor's arguments.
template <class Derived>
void KivArrayPairConstraintI<Derived>::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitArray(this, KivExtractableArray(first_));
  visitor->visitArray(this, KivExtractableArray(second_));
  visitor->endVisit(this);
}

template <class Derived>
KivExtractableI* KivArrayPairConstraintI<Derived>::makeClone(KivEnvI* env) const {
  // Both copies are made in the target environment and stay with their holders until the new node
  // has taken them, so an exception in between does not lose them.
  KivOperandArrayCopy first(env, first_);
  KivOperandArrayCopy second(env, second_);
  // Derived makes the clone the same concrete class as the original. A class using this template
  // therefore needs a constructor taking the environment and two arrays.
  KivExtractableI* node = new (env) Derived(env, first.get(), second.get());
  (void)first.release();
  (void)second.release();
  return node;
}

template <class Derived>
void KivArrayPairConstraintI<Derived>::displayCall(std::ostream& os, const char* modelName) const {
  os << modelName << "( ";
  KivPrintArray(os, KivHandleArray<KivNumExprArg>(first_));
  os << ", ";
  KivPrintArray(os, KivHandleArray<KivNumExprArg>(second_));
  os << ") ";
}

// The template's member bodies are in this source file, so they are instantiated here for use
// elsewhere; another pair constraint needs its own line.
template class KivArrayPairConstraintI<KivInverseI>;
template class KivArrayPairConstraintI<KivLexicographicI>;

KivInverseI::~KivInverseI() = default;

void KivInverseI::display(std::ostream& os) const { displayCall(os, "KivInverse"); }

// One direction is not enough when the lengths differ. With first = 0 and second = 0, 5, the first
// array points back correctly, but the 5 in the second is no position of the first, so the result
// is 0.0.
KivNum KivInverseI::eval(KivAlgorithmI* algorithm) {
  return pointsBack(first_, second_, algorithm) && pointsBack(second_, first_, algorithm) ? 1.0 : 0.0;
}

KivLexicographicI::~KivLexicographicI() = default;

void KivLexicographicI::display(std::ostream& os) const { displayCall(os, "KivLexicographic"); }

// True when the first array comes before the second or equals it. The first differing position
// decides, and later elements are not evaluated: 1, 3 against 1, 2, 9 stops at 3 > 2 with 0.0.
// Values are compared exactly, without a tolerance.
KivNum KivLexicographicI::eval(KivAlgorithmI* algorithm) {
  const KivInt n = std::min(first_->getSize(), second_->getSize());
  for (KivInt i = 0; i < n; ++i) {
    const KivNum a = first_->get<KivNumExprI*>(i)->eval(algorithm);
    const KivNum b = second_->get<KivNumExprI*>(i)->eval(algorithm);
    if (a != b) return a < b ? 1.0 : 0.0;
  }
  // Reached when the common part is equal; the shorter array then counts as smaller, so 1, 2
  // against 1, 2, 9 gives 1.0, and the reverse gives 0.0.
  return first_->getSize() <= second_->getSize() ? 1.0 : 0.0;
}

KivInverse::KivInverse(const KivEnv& env, const KivIntVarArray& f, const KivIntVarArray& invf, const char* name)
    : KivConstraint(
          makePairNode<KivInverseI>(env, f.getImpl(), invf.getImpl(), "KivInverse: empty handle in array", name)) {}

KivLexicographic::KivLexicographic(const KivEnv& env, const KivIntExprArray& x, const KivIntExprArray& y,
                                   const char* name)
    : KivConstraint(makePairNode<KivLexicographicI>(env, x.getImpl(), y.getImpl(),
                                                    "KivLexicographic: empty handle in array", name)) {}
