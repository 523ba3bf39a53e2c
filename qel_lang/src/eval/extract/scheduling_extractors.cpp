// The scheduling table of the evaluator: the inner extractors of interval variables, of the
// start, end, length and size of intervals, of presence and of precedences.
#include "../nodes/interval_nodes.h"
#include "extractor_entries.h"
#include "kiv/exception.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/sequence_var.h"
#include "kivqel/eval/model_evaluator.h"
#include "sub_map_extractors.h"

namespace {

KivEvalIntervalExprI* intervalOperand(KivQelModelEvaluatorI* evaluator, KivExtractableI* interval) {
  if (interval == nullptr) throw KivWrongUsage("ASSERT FAILED: ");
  evaluator->extractOne(interval);
  auto* node = dynamic_cast<KivEvalIntervalExprI*>(evaluator->getEvalExpr(interval));
  if (node == nullptr) throw KivWrongUsage("ASSERT FAILED: ");
  return node;
}

// An integer operand given as an expression or, without one, as a number (a constant node).
KivEvalIntExprI* intOperand(KivQelModelEvaluatorI* evaluator, KivNumExprI* expression, KivInt number) {
  if (expression == nullptr) return evaluator->makeIntConst(number);
  evaluator->extractOne(expression);
  KivEvalNumExprI* node = KivEvalAsNum(evaluator->getEvalExpr(expression));
  if (node == nullptr || !node->isInt()) throw KivWrongUsage("ASSERT FAILED: ");
  return static_cast<KivEvalIntExprI*>(node);
}

KivEvalExprI* extractIntervalVar(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return evaluator->makeNode<KivEvalIntervalVarI>(evaluator, extractable);
}

KivEvalExprI* extractSequenceVar(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return evaluator->makeNode<KivEvalIntervalSequenceVarI>(evaluator, extractable);
}

KivEvalExprI* extractIntervalTime(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* time = static_cast<KivIntervalVarExprI*>(extractable);
  KivEvalIntervalExprI* interval = intervalOperand(evaluator, time->getInterval());
  KivEvalIntExprI* absent = intOperand(evaluator, time->getAbsentExpr(), time->getAbsentValue());
  return evaluator->makeNode<KivEvalIntervalVarIntExprI>(evaluator, extractable, time->getKind(), interval, absent);
}

KivEvalExprI* extractExecute(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivEvalIntervalExprI* interval = intervalOperand(evaluator, static_cast<KivExecuteI*>(extractable)->getInterval());
  return evaluator->makeNode<KivEvalExecuteI>(evaluator, extractable, interval, KivInt{1});
}

KivEvalExprI* extractPrecedence(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* precedence = static_cast<KivPrecedenceI*>(extractable);
  KivEvalIntervalExprI* a = intervalOperand(evaluator, precedence->getFirst());
  KivEvalIntervalExprI* b = intervalOperand(evaluator, precedence->getSecond());
  KivEvalIntExprI* delay = precedence->hasNumberDelay() ? evaluator->makeIntConst(precedence->getDelayValue())
                                                        : intOperand(evaluator, precedence->getDelayExpr(), 0);
  return evaluator->makeNode<KivEvalPrecedenceI>(evaluator, extractable, a, b, delay, precedence->getType());
}

const KivExtractorEntry Entries[] = {
    {&KivIntervalVarI::GetTypeIndex, &extractIntervalVar},
    {&KivIntervalSequenceVarI::GetTypeIndex, &extractSequenceVar},
    {&KivIntervalVarExprI::GetTypeIndex, &extractIntervalTime},
    {&KivExecuteI::GetTypeIndex, &extractExecute},
    {&KivPrecedenceI::GetTypeIndex, &extractPrecedence},
};

}  // namespace

void KivModelEvaluatorSchedulingExtractor::registerAll() {
  KivRegisterExtractorEntries(this, Entries);
  KivRegisterSchedulingSubMapExtractors(this);
}
