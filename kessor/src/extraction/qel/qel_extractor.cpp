/*
 * Maps the modelling language's classes to the object extractors that turn them into La objects.
 * The class table is registered while the extractor is constructed, and a lookup goes by type
 * index first, then by a few base classes. The extractor owns the table's set and releases it
 * itself. It also keeps ground cumul atoms, with an index from the objects an entry names back to
 * that entry, so that entries can be dropped when one of those objects is destroyed.
 */
#include "zovp/extraction/qel/qel_extractor.h"

#include <array>
#include <new>
#include <tuple>

#include "kiv/aggregate.h"
#include "kiv/aggregate_pwl.h"
#include "kiv/algorithm.h"
#include "kiv/any_expr.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/collection_operators.h"
#include "kiv/conditional_expr.h"
#include "kiv/constraint.h"
#include "kiv/exception.h"
#include "kiv/expr.h"
#include "kiv/forall.h"
#include "kiv/index_expr.h"
#include "kiv/model_evaluator.h"
#include "kiv/range_with_expr_bounds.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/tuple_cell_expr.h"
#include "zovp/extraction/qel/qel_maps.h"
#include "zovp/la/la_model.h"
#include "zovp/solver/solver.h"

// The downcast is unchecked, so an extractor of this kind may be registered only with a
// KivLaQelExtractorI.
ZovLaObject* KivLaQelObjectExtractor::extract(KivLaExtractorI& extractor, KivExtractableI* extractable) const {
  return extractQel(static_cast<KivLaQelExtractorI&>(extractor), extractable);
}

// The extractable is not read; the result is whatever forall the extractor has pending at this
// moment.
ZovLaObject* KivLaQelExtractorSet::extractKivForAllRangeI(KivLaQelExtractorI& x, KivExtractableI*) {
  return x.takePendingForall();
}

ZovLaObject* KivLaQelExtractorSet::refuseScheduling(KivLaQelExtractorI&, KivExtractableI*) { return nullptr; }

// The class table. Each row registers one object extractor per modelling class; where several
// classes share an extractor, each still gets an object of its own.
void KivLaQelExtractorSet::registerAll() {
  registerQelFunction<&extractKivIntExprI>(KivIntExprI::GetTypeIndex());
  registerQelFunction<&extractKivNumExprI>(KivNumExprI::GetTypeIndex());
  registerQelFunction<&extractKivConstraintI>(KivConstraintI::GetTypeIndex());
  registerQelFunction<&extractKivIntIndexI>(KivIntIndexI::GetTypeIndex());
  registerQelFunction<&extractKivNumIndexI>(KivNumIndexI::GetTypeIndex());
  registerQelFunction<&extractKivIntTupleCellExprI>(KivIntTupleCellExprI::GetTypeIndex());
  registerQelFunction<&extractKivNumTupleCellExprI>(KivNumTupleCellExprI::GetTypeIndex());
  registerQelFunction<&extractKivTupleSetExprI>(KivTupleSetExprI::GetTypeIndex());
  registerQelFunction<&extractKivConditionalExprI>(KivConditionalIntExprI::GetTypeIndex());
  registerQelFunction<&extractKivConditionalExprI>(KivConditionalNumExprI::GetTypeIndex());
  registerQelFunction<&extractKivRangeWithExprBoundsI>(KivRangeWithExprBoundsI::GetTypeIndex());
  registerQelFunction<&extractKivIntAggregateExprI>(KivIntAggregateExprI::GetTypeIndex());
  registerQelFunction<&extractKivNumAggregateExprI>(KivNumAggregateExprI::GetTypeIndex());
  registerQelFunction<&extractKivAggregatePwlExprI>(KivAggregatePwlExprI::GetTypeIndex());
  registerQelFunction<&extractKivAggregatePwlExprI>(KivAggregateSlopesPwlExprI::GetTypeIndex());
  registerQelFunction<&extractKivAggregatePwlExprI>(KivAggregatePointsPwlExprI::GetTypeIndex());
  registerQelFunction<&extractKivIntCollectionExprMemberI>(KivIntCollectionExprMemberI::GetTypeIndex());
  registerQelFunction<&extractKivStrongExprArrayI>(KivStrongExprArrayI::GetTypeIndex());
  registerQelFunction<&extractKivAggregateConstraintI>(KivAggregateConstraintI::GetTypeIndex());
  // Collected maps, sub-map expressions and decision expressions indexed by maps.
  KivLaQelRegisterMapExtractors(*this);
  registerScheduling();
  registerQelFunction<&extractKivForAllRangeI>(KivForAllRangeI::GetTypeIndex());
}

KivLaQelExtractorI::KivLaQelExtractorI(KivCPI* solver, ZovLaModel* model) : KivLaExtractorI(solver, model) {
  void* storage = getAllocator().allocate(sizeof(KivLaQelExtractorSet));
  if (!storage) ZovLaThrowNoMemory();
  qelSet_ = ::new (storage) KivLaQelExtractorSet(this);
  // The set is ours until the end; a failure while registering gives it back before the base goes.
  struct Guard {
    KivLaQelExtractorI* owner;
    // C++ does not run the destructor of an object whose constructor throws, so
    // ~KivLaQelExtractorI could not release the set in that case.
    ~Guard() {
      if (owner) owner->releaseQelSet();
    }
  } guard{this};
  addExtractorSet(qelSet_);
  guard.owner = nullptr;
}

KivLaQelExtractorI::~KivLaQelExtractorI() { releaseQelSet(); }

// The set lives in allocator memory through placement new, so its destructor and the release of
// its storage are separate steps, with the size that was allocated. Clearing the pointer lets a
// second call do nothing.
void KivLaQelExtractorI::releaseQelSet() {
  if (!qelSet_) return;
  qelSet_->~KivLaQelExtractorSet();
  getAllocator().free(qelSet_, sizeof(KivLaQelExtractorSet));
  qelSet_ = nullptr;
}

namespace {

// The ground atom, atom and interval an entry of the ground atoms names.
template <class Entry>
std::array<const KivExtractableI*, 3> groundAtomPartsOf(const Entry& entry) {
  return {static_cast<const KivExtractableI*>(entry.second), std::get<0>(entry.first), std::get<1>(entry.first)};
}

}  // namespace

void KivLaQelExtractorI::keepGroundAtom(const GroundAtomKey& key, KivCumulAtomI* atom) {
  // A key that is already present keeps its first atom, and the index needs no change.
  auto [entry, added] = groundAtoms_.try_emplace(key, atom);
  if (!added) return;
  // Every entry kept is in the index of each of its parts: one that a part could not take goes.
  struct Guard {
    KivLaQelExtractorI* owner;
    GroundAtomEntry entry;
    ~Guard() {
      if (owner) owner->dropGroundAtom(entry);
    }
  } guard{this, entry};
  for (const KivExtractableI* part : groundAtomPartsOf(*entry)) groundAtomParts_[part].insert(entry);
  guard.owner = nullptr;
}

// The entry is erased last because its parts are read from it. It is taken by value because
// forgetDestroyed passes an element of a set that this loop shrinks. A part without an index is
// passed over: when keepGroundAtom fails at the second of the three parts, the third may have none
// yet.
void KivLaQelExtractorI::dropGroundAtom(GroundAtomEntry entry) {
  for (const KivExtractableI* part : groundAtomPartsOf(*entry)) {
    auto named = groundAtomParts_.find(part);
    if (named == groundAtomParts_.end()) continue;
    named->second.erase(entry);
    if (named->second.empty()) groundAtomParts_.erase(named);
  }
  groundAtoms_.erase(entry);
}

void KivLaQelExtractorI::forgetDestroyed(const KivExtractableArray& destroyed) {
  // The lookup is repeated after each drop because dropping changes the index and may remove the
  // part. For an interval named by two entries, the first drop leaves one, the second removes the
  // interval from the index, and the next find ends the loop.
  for (KivInt i = 0; i < destroyed.getSize() && !groundAtoms_.empty(); ++i) {
    // Each entry dropped leaves the part's index; the part goes with its last entry.
    for (auto named = groundAtomParts_.find(destroyed.getPointer(i)); named != groundAtomParts_.end();
         named = groundAtomParts_.find(destroyed.getPointer(i)))
      dropGroundAtom(*named->second.begin());
  }
}

// The object's own type index wins. Otherwise a constraint must be told apart within the numeric
// branch, or it would get the extractor for numeric expressions. KivIntExprI is not tried as a
// fallback here, and null means that no extractor was found.
KivLaObjectExtractor* KivLaQelExtractorI::getObjectExtractor(const KivExtractableI* extractable) const {
  if (KivLaObjectExtractor* own = getObjectExtractorAt(extractable->getTypeIndex())) return own;
  if (extractable->isType(KivNumExprI::GetTypeInfo())) {
    const bool constraint = extractable->isType(KivConstraintI::GetTypeInfo());
    return getObjectExtractorAt(constraint ? KivConstraintI::GetTypeIndex() : KivNumExprI::GetTypeIndex());
  }
  if (extractable->isType(KivTupleSetExprI::GetTypeInfo()))
    return getObjectExtractorAt(KivTupleSetExprI::GetTypeIndex());
  return nullptr;
}

// True means the expression can be evaluated now, false that it holds a decision variable or is
// still unbound. Without a model evaluator, or without a non-ground term, the answer is true and
// nothing is extracted.
bool KivLaQelExtractorI::canEvaluate(KivNumExprI* expression) {
  auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(getSolver()->getModelEvaluator());
  if (!evaluator) return true;
  if (!evaluator->hasNongroundTerm(expression)) return true;
  // Decision variables are ruled out before extraction, and isBound is asked only once the
  // expression is extracted. A KivException from these steps becomes an ExtractFailure, so callers
  // do not mistake it for false.
  try {
    if (evaluator->hasDecisionVar(expression)) return false;
    evaluator->extractOne(expression);
    return evaluator->isBound(expression);
  } catch (const KivException&) {
    throw KivAlgorithm::ExtractFailure();
  }
}
