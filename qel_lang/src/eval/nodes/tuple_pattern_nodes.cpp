#include "tuple_pattern_nodes.h"

#include <memory>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_pattern.h"

KIV_RTTI_DEFINE(KivEvalTuplePatternI, KivEvalAnyExprI)

namespace {

struct CellsDeleter {
  void operator()(KivTupleCellArrayI* cells) const { delete cells; }
};
using OwnedCells = std::unique_ptr<KivTupleCellArrayI, CellsDeleter>;

OwnedCells newCells(KivEnvI* env) {
  return OwnedCells(new (env->getAllocator()) KivTupleCellArrayI(env->getAllocator(), 0));
}

KivTupleI* tupleOf(void* value) { return static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(value)); }

bool isIndex(KivEvalExprI* node) {
  return node->isType(KivEvalIntIndexI::GetTypeInfo()) || node->isType(KivEvalFloatIndexI::GetTypeInfo()) ||
         node->isType(KivEvalAnyIndexI::GetTypeInfo());
}

}  // namespace

KivEvalTuplePatternI::KivEvalTuplePatternI(KivAdvModelEvaluatorI* evaluator, KivTuplePatternI* source, KivInt count,
                                           KivEvalExprI** components)
    : KivEvalAnyExprI(evaluator, source),
      count_(count),
      components_(components),
      owned_(static_cast<KivInt*>(evaluator->allocateNodeMemory(sizeof(KivInt) * (count + 1)))) {
  valueKind_ = 0;
  for (KivInt i = 0; i < count_; ++i) {
    owned_[i] = 0;
    if (!components_[i]->isConstant()) components_[i]->addDependent(this);
  }
}

KivEvalTuplePatternI::~KivEvalTuplePatternI() = default;

bool KivEvalTuplePatternI::isConstant() const {
  for (KivInt i = 0; i < count_; ++i)
    if (!components_[i]->isConstant()) return false;
  return true;
}

bool KivEvalTuplePatternI::isBound() {
  if (substitution_ != nullptr) return true;
  for (KivInt i = 0; i < count_; ++i) {
    KivEvalIndexExprI* component = KivEvalAsIndex(components_[i]);
    if (component == nullptr || !component->isBound()) return false;
  }
  return true;
}

void KivEvalTuplePatternI::gatherCells(KivTupleCellArrayI* cells) {
  for (KivInt i = 0; i < count_; ++i) {
    KivEvalExprI* component = components_[i];
    if (component->isInt())
      cells->add(KivTupleCell::makeInt(static_cast<KivEvalIntExprI*>(component)->getIntMin()));
    else if (component->isNum())
      cells->add(KivTupleCell::makeNum(static_cast<KivEvalNumExprI*>(component)->getMin()));
    else
      cells->add(KivTupleCell::makeAny(static_cast<KivEvalAnyExprI*>(component)->getValue()));
  }
}

void KivEvalTuplePatternI::computeValue() {
  value_ = substitution_;
  if (value_ != nullptr || indexer_ == nullptr || !isBound()) return;
  OwnedCells cells = newCells(indexer_->getEnv());
  gatherCells(cells.get());
  KivInt row = indexer_->find(cells.get());
  if (row < 0) throw KivAdvModelEvaluator::NotFoundTuple(*cells, indexer_);
  value_ = indexer_->getValueAt(indexer_->rowToPosition(row)).getPointer();
}

bool KivEvalTuplePatternI::matchCell(KivInt i, KivTupleI* tuple, bool bind) {
  KivEvalExprI* component = components_[i];
  bool free = bind && owned_[i] != 0;
  if (component->isInt()) {
    KivInt cell = tuple->getIntValue(i);
    if (free) {
      static_cast<KivEvalIntIndexI*>(component)->substituteTo(cell);
      return true;
    }
    auto* node = static_cast<KivEvalIntExprI*>(component);
    return !node->isBound() || node->getIntMin() == cell;
  }
  if (component->isNum()) {
    KivNum cell = tuple->getNumValue(i);
    if (free) {
      static_cast<KivEvalFloatIndexI*>(component)->substituteTo(cell);
      return true;
    }
    auto* node = static_cast<KivEvalNumExprI*>(component);
    return !node->isBound() || node->getMin() == cell;
  }
  void* cell = tuple->getAnyValue(i);
  if (free) {
    static_cast<KivEvalAnyIndexI*>(component)->substituteTo(cell);
    return true;
  }
  void* value = static_cast<KivEvalAnyExprI*>(component)->getValueOrNull();
  return value == nullptr || value == cell;
}

bool KivEvalTuplePatternI::bindTo(void* value) {
  if (!ownershipKnown_) {
    // The index components that are still unbound are this pattern's to bind.
    for (KivInt i = 0; i < count_; ++i)
      owned_[i] = isIndex(components_[i]) && !static_cast<KivEvalIndexExprI*>(components_[i])->isBound() ? 1 : 0;
    ownershipKnown_ = true;
  }
  KivTupleI* tuple = tupleOf(value);
  for (KivInt i = 0; i < count_; ++i) {
    if (!matchCell(i, tuple, true)) {
      unbind();
      ownershipKnown_ = true;
      return false;
    }
  }
  substitution_ = value;
  stamp_ = 0;
  return true;
}

void KivEvalTuplePatternI::unbind() {
  substitution_ = nullptr;
  stamp_ = 0;
  if (!ownershipKnown_) return;
  for (KivInt i = 0; i < count_; ++i) {
    if (owned_[i] == 0) continue;
    KivEvalExprI* component = components_[i];
    if (component->isType(KivEvalIntIndexI::GetTypeInfo()))
      static_cast<KivEvalIntIndexI*>(component)->unsubstitute();
    else if (component->isType(KivEvalFloatIndexI::GetTypeInfo()))
      static_cast<KivEvalFloatIndexI*>(component)->unsubstitute();
    else
      static_cast<KivEvalAnyIndexI*>(component)->unsubstitute();
  }
  ownershipKnown_ = false;
}

void KivEvalTuplePatternI::setValueInternal(void* value) {
  KivTupleI* tuple = tupleOf(value);
  for (KivInt i = 0; i < count_; ++i) {
    KivEvalExprI* component = components_[i];
    if (component->isInt()) {
      static_cast<KivEvalIntExprI*>(component)->setIntRange(tuple->getIntValue(i), tuple->getIntValue(i));
    } else if (component->isNum()) {
      KivNum cell = tuple->getNumValue(i);
      static_cast<KivEvalNumExprI*>(component)->setRange(cell, cell);
    } else {
      static_cast<KivEvalAnyExprI*>(component)->setValue(tuple->getAnyValue(i));
    }
  }
}

void KivEvalTuplePatternI::useIndexer(KivTupleSetI* tupleSet) {
  if (tupleSet == indexer_) return;
  indexer_ = tupleSet;
  stamp_ = 0;
}

void KivEvalTuplePatternI::normalize(KivEvalNormalizer* normalizer) {
  for (KivInt i = 0; i < count_; ++i) components_[i]->normalize(normalizer);
}

void KivEvalTuplePatternI::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  for (KivInt i = 0; i < count_; ++i) components_[i]->accept(visitor);
}
