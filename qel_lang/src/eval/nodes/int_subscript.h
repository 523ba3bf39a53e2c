// An integer subscript node read once per cell (the index of an array element or of a map link):
// a generator's own integer index is read in place, its substitution taken without a refresh
// through the node's virtual calls; any other node is refreshed as usual. The reads are defined
// with the generator indexes (eval_nodes.h), which the users' sources include.
#pragma once

#include "kiv/types.h"

class KivEvalIntExprI;

class KivEvalIntSubscript {
public:
  explicit KivEvalIntSubscript(KivEvalIntExprI* node);
  KivEvalIntExprI* getNode() const { return node_; }
  // Whether the node holds one value.
  bool isBound() const;
  // The value of a bound node.
  KivInt getValue() const;

private:
  KivEvalIntExprI* node_;
  bool generatorIndex_;
};
