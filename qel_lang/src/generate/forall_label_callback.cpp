#include "kivqel/private/forall_label_callback.h"

#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/eval_node.h"
#include "kiv/forall.h"
#include "kiv/generator.h"
#include "kiv/map.h"
#include "kiv/symbol_table.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/loader.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/private/type.h"
#include "kivqel/value.h"

namespace {

constexpr const char* ForAllCallbackProperty = "__ForAll_Callback";

}  // namespace

KivQelForAllLabelCallback::~KivQelForAllLabelCallback() = default;

void KivQelForAllLabelCallback::setEvaluator(KivAlgorithmI* evaluator) {
  evaluator_ = dynamic_cast<KivAdvModelEvaluatorI*>(evaluator);
}

void KivQelForAllLabelCallback::setLabelled(KivExtractableI*) {}

void KivQelForAllLabelCallback::beginForAll(KivExtractableI* forall) { forall_ = forall; }

void KivQelForAllLabelCallback::endForAll(KivExtractableI*) {
  forall_ = nullptr;
  range_ = nullptr;
}

void KivQelForAllLabelCallback::setLabelledInstance(KivExtractableI*, KivExtractableI* range) { range_ = range; }

void KivQelForAllLabelCallback::resetCurrentInstance() { range_ = nullptr; }

void KivQelForAllLabelCallback::setLabel(const char* label) {
  // Plain labels are stored when their constraint is generated; here only forall instances.
  if (forall_ == nullptr || range_ == nullptr || evaluator_ == nullptr || label == nullptr) return;
  const KivQelValue* element = table_.find(label);
  if (element == nullptr || element->getKind() != KivQelValue::Object || element->getObject() == nullptr) return;
  const KivQelType* type = element->getType();
  if (type == nullptr || !type->isArray()) return;
  auto* map = static_cast<KivMapI*>(element->getObject());
  auto* comprehension = dynamic_cast<KivComprehensionI*>(static_cast<KivForAllI*>(forall_)->getComprehension());
  if (comprehension == nullptr || comprehension->getGeneratorCount() != map->getNbDim()) return;
  // The position of each index's current value in the indexer of its level.
  std::vector<KivInt> positions;
  KivMapI* level = map;
  for (KivInt d = 0; d < comprehension->getGeneratorCount(); ++d) {
    KivExtractableI* index = comprehension->getGenerator(d)->getIndex();
    auto* node = dynamic_cast<KivEvalIndexExprI*>(evaluator_->getOrExtractEvalExpr(index));
    if (node == nullptr) return;
    positions.push_back(node->getMapIndex(level));
    if (d + 1 < comprehension->getGeneratorCount())
      level = static_cast<KivMapI*>(level->getAtAbsoluteIndex(positions.back()).getPointer());
  }
  KivQelSetPosition(range_, counts_[table_.getEnv()->makeSymbol(label)->getName()]++);
  loader_.storeLabeledCell(map, label, positions, range_);
  range_ = nullptr;
}

KivQelForAllCallbackScope::KivQelForAllCallbackScope(KivAlgorithmI* algorithm, KivSorvoForAllCallbackI* callback)
    : algorithm_(algorithm) {
  if (algorithm_->hasProperty(ForAllCallbackProperty)) {
    hadPrevious_ = true;
    previous_ = algorithm_->getAnyProperty(ForAllCallbackProperty);
  }
  algorithm_->setAnyProperty(ForAllCallbackProperty, callback);
}

KivQelForAllCallbackScope::~KivQelForAllCallbackScope() {
  if (hadPrevious_) {
    algorithm_->setAnyProperty(ForAllCallbackProperty, previous_);
  } else {
    algorithm_->removeProperty(ForAllCallbackProperty);
  }
}
