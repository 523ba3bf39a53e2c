#include "kiv/adv_model_evaluator.h"

#include <ostream>
#include <sstream>

#include "kiv/collection_expr.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/extractable.h"
#include "kiv/owned.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_set_const.h"

KivComposedMessageException::~KivComposedMessageException() = default;

const char* KivComposedMessageException::getMessage() const {
  if (message_ != nullptr) return message_;
  std::ostringstream os;
  print(os);
  composed_ = os.str();
  return composed_.c_str();
}

KivEvalExprI::~KivEvalExprI() = default;
KivTupleCellArrayI* KivEvalExprI::getTupleCells() { return nullptr; }
void KivEvalExprI::exportTuple() {}
void KivEvalExprI::setTargetCollection(KivTupleSetI*) {}
bool KivEvalExprI::isCollectionBound() { return false; }
KivIntCollectionI* KivEvalExprI::getSubstitutionAsIntCollection() { throw KivWrongUsage("not a collection node"); }
KivNumCollectionI* KivEvalExprI::getSubstitutionAsNumCollection() { throw KivWrongUsage("not a collection node"); }
KivAnyCollectionI* KivEvalExprI::getSubstitutionAsAnyCollection() { throw KivWrongUsage("not a collection node"); }
KivTupleSetI* KivEvalExprI::getSubstitutionAsTupleSet() { throw KivWrongUsage("not a collection node"); }
KivInt KivEvalExprI::getEvalStamp() { return 0; }

KivEvalHomomorphismI::~KivEvalHomomorphismI() = default;
KivEvalIterationI::~KivEvalIterationI() = default;
KivAdvModelEvaluatorI::~KivAdvModelEvaluatorI() = default;

KivAdvModelEvaluatorI* KivAdvModelEvaluatorI::DefaultOf(KivEnvI* env) {
  return dynamic_cast<KivAdvModelEvaluatorI*>(env->getDefaultEvaluator());
}

KivEvalExprI* KivAdvModelEvaluatorI::getNode(KivExtractableI* extractable) {
  KivEvalExprI* node = getEvalExpr(extractable);
  if (node == nullptr) {
    extractOne(extractable);
    node = getEvalExpr(extractable);
  }
  if (node == nullptr) throw KivModelEvaluator::Unbound(extractable);
  return node;
}

KivInt KivAdvModelEvaluatorI::getIntValueOf(KivExtractableI* expression) {
  KivEvalExprI* node = getNode(expression);
  if (!node->isBound()) throw KivModelEvaluator::Unbound(expression);
  return node->getIntValue();
}

KivNum KivAdvModelEvaluatorI::getNumValueOf(KivExtractableI* expression) {
  KivEvalExprI* node = getNode(expression);
  if (!node->isBound()) throw KivModelEvaluator::Unbound(expression);
  return node->getNumMin();
}

const char* KivAdvModelEvaluatorI::getSymbolTextOf(KivExtractableI* expression) {
  KivObjectBase value = getNode(expression)->getValueObject();
  auto* symbol = static_cast<KivSymbolI*>(value.getPointer());
  return symbol != nullptr ? symbol->getText() : nullptr;
}

KivObjectBase KivAdvModelEvaluatorI::getTupleValueOf(KivExtractableI* expression) {
  return getNode(expression)->getValueObject();
}

namespace {

KivEvalExprI* indexNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* index) {
  KivEvalExprI* node = evaluator->getEvalExpr(index);
  if (node == nullptr) throw KivWrongUsage("can not extract");
  return node;
}

}  // namespace

KivIntCollectionI* KivAdvModelEvaluatorI::getIndexIntCollection(KivExtractableI* index) {
  return indexNode(this, index)->getSubstitutionAsIntCollection();
}

KivNumCollectionI* KivAdvModelEvaluatorI::getIndexNumCollection(KivExtractableI* index) {
  return indexNode(this, index)->getSubstitutionAsNumCollection();
}

KivAnyCollectionI* KivAdvModelEvaluatorI::getIndexAnyCollection(KivExtractableI* index) {
  return indexNode(this, index)->getSubstitutionAsAnyCollection();
}

KivDiscreteDataCollectionI* KivAdvModelEvaluatorI::evaluateCollectionCopy(KivExtractableI* expression) {
  KivDiscreteDataCollectionI* value = nullptr;
  if (expression->isType(KivIntCollectionConstI::GetTypeInfo()))
    value = static_cast<KivIntCollectionConstI*>(expression)->getCollection();
  else if (expression->isType(KivNumCollectionConstI::GetTypeInfo()))
    value = static_cast<KivNumCollectionConstI*>(expression)->getCollection();
  else if (expression->isType(KivSymbolCollectionConstI::GetTypeInfo()))
    value = static_cast<KivSymbolCollectionConstI*>(expression)->getCollection();
  else if (expression->isType(KivTupleSetConstI::GetTypeInfo()))
    value = static_cast<KivTupleSetConstI*>(expression)->getSet();
  else {
    KivEvalExprI* node = getNode(expression);
    if (!node->isCollectionBound()) throw KivModelEvaluator::Unbound(expression);
    if (expression->isType(KivTupleSetExprI::GetTypeInfo()))
      value = node->getSubstitutionAsTupleSet();
    else if (expression->isType(KivIntExprI::GetTypeInfo()))
      value = node->getSubstitutionAsIntCollection();
    else if (expression->isType(KivNumExprI::GetTypeInfo()))
      value = node->getSubstitutionAsNumCollection();
    else
      value = node->getSubstitutionAsAnyCollection();
  }
  if (value == nullptr) throw KivModelEvaluator::Unbound(expression);
  return static_cast<KivDiscreteDataCollectionI*>(value->makeCopy(env_));
}

KivAdvModelEvaluator::Overflow::Overflow() : KivException("Evaluator had expression overflow.") {}
KivAdvModelEvaluator::Overflow::~Overflow() = default;

KivModelEvaluator::Unbound::Unbound(KivExtractableI* expression) : expression_(expression) {}
KivModelEvaluator::Unbound::~Unbound() = default;

void KivModelEvaluator::Unbound::print(std::ostream& os) const {
  os << "Access unbound expression: ";
  if (expression_ != nullptr) expression_->display(os);
}

KivAdvModelEvaluator::Iterator::Iterator(KivAdvModelEvaluatorI* evaluator, KivComprehensionI* comprehension)
    : iteration_(evaluator->openIteration(comprehension)) {}

KivAdvModelEvaluator::Iterator::~Iterator() {
  try {
    end();
  } catch (...) {
    // Closing after a failure must not replace the failure.
  }
}

KivAdvModelEvaluator::Iterator& KivAdvModelEvaluator::Iterator::operator++() {
  iteration_->next();
  return *this;
}

void KivAdvModelEvaluator::Iterator::end() {
  if (iteration_ == nullptr) return;
  KivOwned<KivEvalIterationI> iteration(iteration_);
  iteration_ = nullptr;
  iteration->close();
}
