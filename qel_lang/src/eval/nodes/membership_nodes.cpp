/*
 * Decides and enforces membership and containment over set nodes, with one template body for all
 * element kinds. In the member nodes, decide() gives a three-way answer that computeRange() turns
 * into a truth range, flipped for the negated form. Their post() fails the evaluation on a
 * contradiction and may narrow a scalar element of a positive constraint. Float ranges are
 * answered from their bounds before any collection is asked for. The subset nodes follow the same
 * pattern, but only test and never narrow. Nodes register with their operands in attach(), not in
 * the constructor.
 */
#include "membership_nodes.h"

#include <algorithm>
#include <memory>

#include "collection_element_access.h"
#include "float_set_nodes.h"
#include "kiv/ranges.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kivqel/eval/model_evaluator.h"

KIV_RTTI_DEFINE(KivEvalIntCollectionExprMemberI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalIntCollectionExprNotMemberI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalFloatCollectionExprMemberI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalFloatCollectionExprNotMemberI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionExprMemberI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionExprNotMemberI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalTupleSetExprMemberI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalTupleSetExprNotMemberI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalIntCollectionExprSubsetI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalFloatCollectionExprSubsetI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionExprSubsetI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalTupleSetExprSubsetI, KivEvalConstraintI)

namespace {

// The member class and its opposite, by kind.
template <class Kind, bool Not>
struct MemberClass;
template <>
struct MemberClass<KivEvalIntKind, false> {
  using Type = KivEvalIntCollectionExprMemberI;
};
template <>
struct MemberClass<KivEvalIntKind, true> {
  using Type = KivEvalIntCollectionExprNotMemberI;
};
template <>
struct MemberClass<KivEvalNumKind, false> {
  using Type = KivEvalFloatCollectionExprMemberI;
};
template <>
struct MemberClass<KivEvalNumKind, true> {
  using Type = KivEvalFloatCollectionExprNotMemberI;
};
template <>
struct MemberClass<KivEvalSymbolKind, false> {
  using Type = KivEvalSymbolCollectionExprMemberI;
};
template <>
struct MemberClass<KivEvalSymbolKind, true> {
  using Type = KivEvalSymbolCollectionExprNotMemberI;
};
template <>
struct MemberClass<KivEvalTupleKind, false> {
  using Type = KivEvalTupleSetExprMemberI;
};
template <>
struct MemberClass<KivEvalTupleKind, true> {
  using Type = KivEvalTupleSetExprNotMemberI;
};

// The smallest and largest members within lo..hi; false when there is none.
template <class Kind, class Value>
bool membersWithin(typename Kind::Collection* collection, Value lo, Value hi, Value& first, Value& last) {
  // A range holds every integer between its bounds: its members within lo..hi are the overlap.
  if constexpr (std::is_same_v<Kind, KivEvalIntKind>) {
    // The overlap is computed without visiting the elements. first and last are written even when
    // it is empty, so callers may use them only after a true result.
    if (collection->isType(KivIntRangeI::GetTypeInfo())) {
      auto* range = static_cast<KivIntRangeI*>(collection);
      first = std::max<Value>(lo, range->getLB());
      last = std::min<Value>(hi, range->getUB());
      return first <= last;
    }
  }
  // The scan visits every element and so relies on no order in the collection.
  bool any = false;
  for (KivInt i = 0, n = collection->getSize(); i < n; ++i) {
    Value m = KivEvalElementAt<Kind>(collection, i);
    // Written as a negated conjunction so that a NaN member, for which both comparisons are false,
    // is skipped too.
    if (!(m >= lo && m <= hi)) continue;
    if (!any || m < first) first = m;
    if (!any || m > last) last = m;
    any = true;
  }
  return any;
}

}  // namespace

template <class Kind, bool Not>
KivEvalCollectionMember<Kind, Not>::KivEvalCollectionMember(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                            typename Kind::Operand* element, typename Kind::Set* set)
    : KivEvalConstraintI(evaluator, source), element_(element), set_(set) {}

template <class Kind, bool Not>
void KivEvalCollectionMember<Kind, Not>::attach() {
  if (registered_ != 0) return;
  registered_ = 1;
  element_->addDependent(this);
  set_->addDependent(this);
}

template <class Kind, bool Not>
void KivEvalCollectionMember<Kind, Not>::attachFor(KivEvalExprI* node) {
  element_->addDependent(node);
  set_->addDependent(node);
}

template <class Kind, bool Not>
void KivEvalCollectionMember<Kind, Not>::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  visitor->visitChild(this, element_);
  visitor->visitChild(this, set_);
}

namespace {

// Membership in a float range: 1 or 0 for a bound element, 0 when the element's range misses the
// float range, -1 otherwise; -2 when the set is not a known float range.
template <class Kind>
int rangeMembership(typename Kind::Set* set, typename Kind::Operand* element) {
  if constexpr (std::is_same_v<Kind, KivEvalNumKind>) {
    KivNum lo = 0, hi = 0;
    if (!KivEvalFloatRangeBounds(set, lo, hi)) return -2;
    const KivNum a = element->getMin();
    const KivNum b = element->getMax();
    // Both ends belong to the range. With a range of 0..10, an element at 11..12 gives 0, one
    // fixed at 4 gives 1, and one at 8..12 gives -1. The equality test below can answer 1 only
    // because misses have already returned.
    if (b < lo || a > hi) return 0;
    if (a == b) return 1;
    return -1;
  } else {
    return -2;
  }
}

}  // namespace

namespace {

// Arms the evaluator's tuple fast-fail point for the time of one lookup, as it was before after.
class TupleFastFailPoint {
public:
  // The earlier state is read in the initializer list, before the body arms the point, so nested
  // use restores the outer setting.
  explicit TupleFastFailPoint(KivAdvModelEvaluatorI* evaluator)
      : evaluator_(evaluator), wasArmed_(evaluator->isTupleFastFail()) {
    evaluator_->setTupleFastFail(true);
  }
  // Runs on normal return and on an exception alike, so the flag cannot stay armed after the
  // lookup.
  ~TupleFastFailPoint() { evaluator_->setTupleFastFail(wasArmed_); }
  // A copy would restore the flag a second time from its own destructor, possibly while the
  // original is still in use.
  TupleFastFailPoint(const TupleFastFailPoint&) = delete;
  TupleFastFailPoint& operator=(const TupleFastFailPoint&) = delete;

private:
  KivAdvModelEvaluatorI* evaluator_;
  bool wasArmed_;
};

}  // namespace

template <class Kind, bool Not>
int KivEvalCollectionMember<Kind, Not>::decide() {
  // -2 means that the set is no known float range, and only then is its collection looked at.
  if (int inRange = rangeMembership<Kind>(set_, element_); inRange != -2) return inRange;
  auto* collection = set_->getCollection();
  if (collection == nullptr) return -1;
  typename Kind::Value value{};
  if constexpr (std::is_same_v<Kind, KivEvalTupleKind>) {
    // A tuple pattern is looked up in this very set; a pattern whose tuple is not there is no
    // member, and that is no error.
    element_->useIndexer(collection);
    // Declared outside the try block, so the point stays armed through the catch and the position
    // lookup, until decide() returns.
    TupleFastFailPoint fastFail(evaluator_);
    try {
      if (!KivEvalOperandValue(element_, value)) return -1;
    } catch (const KivTupleLookupMiss&) {
      // A missed lookup is a definite answer, unlike the -1 above for an element whose value is
      // not known yet.
      return 0;
    }
    return KivEvalPositionOf<Kind>(collection, value) >= 0 ? 1 : 0;
  }
  if (KivEvalOperandValue(element_, value)) return KivEvalPositionOf<Kind>(collection, value) >= 0 ? 1 : 0;
  // An integer or float element that no member can take is not a member.
  if constexpr (Kind::Scalar) {
    // For an unbound element only a definite miss can be told. With members 1 and 9, an element in
    // 4..6 gives 0; with member 5 it stays at -1, since the element could still become 4.
    typename Kind::Value first{}, last{};
    KivNum lo = element_->getMin();
    KivNum hi = element_->getMax();
    using Value = typename Kind::Value;
    if (!membersWithin<Kind, Value>(collection, static_cast<Value>(lo), static_cast<Value>(hi), first, last)) return 0;
  }
  return -1;
}

template <class Kind, bool Not>
void KivEvalCollectionMember<Kind, Not>::computeRange() {
  int member = decide();
  if (member < 0) {
    min_ = 0;
    max_ = 1;
  } else {
    // The comparison with Not flips the answer for the negated class: a found member gives 1 when
    // Not is false and 0 when it is true.
    min_ = max_ = (member == 1) != Not ? 1 : 0;
  }
}

template <class Kind, bool Not>
void KivEvalCollectionMember<Kind, Not>::post() {
  // A float range is tested, never narrowed into: a member must meet it, a bound non-member miss it.
  if (int inRange = rangeMembership<Kind>(set_, element_); inRange != -2) {
    // An undecided -1 passes both tests, so the evaluation goes on and the element keeps its
    // range.
    if ((Not && inRange == 1) || (!Not && inRange == 0)) evaluator_->abortEvaluation();
    return;
  }
  if constexpr (!Kind::Scalar) {
    // Symbols and tuples are only tested, once the element is known.
    if (int member = decide(); member >= 0 && (member == 1) == Not) evaluator_->abortEvaluation();
    return;
  }
  auto* collection = set_->getCollection();
  // While the set is unknown nothing can be refuted or narrowed, so the constraint lets the
  // evaluation continue.
  if (collection == nullptr) return;
  typename Kind::Value value{};
  // A bound element is settled here. An unbound element of a not-member constraint passes on to
  // the end of the method with nothing done, since removing single values from a range is not
  // attempted.
  if (KivEvalOperandValue(element_, value)) {
    bool member = KivEvalPositionOf<Kind>(collection, value) >= 0;
    if (member == Not) evaluator_->abortEvaluation();
    return;
  }
  // A member element is narrowed to the span of the members its range holds.
  if constexpr (Kind::Scalar && !Not) {
    using Value = typename Kind::Value;
    // With members 2, 5 and 9, an element in 3..20 is narrowed to 5..9. Only the two ends are
    // tightened: 7 stays in the range although it is no member, and is refuted only once the
    // element is bound to it.
    Value first{}, last{};
    if (!membersWithin<Kind, Value>(collection, static_cast<Value>(element_->getMin()),
                                    static_cast<Value>(element_->getMax()), first, last))
      evaluator_->abortEvaluation();
    element_->setRange(static_cast<KivNum>(first), static_cast<KivNum>(last));
  }
}

template <class Kind, bool Not>
KivEvalConstraintI* KivEvalCollectionMember<Kind, Not>::makeOpposite() {
  // The cast is unchecked, so these nodes must belong to a KivQelModelEvaluatorI. The opposite
  // shares source and operands with this node but starts unregistered, so it needs its own
  // attach().
  auto* qel = static_cast<KivQelModelEvaluatorI*>(evaluator_);
  return qel->makeNode<typename MemberClass<Kind, !Not>::Type>(evaluator_, source_, element_, set_);
}

// The template bodies live in this source file, so the classes declared in the header link only
// through these instantiations. A new element kind needs a pair here and two MemberClass
// specializations, or makeOpposite() will not compile.
template class KivEvalCollectionMember<KivEvalIntKind, false>;
template class KivEvalCollectionMember<KivEvalIntKind, true>;
template class KivEvalCollectionMember<KivEvalNumKind, false>;
template class KivEvalCollectionMember<KivEvalNumKind, true>;
template class KivEvalCollectionMember<KivEvalSymbolKind, false>;
template class KivEvalCollectionMember<KivEvalSymbolKind, true>;
template class KivEvalCollectionMember<KivEvalTupleKind, false>;
template class KivEvalCollectionMember<KivEvalTupleKind, true>;

// ---- subsets --------------------------------------------------------------------------------------

namespace {

// Whether element i of a is in b (tuples by their cells).
template <class Kind>
bool containsElement(typename Kind::Collection* a, KivInt i, typename Kind::Collection* b) {
  if constexpr (std::is_same_v<Kind, KivEvalTupleKind>) {
    // The cell array is owned here and released after the lookup.
    std::unique_ptr<KivTupleCellArrayI> cells(a->getTupleCells(i));
    return b->find(cells.get()) >= 0;
  } else {
    return KivEvalPositionOf<Kind>(b, KivEvalElementAt<Kind>(a, i)) >= 0;
  }
}

}  // namespace

template <class Kind>
KivEvalCollectionSubset<Kind>::KivEvalCollectionSubset(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                       typename Kind::Set* first, typename Kind::Set* second,
                                                       bool allowsEqual)
    : KivEvalConstraintI(evaluator, source), first_(first), second_(second), allowsEqual_(allowsEqual ? 1 : 0) {}

template <class Kind>
void KivEvalCollectionSubset<Kind>::attach() {
  // The flag makes repeated calls harmless, so this node is added to each operand once.
  // attachFor() has no such guard, and there each call adds the given node again.
  if (registered_ != 0) return;
  registered_ = 1;
  first_->addDependent(this);
  second_->addDependent(this);
}

template <class Kind>
void KivEvalCollectionSubset<Kind>::attachFor(KivEvalExprI* node) {
  first_->addDependent(node);
  second_->addDependent(node);
}

template <class Kind>
int KivEvalCollectionSubset<Kind>::decide(bool compareSchemas) {
  // The second set is asked first; while it is unknown, the first set's collection is not
  // requested at all.
  auto* b = second_->getCollection();
  auto* a = b == nullptr ? nullptr : first_->getCollection();
  if (a == nullptr) return -1;
  if constexpr (std::is_same_v<Kind, KivEvalTupleKind>) {
    // Two different schema objects pass when their contents compare equal. A null schema against a
    // non-null one counts as different.
    if (compareSchemas && a->getSchema() != b->getSchema() &&
        (a->getSchema() == nullptr || b->getSchema() == nullptr || !(*a->getSchema() == *b->getSchema())))
      return 0;
  }
  const KivInt n = a->getSize();
  // A set of the same size cannot be a proper subset. This must stand before the empty test: two
  // empty sets give 0 when equality is not allowed, and 1 when it is.
  if (allowsEqual_ == 0 && n == b->getSize()) return 0;
  // The empty set is contained in any set. Returning here also keeps the accesses to elements 0
  // and n - 1 below within bounds.
  if (n == 0) return 1;
  if (a->isAscSorted() || a->isDescSorted())
    return containsElement<Kind>(a, 0, b) && containsElement<Kind>(a, n - 1, b) ? 1 : 0;
  for (KivInt i = 0; i < n; ++i)
    if (!containsElement<Kind>(a, i, b)) return 0;
  return 1;
}

template <class Kind>
void KivEvalCollectionSubset<Kind>::computeRange() {
  int contained = decide(true);
  // Undecided gives 0..1, because -1 fails the first test and also differs from 0 in the second.
  min_ = contained == 1 ? 1 : 0;
  max_ = contained == 0 ? 0 : 1;
}

template <class Kind>
void KivEvalCollectionSubset<Kind>::post() {
  // Schemas are not compared here, so tuple sets are judged by their sizes and cells alone. An
  // undecided result does not fail the evaluation.
  if (decide(false) == 0) evaluator_->abortEvaluation();
}

template class KivEvalCollectionSubset<KivEvalIntKind>;
template class KivEvalCollectionSubset<KivEvalNumKind>;
template class KivEvalCollectionSubset<KivEvalSymbolKind>;
template class KivEvalCollectionSubset<KivEvalTupleKind>;
