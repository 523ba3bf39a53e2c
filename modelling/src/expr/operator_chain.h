// Display and evaluation of chains of operator nodes (products, quotients, integer divisions and
// remainders, powers, minima and maxima, the one-operand functions): a node of one of these kinds
// hands its whole chain to a loop with stacks of its own, so that a chain as long as the model
// costs no call depth. The display walk takes linear expressions, comparisons, ranges, logical
// constraints, the functions of expression arrays, aggregates over comprehensions and choices by a
// condition in the same loop, so that these and the operators may alternate as deep as the model
// nests them. An operand of another kind is displayed and evaluated by its own methods.
#pragma once

#include <iosfwd>
#include <vector>

#include "kiv/expr.h"
#include "kiv/stack_reserve.h"
#include "kiv/types.h"

class KivAlgorithmI;

namespace kiv_detail {

// A piece of a written form: a text, a number, a node whose constant is written, or an operand to
// write.
struct DisplayPiece {
  enum Tag : unsigned char { Text, Number, Integer, Constant, Operand } tag;
  const char* text;
  const KivExtractableI* node;
  KivNum number;
  KivInt integer;
};

// What of a node's written form follows the text written at once, in writing order: the walk
// writes the texts and numbers and, in its place, each operand's own form.
class DisplayForm {
public:
  explicit DisplayForm(std::vector<DisplayPiece>& pieces) : pieces_(pieces) {}
  void text(const char* t) { pieces_.push_back({DisplayPiece::Text, t, nullptr, 0.0, 0}); }
  void number(KivNum v) { pieces_.push_back({DisplayPiece::Number, nullptr, nullptr, v, 0}); }
  void integer(KivInt v) { pieces_.push_back({DisplayPiece::Integer, nullptr, nullptr, 0.0, v}); }
  void operand(const KivExtractableI* e) { pieces_.push_back({DisplayPiece::Operand, nullptr, e, 0.0, 0}); }

private:
  std::vector<DisplayPiece>& pieces_;
};

// The forms of the kinds the display walk takes besides the operators, each for a node of its
// kind: what comes before the first operand is written to the stream, the rest given to the form.
using FormWriter = void (*)(std::ostream& os, const KivExtractableI* node, DisplayForm& form);
void linearForm(std::ostream& os, const KivExtractableI* node, DisplayForm& form);
void comparisonForm(std::ostream& os, const KivExtractableI* node, DisplayForm& form);
void rangeForm(std::ostream& os, const KivExtractableI* node, DisplayForm& form);
void intAggregateForm(std::ostream& os, const KivExtractableI* node, DisplayForm& form);
void numAggregateForm(std::ostream& os, const KivExtractableI* node, DisplayForm& form);

// Writes the node (an operator or one of the kinds above) with its operands,
// in the form its environment's display style asks for; with a writer, the node's own form is that
// writer's (for a node of a subclass that displays as its base does).
void displayExpressionTree(std::ostream& os, const KivExtractableI* node, FormWriter write = nullptr);

// The value of the node (one of the operator kinds) under the algorithm's current solution; the
// operands are evaluated in the order the node's own evaluation would take them.
KivNum evalOperatorChain(KivNumExprI* node, KivAlgorithmI* algorithm);

// Raises KivException "Expression nested too deeply to evaluate".
[[noreturn]] void refuseDeepEvaluation();

// The operand's value, asked by a node's evaluation: the evaluations of the kinds that evaluate their
// operands themselves nest one call per level, and stop with the named error where the stack is in
// its reserve.
inline KivNum evalOperand(KivExtractableI* operand, KivAlgorithmI* algorithm) {
  if (KivStackInReserve()) refuseDeepEvaluation();
  return static_cast<KivNumExprI*>(operand)->eval(algorithm);
}

}  // namespace kiv_detail

// The display and the evaluation of an operator node class, through the walks above.
#define KIV_OPERATOR_CHAIN_WALKS_DEFINE(Class)                                                 \
  void Class::display(std::ostream& os) const { kiv_detail::displayExpressionTree(os, this); } \
  KivNum Class::eval(KivAlgorithmI* algorithm) { return kiv_detail::evalOperatorChain(this, algorithm); }
