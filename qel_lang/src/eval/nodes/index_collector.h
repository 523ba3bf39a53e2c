// The collector of the generator indexes and tuple cells below a node: every node visited through
// visitIndex, in visiting order, with repetitions.
#pragma once

#include <vector>

#include "kiv/eval_node.h"

class KivEvalIndexCollector : public KivEvalExprVisitor {
public:
  void visit(KivEvalExprI*) override {}
  void visitIndex(KivEvalExprI* node) override { nodes_.push_back(node); }
  void visitChild(KivEvalExprI*, KivEvalExprI* child) override { child->accept(this); }
  const std::vector<KivEvalExprI*>& getNodes() const { return nodes_; }

private:
  std::vector<KivEvalExprI*> nodes_;
};
