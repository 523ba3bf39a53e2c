/*
 * Builds the evaluator nodes of the two piecewise-linear expression classes. An extractor has its
 * operands extracted first and then makes its own node over the operand nodes, so that whatever a
 * node reads exists before the node does. An operand that gives no numeric node ends the build
 * with an ExtractFailure. The entries table pairs each class's type index with its extractor, and
 * the registering function at the end hands that table over.
 */
#include "pwl_extractors.h"

#include <initializer_list>
#include <vector>

#include "../nodes/pwl_nodes.h"
#include "extractor_entries.h"
#include "kiv/aggregate_pwl.h"
#include "kiv/comprehension.h"
#include "kiv/piecewise_linear.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// The failure carries the class name of the owner, not of the operand, so it points at the
// piecewise-linear expression being built.
KivEvalNumExprI* numNodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable, KivExtractableI* owner) {
  evaluator->extractOne(extractable);
  KivEvalNumExprI* node = KivEvalAsNum(evaluator->getEvalExpr(extractable));
  if (node == nullptr) throw KivAlgorithm::ExtractFailure(owner->getClassName());
  return node;
}

// The size is asked only of a non-empty array; an empty one gives an empty vector.
std::vector<KivNum> valuesOf(const KivNumArray& array) {
  std::vector<KivNum> values;
  KivInt n = array.isEmpty() ? 0 : array.getSize();
  for (KivInt i = 0; i < n; ++i) values.push_back(array[i]);
  return values;
}

// A function given by its arrays: its function node over the argument (the constant 0 without one).
KivEvalExprI* extractKivExprPiecewiseLinearI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* pwl = static_cast<KivExprPiecewiseLinearI*>(extractable);
  KivEvalNumExprI* argument =
      pwl->getExpr() != nullptr ? numNodeOf(evaluator, pwl->getExpr(), extractable) : evaluator->makeIntConst(0);
  KivEvalPwlData data;
  // The form must be tested before the fields are read: here first and last are the coordinates of
  // the anchor, while in the other form they are passed to FromPoints around the points and
  // values.
  if (pwl->getForm() == KivExprPiecewiseLinearI::SlopesForm) {
    data.breakpoints = valuesOf(pwl->getPoints());
    data.slopes = valuesOf(pwl->getValues());
    data.anchorX = pwl->getFirst();
    data.anchorY = pwl->getLast();
  } else {
    data = KivEvalPwlData::FromPoints(pwl->getFirst(), valuesOf(pwl->getPoints()), valuesOf(pwl->getValues()),
                                      pwl->getLast());
  }
  return evaluator->makeNode<KivEvalPwlExprI>(evaluator, extractable, nullptr, argument, std::move(data));
}

// A function over generators: its aggregate node; the breakpoint, slope, last slope and anchor are
// extracted with it.
KivEvalExprI* extractKivAggregateSlopesPwlExprI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* pwl = static_cast<KivAggregateSlopesPwlExprI*>(extractable);
  KivEvalNumExprI* argument = numNodeOf(evaluator, pwl->getArgument(), extractable);
  evaluator->extractOne(pwl->getComprehension());
  KivEvalExprI* comprehension = evaluator->getEvalExpr(pwl->getComprehension());
  // This test is what permits the static casts to the comprehension classes below.
  if (comprehension == nullptr || !comprehension->isType(KivEvalExtendedComprehensionI::GetTypeInfo()))
    throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  {
    // The bracket closes before the aggregate node is made. The argument was extracted ahead of
    // it, so it stays outside the scope of the generators.
    KivEvalGeneratorBracket bracket(evaluator, static_cast<KivEvalComprehensionI*>(comprehension));
    // The nodes are not kept here: the loop makes sure that each of the five exists and is
    // numeric.
    for (KivExtractableI* e : std::initializer_list<KivExtractableI*>{
             (pwl->getBreakpoint()), pwl->getSlope(), pwl->getFinalSlope(), pwl->getAnchorX(), pwl->getAnchorY()})
      numNodeOf(evaluator, e, extractable);
  }
  return evaluator->makeNode<KivEvalAggregateSlopesPwlI>(evaluator, pwl, argument,
                                                         static_cast<KivEvalExtendedComprehensionI*>(comprehension));
}

constinit const KivExtractorEntry pwlEntries[] = {
    {&KivExprPiecewiseLinearI::GetTypeIndex, &extractKivExprPiecewiseLinearI},
    {&KivAggregateSlopesPwlExprI::GetTypeIndex, &extractKivAggregateSlopesPwlExprI},
};

}  // namespace

void KivRegisterPwlExtractors(KivModelEvaluatorExtractor* extractor) {
  KivRegisterExtractorEntries(extractor, pwlEntries);
}
