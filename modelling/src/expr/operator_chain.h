// Display and evaluation of chains of operator nodes (products, quotients, integer divisions and
// remainders, powers, minima and maxima, the one-operand functions): a node of one of these kinds
// hands its whole chain to a loop with stacks of its own, so that a chain as long as the model
// costs no call depth. An operand of another kind is displayed and evaluated by its own methods.
#pragma once

#include <iosfwd>

#include "kiv/types.h"

class KivAlgorithmI;
class KivExtractableI;
class KivNumExprI;

namespace kiv_detail {

// Writes the node (one of the operator kinds) with its operands, in the form its environment's
// display style asks for.
void displayOperatorChain(std::ostream& os, const KivExtractableI* node);

// The value of the node (one of the operator kinds) under the algorithm's current solution; the
// operands are evaluated in the order the node's own evaluation would take them.
KivNum evalOperatorChain(KivNumExprI* node, KivAlgorithmI* algorithm);

}  // namespace kiv_detail

// The display and the evaluation of an operator node class, through the walks above.
#define KIV_OPERATOR_CHAIN_WALKS_DEFINE(Class)                                                \
  void Class::display(std::ostream& os) const { kiv_detail::displayOperatorChain(os, this); } \
  KivNum Class::eval(KivAlgorithmI* algorithm) { return kiv_detail::evalOperatorChain(this, algorithm); }
