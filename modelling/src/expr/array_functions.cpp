/*
 * Implements array-valued expressions (minimum, maximum, counts, standard deviation, indexed
 * element) and the functions that build them. A builder takes the environment from a handle,
 * copies the caller's array after whatever checks it makes, and hands the copy to a new node that
 * owns it from then on; KivSum instead folds its elements into one running sum. Nodes compute
 * lazily: eval reads the elements through an algorithm, while display and form write the same
 * structure as text. Because elements can be ended after a node is built, size checks are made at
 * evaluation as well as in some builders. The overloads on plain number arrays compute their
 * result at once and create no node.
 */
#include "kiv/array_functions.h"

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "expr/arith_builders.h"
#include "expr/operator_chain.h"
#include "kiv/algorithm.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/linear_expr.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/quad_expr.h"
#include "kiv/scope_guard.h"
#include "kiv/variables.h"

// ---- common part -------------------------------------------------------------------------------------

template <class Base>
void KivExprArrayNodeI<Base>::removeEndedElements() {
  // Runs from the last position down, so a removal shifts elements that were already tested. With
  // positions 1 and 2 of four ended, 2 goes first and 1 is still in place; an upward loop would
  // step over the neighbour that slid into the gap.
  for (KivInt i = this->exprs_->getSize() - 1; i >= 0; --i)
    if (KivIsRemoved(this->getElement(i))) this->exprs_->removeRange(i, 1);
}

template <class Base>
void KivExprArrayNodeI<Base>::printElements(std::ostream& os) const {
  KivPrintArray(os, KivHandleArray<KivNumExprArg>(this->exprs_));
}

// Writes straight to the stream, with the brackets supplied by the array printer. For one element
// x the verbose style gives "KivMax( [x]) " with a trailing space, and the other style gives
// "max([x])".
template <class Base>
void KivExprArrayNodeI<Base>::displayCall(std::ostream& os, const char* modelName, const char* languageOpen) const {
  if (this->env_->isVerboseDisplay()) {
    os << modelName << "( ";
    printElements(os);
    os << ") ";
  } else {
    os << languageOpen;
    printElements(os);
    os << ")";
  }
}

template <class Base>
void KivExprArrayNodeI<Base>::elementsForm(kiv_detail::DisplayForm& form) const {
  // As KivPrintArray writes the array: nothing for none, else the elements in brackets.
  if (this->exprs_ == nullptr) return;
  form.text("[");
  const KivInt n = this->exprs_->getSize();
  for (KivInt i = 0; i < n; ++i) {
    form.operand(this->getElement(i));
    // The separator is requested by position and not after the last element: three elements ask
    // for it after 0 and after 1.
    if (i + 1 < n) form.text(kiv_detail::arraySeparatorAfter(i));
  }
  form.text("]");
}

// Gives the same text as displayCall, but leaves the elements to the form. The opening goes to the
// stream before the form receives anything; from then on all text goes through the form, so that
// the closing parenthesis stays behind the operands.
template <class Base>
void KivExprArrayNodeI<Base>::callForm(std::ostream& os, kiv_detail::DisplayForm& form, const char* modelName,
                                       const char* languageOpen) const {
  const bool verbose = this->env_->isVerboseDisplay();
  if (verbose)
    os << modelName << "( ";
  else
    os << languageOpen;
  elementsForm(form);
  form.text(verbose ? ") " : ")");
}

// The member templates above are defined in a source file, so other translation units can link to
// them just for the bases instantiated here. A node over a further base needs its own line.
template class KivExprArrayNodeI<KivNumExprI>;
template class KivExprArrayNodeI<KivIntExprI>;
template class KivExprArrayNodeI<KivConstraintI>;

namespace {

// Empty elements are skipped and an array without elements counts as integer valued. The answer
// matters beyond display: the strict comparisons on KivNumExprArg throw for an expression that is
// not integer valued.
bool allIntegerValued(const KivArrayI* exprs) {
  KivInt n = exprs->getSize();
  for (KivInt i = 0; i < n; ++i) {
    auto* e = exprs->get<KivNumExprI*>(i);
    if (e != nullptr && !e->isIntegerValued()) return false;
  }
  return true;
}

KivNum valueAt(const KivArrayI* exprs, KivInt i, KivAlgorithmI* algorithm) {
  return kiv_detail::evalOperand(exprs->get<KivNumExprI*>(i), algorithm);
}

KivNum maxOf(const KivArrayI* exprs, KivAlgorithmI* algorithm) {
  KivInt n = exprs->getSize();
  // The min and max builders accept an array of size 0, and ending elements can empty one later,
  // so the size has to be tested here before element 0 is read.
  if (n == 0) throw KivArrayError("Array of size 0 in evaluation of KivMax");
  KivNum m = valueAt(exprs, 0, algorithm);
  for (KivInt i = 1; i < n; ++i) {
    // Each element is evaluated once into a local, since an element may be a large expression of
    // its own.
    KivNum v = valueAt(exprs, i, algorithm);
    if (v > m) m = v;
  }
  return m;
}

KivNum minOf(const KivArrayI* exprs, KivAlgorithmI* algorithm) {
  KivInt n = exprs->getSize();
  if (n == 0) throw KivArrayError("Array of size 0 in evaluation of KivMin");
  KivNum m = valueAt(exprs, 0, algorithm);
  for (KivInt i = 1; i < n; ++i) {
    KivNum v = valueAt(exprs, i, algorithm);
    // Written as m > v, so an equal value leaves the earlier one in place, as in maxOf.
    if (m > v) m = v;
  }
  return m;
}

}  // namespace

// ---- minimum and maximum -----------------------------------------------------------------------------

#define KIV_MINMAX_DEFINE(Class, Base, Eval, Model, LanguageOpen)                                                      \
  KIV_RTTI_DEFINE(Class, Base)                                                                                         \
  KIV_EXTRACTABLE_HOOKS_DEFINE(Class)                                                                                  \
  Class::~Class() = default;                                                                                           \
  KivExtractableI* Class::makeClone(KivEnvI* env) const { return cloneWithElements<Class>(env); }                      \
  void Class::display(std::ostream& os) const { kiv_detail::displayExpressionTree(os, this); }                         \
  void Class::form(std::ostream& os, kiv_detail::DisplayForm& form) const { callForm(os, form, Model, LanguageOpen); } \
  KivNum Class::eval(KivAlgorithmI* algorithm) { return Eval(exprs_, algorithm); }                                     \
  void Class::endIfUsingMarked() { removeEndedElements(); }

// The two strings are the verbose and the language opening and reach the output unchanged, spaces
// included. The float minimum opens with "min( " while the other three have no space there, so
// editing a string changes displayed text.
KIV_MINMAX_DEFINE(KivNumMaxArrayI, KivNumExprI, maxOf, "KivMax", "max(")
KIV_MINMAX_DEFINE(KivNumMinArrayI, KivNumExprI, minOf, "KivMin", "min( ")
KIV_MINMAX_DEFINE(KivIntMaxArrayI, KivIntExprI, maxOf, "KivMax", "max(")
KIV_MINMAX_DEFINE(KivIntMinArrayI, KivIntExprI, minOf, "KivMin", "min(")

#undef KIV_MINMAX_DEFINE

bool KivNumMaxArrayI::isIntegerValued() const { return allIntegerValued(exprs_); }

// The smallest of integer values is one of them, so the property carries over from the elements.
bool KivNumMinArrayI::isIntegerValued() const { return allIntegerValued(exprs_); }

// ---- counts ------------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivCountI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivCountI)

KivCountI::~KivCountI() = default;

// The counted value goes along with the elements, as the array alone does not determine the node.
KivExtractableI* KivCountI::makeClone(KivEnvI* env) const { return cloneWithElements<KivCountI>(env, value_); }

void KivCountI::display(std::ostream& os) const { kiv_detail::displayExpressionTree(os, this); }

// Follows the pattern of callForm, written out because the counted value has to come between the
// array and the closing parenthesis.
void KivCountI::form(std::ostream& os, kiv_detail::DisplayForm& form) const {
  const bool verbose = env_->isVerboseDisplay();
  os << (verbose ? "KivCount( " : "count(");
  elementsForm(form);
  form.text(", ");
  form.integer(value_);
  form.text(verbose ? ") " : ")");
}

KivNum KivCountI::eval(KivAlgorithmI* algorithm) {
  KivInt n = exprs_->getSize();
  if (n == 0) throw KivArrayError("Array of size 0 in evaluation of KivCount");
  // The value is converted once, as elements evaluate to KivNum. The match below is exact, without
  // tolerance: elements 3, 5, 3 with value 3 give 2, and an element at 3.0000001 would not count.
  KivNum target = static_cast<KivNum>(value_);
  KivInt count = 0;
  for (KivInt i = 0; i < n; ++i)
    if (valueAt(exprs_, i, algorithm) == target) ++count;
  return static_cast<KivNum>(count);
}

KIV_RTTI_DEFINE(KivCountDifferentI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivCountDifferentI)

KivCountDifferentI::~KivCountDifferentI() = default;

KivExtractableI* KivCountDifferentI::makeClone(KivEnvI* env) const {
  return cloneWithElements<KivCountDifferentI>(env);
}

void KivCountDifferentI::display(std::ostream& os) const { kiv_detail::displayExpressionTree(os, this); }

void KivCountDifferentI::form(std::ostream& os, kiv_detail::DisplayForm& form) const {
  callForm(os, form, "KivCountDifferent", "countDifferent(");
}

KivNum KivCountDifferentI::eval(KivAlgorithmI* algorithm) {
  KivInt n = exprs_->getSize();
  if (n == 0) throw KivArrayError("Array of size 0 in evaluation of KivCountDifferent");
  // The set drops repeated values, so its size is the result: 3, 5, 3 leaves 3 and 5 and gives 2.
  // The owner releases the set on return and also when evaluating an element throws.
  KivOwned<KivNumSetI> set(new (env_) KivNumSetI(env_, false));
  for (KivInt i = 0; i < n; ++i) set->add(valueAt(exprs_, i, algorithm));
  return static_cast<KivNum>(set->getSize());
}

// ---- standard deviation ------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivStandardDeviationI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivStandardDeviationI)

KivStandardDeviationI::~KivStandardDeviationI() = default;

// Both limits are passed on, so a clone carries the same ones as its source.
KivExtractableI* KivStandardDeviationI::makeClone(KivEnvI* env) const {
  return cloneWithElements<KivStandardDeviationI>(env, lowerLimit_, upperLimit_);
}

void KivStandardDeviationI::display(std::ostream& os) const { kiv_detail::displayExpressionTree(os, this); }

void KivStandardDeviationI::form(std::ostream& os, kiv_detail::DisplayForm& form) const {
  callForm(os, form, "KivStandardDeviation", "stddev(");
}

// Population deviation in two passes: the mean first, then the root of the average squared
// distance, dividing by n and not by n - 1. Values 1 and 3 have mean 2 and squares 1 + 1, so the
// result is sqrt(2 / 2) = 1. A single element gives 0.
KivNum KivStandardDeviationI::eval(KivAlgorithmI* algorithm) {
  KivInt n = exprs_->getSize();
  if (n == 0) throw KivArrayError("Array of size 0 in evaluation of KivStandardDeviation");
  // Each element evaluated once (an element may hold a deviation of its own).
  std::vector<KivNum> values(static_cast<std::size_t>(n));
  KivNum sum = 0.0;
  // Stores the value and adds it to the sum in one statement; the second pass reads the stored
  // values and evaluates nothing again.
  for (KivInt i = 0; i < n; ++i) sum += values[static_cast<std::size_t>(i)] = valueAt(exprs_, i, algorithm);
  KivNum mean = sum / static_cast<KivNum>(n);
  KivNum squares = 0.0;
  for (KivNum v : values) {
    KivNum d = v - mean;
    squares += d * d;
  }
  return std::sqrt(squares / static_cast<KivNum>(n));
}

// Integer elements do not make the result an integer: 1 and 2 give 0.5.
bool KivStandardDeviationI::isIntegerValued() const { return false; }

// ---- element of an expression array ------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumExprArrayElementI, KivNumExprI)
KIV_RTTI_DEFINE(KivIntExprArrayElementI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumExprArrayElementI)

KivNumExprArrayElementI::KivNumExprArrayElementI(KivEnvI* env, KivIntExprI* index, KivArrayI* exprs)
    : KivExprArrayNodeI<KivNumExprI>(env, exprs), index_(index) {}

KivNumExprArrayElementI::~KivNumExprArrayElementI() = default;

KivExtractableI* KivNumExprArrayElementI::makeClone(KivEnvI* env) const {
  KivCopyOperatorChainAhead(env, this);
  // The copied index is held by a reference and the copied elements by a guard until the node
  // exists, so an exception from a later step releases both. The guard lets go after the
  // constructor has succeeded, when the node has the array.
  KivOperandRef<KivIntExprI> index(KivCopyOperand(env, index_.get()));
  KivOperandArrayCopy copy(env, exprs_);
  KivExtractableI* node = new (env) KivNumExprArrayElementI(env, index, copy.get());
  (void)copy.release();
  return node;
}

// The index is an operand outside the array, so it has to be reported separately; a visitor sees
// it before the elements.
void KivNumExprArrayElementI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitChild(this, index_);
  visitor->visitArray(this, KivExtractableArray(exprs_));
  visitor->endVisit(this);
}

void KivNumExprArrayElementI::endIfUsingMarked() {
  // Without its index the node cannot select anything, so it ends as a whole, whereas an ended
  // element is merely taken out of the array.
  if (KivIsRemoved(index_)) {
    env_->destroyExtractable(this, 0);
    // The node has just been destroyed, so none of its members may be touched after this point.
    return;
  }
  removeEndedElements();
}

void KivNumExprArrayElementI::display(std::ostream& os) const { kiv_detail::displayExpressionTree(os, this); }

// The verbose style shows the index and the whole array; the short style shows the index alone, so
// two nodes over different arrays can read the same.
void KivNumExprArrayElementI::form(std::ostream& os, kiv_detail::DisplayForm& form) const {
  if (env_->isVerboseDisplay()) {
    os << "KivNumExprArrayIndex(";
    form.operand(index_.get());
    form.text(", ");
    elementsForm(form);
    form.text(") ");
  } else {
    os << "num-exprs[";
    form.operand(index_.get());
    form.text("]");
  }
}

// Evaluates the index first and then just the selected element, so the others cost nothing and
// cannot fail. The range test is done on the floating value, before the cast, because converting a
// value outside the integer type's range is undefined. Its negated form also rejects NaN, for
// which both comparisons are false.
KivNum KivNumExprArrayElementI::eval(KivAlgorithmI* algorithm) {
  KivNum v = kiv_detail::evalOperand(index_, algorithm);
  KivInt n = exprs_->getSize();
  // An index that is not a position of the array has no element.
  if (!(v > -1.0 && v < static_cast<KivNum>(n))) throw KivArrayError("KivNumExprArrayIndex: index out of range");
  // The cast truncates toward zero: with three elements, 2.0 and 2.9 both read position 2, and
  // -0.5 reads position 0, while 3.0 and -1.0 have already been refused.
  return valueAt(exprs_, static_cast<KivInt>(v), algorithm);
}

bool KivNumExprArrayElementI::isIntegerValued() const { return allIntegerValued(exprs_); }

// ---- builders ----------------------------------------------------------------------------------------

namespace {

// The environment comes from the array's allocator and not from an element, so it is available for
// an array of size 0 too.
KivEnvI* envOfArray(const KivArrayI* array) {
  if (array == nullptr) throw KivEmptyHandleException();
  return KivEnvOfAllocator(array->getMemoryManagerImpl());
}

// The node needs an array of its own: removing ended elements edits the node's array in place and
// would otherwise change the caller's.
KivArrayI* copyOfArray(KivEnvI* env, const KivArrayI* array) {
  KivGenAlloc* alloc = env->getAllocator();
  return new (alloc) KivArrayI(alloc, *array);
}

// Checks the elements of a min / max array (same environment, no empty element) and copies it.
KivArrayI* checkedMinMaxCopy(KivEnvI* env, const KivArrayI* array, const char* name) {
  // Size 0 is let through here, unlike in checkedCopy; such a node is built normally and throws
  // when it is evaluated.
  KivInt n = array->getSize();
  for (KivInt i = 0; i < n; ++i) {
    auto* e = array->get<KivNumExprI*>(i);
    if (e == nullptr) throw KivArrayError((std::string(name) + ": empty handle in array").c_str(), 1);
    if (e->getEnv() != env) throw KivWrongUsage((std::string(name) + ": mixing mismatch Environments").c_str(), 1);
  }
  // Copied after the last check, so a rejected array leaves nothing to release.
  return copyOfArray(env, array);
}

// Checks a count / standard deviation array (not empty, no empty element) and copies it.
KivArrayI* checkedCopy(KivEnvI* env, const KivArrayI* array, const char* sizeMessage, const char* emptyMessage) {
  KivInt n = array->getSize();
  if (n == 0) throw KivArrayError(sizeMessage);
  for (KivInt i = 0; i < n; ++i)
    if (array->get<KivNumExprI*>(i) == nullptr) throw KivArrayError(emptyMessage);
  return copyOfArray(env, array);
}

// A new node over the array copy, which it takes over once made.
template <class Node, class Result, class... Extra>
Result makeNode(KivEnvI* env, KivArrayI* arrayCopy, Extra... extra) {
  // Until the node is made the copy belongs to this guard, which frees it if the allocation or the
  // constructor throws. Without the release that follows, the guard would free the array the node
  // is using.
  KivOwned<KivArrayI> copy(arrayCopy);
  Result node(new (env) Node(env, copy.get(), extra...));
  (void)copy.release();
  return node;
}

}  // namespace

// An integer array gives an integer expression, which can be used where KivIntExprArg is required;
// the KivNumExprArray overload gives a general one.
KivIntExprArg KivMax(const KivIntExprArray& exprs) {
  KivEnvI* env = envOfArray(exprs.getImpl());
  return makeNode<KivIntMaxArrayI, KivIntExprArg>(env, checkedMinMaxCopy(env, exprs.getImpl(), "KivMax"));
}

KivNumExprArg KivMax(const KivNumExprArray& exprs) {
  KivEnvI* env = envOfArray(exprs.getImpl());
  return makeNode<KivNumMaxArrayI, KivNumExprArg>(env, checkedMinMaxCopy(env, exprs.getImpl(), "KivMax"));
}

KivIntExprArg KivMin(const KivIntExprArray& exprs) {
  KivEnvI* env = envOfArray(exprs.getImpl());
  return makeNode<KivIntMinArrayI, KivIntExprArg>(env, checkedMinMaxCopy(env, exprs.getImpl(), "KivMin"));
}

KivNumExprArg KivMin(const KivNumExprArray& exprs) {
  KivEnvI* env = envOfArray(exprs.getImpl());
  return makeNode<KivNumMinArrayI, KivNumExprArg>(env, checkedMinMaxCopy(env, exprs.getImpl(), "KivMin"));
}

// Size 0 and empty elements are refused here, at build time, so the error appears where the array
// is passed in and not at a later evaluation.
KivIntExprArg KivCount(const KivIntExprArray& exprs, KivInt value) {
  KivEnvI* env = envOfArray(exprs.getImpl());
  KivArrayI* copy = checkedCopy(env, exprs.getImpl(), "KivCount: array of size 0", "KivCount: empty handle in array");
  return makeNode<KivCountI, KivIntExprArg>(env, copy, value);
}

KivIntExprArg KivCountDifferent(const KivIntExprArray& exprs) {
  KivEnvI* env = envOfArray(exprs.getImpl());
  KivArrayI* copy = checkedCopy(env, exprs.getImpl(), "KivCountDifferent: array of size 0",
                                "KivCountDifferent: empty handle in array");
  return makeNode<KivCountDifferentI, KivIntExprArg>(env, copy);
}

// Infinite limits stand for no bound on either side.
KivNumExprArg KivStandardDeviation(const KivIntExprArray& exprs) {
  return KivStandardDeviation(exprs, -HUGE_VAL, HUGE_VAL);
}

KivNumExprArg KivStandardDeviation(const KivIntExprArray& exprs, KivNum lowerLimit, KivNum upperLimit) {
  KivEnvI* env = envOfArray(exprs.getImpl());
  KivArrayI* copy = checkedCopy(env, exprs.getImpl(), "KivStandardDeviation: array of size 0",
                                "KivStandardDeviation: empty handle in array");
  return makeNode<KivStandardDeviationI, KivNumExprArg>(env, copy, lowerLimit, upperLimit);
}

KivNumExprArg KivSum(const KivNumExprArray& exprs) {
  KivEnvI* env = envOfArray(exprs.getImpl());
  KivInt n = exprs.getSize();
  // All elements are checked before the sum is created, so a bad one near the end does not leave a
  // half-built expression behind.
  for (KivInt i = 0; i < n; ++i) {
    KivNumExprI* e = exprs[i].getImpl();
    if (e == nullptr) throw KivWrongUsage("using empty handle in KivSum");
    if (e->getEnv() != env)
      throw KivWrongUsage("KivExpr& KivNumExpr::operator += const KivNumVar arg : mixing mismatch Environments");
  }
  // Starts as the constant 0, which is also the result for an array of size 0.
  KivNumExprI* sum = new (env) KivNumLinTermI(env, 0.0);
  for (KivInt i = 0; i < n; ++i) {
    KivNumExprI* e = exprs[i].getImpl();
    // A variable is appended in place with coefficient 1, which avoids a new node per element.
    // This requires the sum to be exactly a KivNumLinTermI; once KivNumSum has returned another
    // type, variables take the general path too. For x, y, x the sum receives three terms.
    if (KivIsVarOrSub(e) && sum->getTypeInfo() == KivNumLinTermI::GetTypeInfo())
      static_cast<KivNumLinTermI*>(sum)->appendTerm(env->newTermCell(static_cast<KivNumVarI*>(e), 1.0));
    else {
      // The caller's element is held meanwhile, so that the sum copies it instead of taking it over.
      e->incrementReferenceCount();
      // The extra reference is given back at the end of this pass, also when KivNumSum throws.
      KivAtScopeExit letGo([e] { e->decrementReferenceCount(); });
      // The result replaces the pointer, as it may be a different node; the previous sum must not
      // be used afterwards.
      sum = KivNumSum(sum, e);
    }
  }
  return KivNumExprArg(sum);
}

// The environment is that of the index, and the array copy is allocated there. Elements are not
// checked, and an array of size 0 is accepted.
KivNumExprArg KivElement(const KivNumExprArray& exprs, const KivIntExprArg& index) {
  if (index.isEmpty()) throw KivEmptyHandleException();
  KivEnvI* env = index.getImpl()->getEnv();
  if (exprs.isEmpty()) throw KivEmptyHandleException();
  KivOwned<KivArrayI> copy(copyOfArray(env, exprs.getImpl()));
  KivNumExprArg node(new (env) KivNumExprArrayElementI(env, index.getImpl(), copy.get()));
  (void)copy.release();
  return node;
}

// ---- value arrays ------------------------------------------------------------------------------------

namespace {

template <class T, bool Max>
T extremeOf(const KivHandleArray<T>& values, const char* emptyMessage) {
  // An empty handle and an array of size 0 are separate failures with different exceptions; the
  // handle has to be tested first, since the size is read through it.
  if (values.isEmpty()) throw KivEmptyHandleException();
  KivInt n = values.getSize();
  if (n == 0) throw KivArrayError(emptyMessage);
  // Comparisons stay in the element type, so large integers are compared exactly and not through a
  // floating value. For 4, 9, 9 the maximum is set to 9 once, as an equal value does not replace
  // it.
  T best = values[0];
  for (KivInt i = 1; i < n; ++i) {
    if constexpr (Max) {
      if (values[i] > best) best = values[i];
    } else {
      if (values[i] < best) best = values[i];
    }
  }
  return best;
}

}  // namespace

KivNum KivMax(const KivNumArray& values) {
  return extremeOf<KivNum, true>(values, "Array of size 0 in call to KivMax");
}

KivNum KivMin(const KivNumArray& values) {
  return extremeOf<KivNum, false>(values, "Array of size 0 in call to KivMin");
}

KivInt KivMax(const KivIntArray& values) {
  return extremeOf<KivInt, true>(values, "Array of size 0 in call to KivMax");
}

KivInt KivMin(const KivIntArray& values) {
  return extremeOf<KivInt, false>(values, "Array of size 0 in call to KivMin");
}

// Indexing with an expression builds an element node whose position is settled at evaluation, in
// contrast to indexing with a plain integer, which yields the stored element.
KivNumExprArg KivNumExprArray::operator[](const KivIntExprArg& index) const { return KivElement(*this, index); }
