// The node of a model: the nodes of its members, in the model's order.
#pragma once

#include "kiv/eval_node.h"

class KivEvalModelI : public KivEvalExprI {
  KIV_RTTI_DECLARE(KivEvalModelI)
public:
  KivEvalModelI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* model) : KivEvalExprI(evaluator, model) {}
  bool isModel() const override { return true; }
  // Visits the model node, then lets every member node accept the visitor.
  void accept(KivEvalExprVisitor* visitor) override;
  // Appends a member node at the end (a cell of the free list, else one from the node memory).
  void appendNode(KivEvalExprI* node);
  // Unlinks the first cell holding the node (nothing when it is not there).
  void removeNode(KivEvalExprI* node);

  KivEvalNodeCell* getNodes() const { return first_; }
  KivInt getNodeCount() const;

private:
  KivEvalNodeCell* first_ = nullptr;
  KivEvalNodeCell** last_ = &first_;
  KivEvalNodeCell* free_ = nullptr;
};
