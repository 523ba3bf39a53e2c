/*
 * Implements comprehensions with a body expression and builds integer, float, symbol or tuple sets
 * from them. A build extracts the comprehension into the evaluator, steps an iterator over the
 * generator combinations and reads the body node at each step. How the body depends on the
 * generators decides whether duplicates must be looked for. Scalar sets share one template, while
 * tuples have their own loop because they are stored as rows of cells.
 */
#include "kiv/set_comprehension.h"

#include <ostream>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/any_expr.h"
#include "kiv/env.h"
#include "kiv/eval_node.h"
#include "kiv/exception.h"
#include "kiv/expr.h"
#include "kiv/extractable_visitor.h"
#include "kiv/generator.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/scope_guard.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"

KIV_RTTI_DEFINE(KivExtendedComprehensionI, KivComprehensionI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivExtendedComprehensionI)

namespace {

// Up to this many elements a built set keeps no value-to-position index.
constexpr KivInt SmallSet = 30;

}  // namespace

// The integer test comes first, so an integer body is IntBody even if it also answers isNumExpr.
// Null and unrecognised bodies become OtherBody, which is not reference counted here.
std::int32_t KivExtendedComprehensionI::BodyKindOf(const KivExtractableI* body) {
  if (body == nullptr) return OtherBody;
  if (body->isType(KivIntExprI::GetTypeInfo())) return IntBody;
  if (body->isNumExpr()) return NumBody;
  if (body->isAnyExpr()) return AnyBody;
  return OtherBody;
}

// The kind is stored because the destructor needs it to choose the matching release; both must
// treat the same kinds as counted. An OtherBody is held without a reference.
void KivExtendedComprehensionI::takeBody(KivExtractableI* body) {
  body_ = body;
  bodyKind_ = BodyKindOf(body);
  if (bodyKind_ == IntBody || bodyKind_ == NumBody)
    static_cast<KivNumExprI*>(body_)->incrementReferenceCount();
  else if (bodyKind_ == AnyBody)
    static_cast<KivAnyExprI*>(body_)->incrementReferenceCount();
}

KivExtendedComprehensionI::KivExtendedComprehensionI(KivEnvI* env, const KivExtractableArray& generators,
                                                     KivExtractableI* body)
    : KivComprehensionI(env, generators) {
  takeBody(body);
}

KivExtendedComprehensionI::KivExtendedComprehensionI(KivEnvI* env, KivInt n, KivGeneratorI** generators,
                                                     KivExtractableI* body)
    : KivComprehensionI(env, n, generators) {
  takeBody(body);
}

KivExtendedComprehensionI::~KivExtendedComprehensionI() {
  if (body_ == nullptr) return;
  if (bodyKind_ == IntBody || bodyKind_ == NumBody)
    env_->releaseExpr(body_);
  else if (bodyKind_ == AnyBody)
    env_->releaseObject(body_);
}

// The block of cloned generators belongs to this method until the new comprehension takes it over.
// If copying the body throws, the guard frees the block with the size computed from count_.
KivExtractableI* KivExtendedComprehensionI::makeClone(KivEnvI* env) const {
  KivGeneratorI** block = cloneGenerators(env);
  KivOnUnwind freeBlock(
      [env, block, this] { env->free(block, static_cast<std::size_t>(count_) * sizeof(KivGeneratorI*)); });
  KivExtractableI* body = env->getCopy(body_);
  return new (env) KivExtendedComprehensionI(env, count_, block, body);
}

void KivExtendedComprehensionI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  for (KivInt i = 0; i < count_; ++i) visitor->visitChild(this, generators_[i]);
  visitor->visitChild(this, body_);
  visitor->endVisit(this);
}

void KivExtendedComprehensionI::display(std::ostream& os) const {
  if (body_ != nullptr) body_->display(os);
  os << " | ";
  KivComprehensionI::display(os);
}

// ---- building sets ------------------------------------------------------------------------------

namespace {

// The nodes of the comprehension and of its body, extracted into the evaluator.
struct BuildNodes {
  KivEvalComprehensionI* comprehension;
  KivEvalExprI* body;
};

// Extraction has to come before the node lookups. The comprehension node is type-checked before
// its cast, and a missing body node throws here, so callers get two usable nodes or an exception.
BuildNodes extractForBuild(KivExtendedComprehensionI* c, KivAdvModelEvaluatorI* evaluator) {
  if (evaluator == nullptr) throw KivWrongUsage("can not call build");
  evaluator->extractOne(c);
  KivEvalExprI* comprehension = evaluator->getEvalExpr(c);
  if (comprehension == nullptr || !comprehension->isType(KivEvalComprehensionI::GetTypeInfo()))
    throw KivAlgorithm::NotExtractedException(evaluator, c);
  BuildNodes nodes{static_cast<KivEvalComprehensionI*>(comprehension), evaluator->getEvalExpr(c->getBody())};
  if (nodes.body == nullptr) throw KivAlgorithm::NotExtractedException(evaluator, c->getBody());
  return nodes;
}

// Integer, float and symbol sets share one algorithm; `valueOf` reads the (bound) body node's value.
template <class Set, class Value, class ValueOf>
void buildScalarSet(KivExtendedComprehensionI* c, Set* set, KivAdvModelEvaluatorI* evaluator, ValueOf valueOf) {
  BuildNodes nodes = extractForBuild(c, evaluator);
  auto* body = KivEvalAsIndex(nodes.body);
  if (body == nullptr) throw KivAlgorithm::NotExtractedException(evaluator, c->getBody());
  KivAdvModelEvaluator::Iterator it(evaluator, c);
  // Nonzero means that different generator combinations may give the same body value, so
  // duplicates have to be filtered. The result is also recorded on the set as a property.
  const bool check = body->checkGeneratorDependency(nodes.comprehension) != 0;
  set->setIntProperty("checkDuplicates", check ? 1 : 0);
  if (check) {
    // Values are gathered outside the set, so a failure midway leaves its elements as they were;
    // just the index, filled along the way, has to be dropped.
    auto* table = set->getIndexHash();
    std::vector<Value> values;
    {
      // The index must not describe elements the set does not hold.
      KivOnUnwind dropIndex([set] { set->dropIndexHash(); });
      for (; it.ok(); ++it) {
        if (!body->isBound()) throw KivModelEvaluator::Unbound(c->getBody());
        Value v = valueOf(body);
        // A zero result means the value is new, and its position is the current vector size. For
        // 3, 5, 3 the calls use positions 0, 1 and 2; the last finds 3 already there, so values
        // ends as 3, 5.
        if (table->addUnique(v, static_cast<KivInt>(values.size())) == 0) values.push_back(v);
      }
    }
    auto elements = set->getArray();
    auto n = static_cast<KivInt>(values.size());
    elements.setSize(n);
    for (KivInt i = 0; i < n; ++i) elements[i] = values[static_cast<std::size_t>(i)];
    if (n <= SmallSet) set->dropIndexHash();
    set->sort(true);
  } else {
    // No duplicate test is needed here, so values go straight into the set. If the body turns out
    // unbound midway, the elements appended so far remain.
    for (; it.ok(); ++it) {
      if (!body->isBound()) throw KivModelEvaluator::Unbound(c->getBody());
      set->appendElement(valueOf(body));
      // A constant body gives the same value for each combination, so one element is enough: 5
      // over ten combinations yields a set with a single 5. With no combination the set gets
      // nothing.
      if (body->isConstant()) break;
    }
    if (set->isAscSorted() || set->isDescSorted()) {
      bool indexed = set->getSize() >= SmallSet;
      if (indexed) set->getIndexHash();
      // Sorting moves elements, which makes the recorded positions stale; the index is therefore
      // refreshed afterwards.
      set->sort(true);
      if (indexed) set->refreshIndexHash();
    } else if (set->getSize() > SmallSet) {
      set->buildIndexHash();
    }
  }
  it.end();
}

}  // namespace

void KivExtendedComprehensionI::build(KivIntSetI* set, KivAdvModelEvaluatorI* evaluator) {
  buildScalarSet<KivIntSetI, KivInt>(this, set, evaluator, [](KivEvalIndexExprI* node) {
    auto* numeric = static_cast<KivEvalNumExprI*>(node);
    // An int node is read as an integer. Otherwise the float is truncated toward zero, so 2.7
    // becomes 2 and -2.7 becomes -2. The duplicate test works on the converted value, so 2.2 and
    // 2.7 then count as equal.
    return numeric->isInt() ? static_cast<KivEvalIntExprI*>(numeric)->getSubstitutionAsInt()
                            : static_cast<KivInt>(numeric->getSubstitutionAsNum());
  });
}

void KivExtendedComprehensionI::build(KivNumSetI* set, KivAdvModelEvaluatorI* evaluator) {
  buildScalarSet<KivNumSetI, KivNum>(this, set, evaluator, [](KivEvalIndexExprI* node) {
    return static_cast<KivEvalNumExprI*>(node)->getSubstitutionAsNum();
  });
}

void KivExtendedComprehensionI::build(KivAnySetI* set, KivAdvModelEvaluatorI* evaluator) {
  // Symbols are compared and stored through the value their node holds, without conversion.
  buildScalarSet<KivAnySetI, KivAny>(
      this, set, evaluator, [](KivEvalIndexExprI* node) { return static_cast<KivEvalAnyExprI*>(node)->getValue(); });
}

void KivExtendedComprehensionI::build(KivTupleSetI* set, KivAdvModelEvaluatorI* evaluator) {
  BuildNodes nodes = extractForBuild(this, evaluator);
  auto* body = KivEvalAsIndex(nodes.body);
  if (body == nullptr) throw KivAlgorithm::NotExtractedException(evaluator, body_);
  // The body node is tied to the target set before its dependency is checked and before iteration
  // starts.
  body->useIndexer(set);
  const bool check = body->checkGeneratorDependency(nodes.comprehension) != 0;
  set->setIntProperty("checkDuplicates", check ? 1 : 0);
  KivAdvModelEvaluator::Iterator it(evaluator, this);
  // With no combination there is no row to read; the iterator is still ended before leaving.
  if (!it.ok()) {
    it.end();
    return;
  }
  KivTupleCellArrayI* cells = body->getTupleCellArray();
  // Just a schema expression can tell how its cells are laid out; for other bodies adaptCells gets
  // a null source schema.
  const KivTupleSchemaI* source =
      body_->isType(KivSchemaExprI::GetTypeInfo()) ? static_cast<KivSchemaExprI*>(body_)->getSchema() : nullptr;
  const bool keyed = set->hasKeys() != 0;
  for (; it.ok(); ++it) {
    // A tuple index or tuple expression keeps no cells of its own: its tuple's row gives them.
    KivOwned<KivTupleCellArrayI> row;
    // A null cell array means that the body yields a whole tuple. The tuple's cells are fetched
    // anew at each step, and row releases them at the end of the pass.
    if (cells == nullptr) {
      KivEvalAnyExprI* tuple = KivEvalAsAny(nodes.body);
      void* value = tuple != nullptr ? tuple->getValue() : nullptr;
      if (value == nullptr) throw KivModelEvaluator::Unbound(body_);
      row.reset(static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(value))->getCells());
    } else {
      // The shared cell array is overwritten at each step, so writing starts again from position
      // 0.
      KivInt position = 0;
      body->exportSubstitutionAsTupleCellArray(position, cells);
    }
    KivTupleCellArrayI* written = cells != nullptr ? cells : row.get();
    set->adaptCells(written, source);
    // Keys alone are enough to ask addCells for its check, even when the body can't repeat a row.
    set->addCells(written, keyed || check ? 1 : 0);
    // A constant body ends the loop after one row, but not for a keyed set, where the remaining
    // combinations still go through addCells.
    if (!keyed && body->isConstant()) break;
  }
  it.end();
  set->sort(true);
}
