// The operator kinds whose chains are walked without recursion, and their walks: display (which
// takes the other written kinds along), evaluation, the integer test and the copy of a chain.
#include "expr/operator_chain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "expr/arith_builders.h"
#include "kiv/aggregate.h"
#include "kiv/arith_expr.h"
#include "kiv/array_functions.h"
#include "kiv/comparison.h"
#include "kiv/conditional_expr.h"
#include "kiv/copy_table.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expr_node.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/number.h"
#include "kiv/numeric_functions.h"
#include "kiv/range_constraint.h"
#include "kiv/scope_guard.h"
#include "kiv/stack_reserve.h"

namespace {

// How a node is written: "A sep B" (the modelling form in parentheses), "name(A)" or
// "name(A, B)".
enum class Form : unsigned char { Infix, Call, Pair };

// What stands at a place of the written form: the first or second operand, or the constant.
enum class Slot : unsigned char { First, Second, Constant };

// When the node's value is integral: as its own method says (without looking at operands), when
// every operand's is, or when every operand's is and the constant is an exact integer.
enum class IntegerRule : unsigned char { Own, Operands, OperandsAndConstant };

struct OperatorKind {
  KivInt (*typeIndex)();
  Form form;
  const char* modelText;     // separator (Infix) or function name
  const char* languageText;  // the same in the language form
  Slot a;                    // first place (the only one of a call)
  Slot b;                    // second place
  bool rightFirst;           // the second operand is evaluated before the first
  IntegerRule integer;
  // The operands, in the order the node lists and copies them; their number.
  int (*operands)(const KivExtractableI* node, KivNumExprI* out[2]);
  // The constant beside the operand: written as its type writes, and as a number.
  void (*writeConstant)(std::ostream& os, const KivExtractableI* node);
  KivNum (*constant)(const KivExtractableI* node);
  // The node's value from its operands' values (second is 0 for one operand); null for a node
  // whose evaluation is its own (it evaluates its operand more than once).
  KivNum (*combine)(const KivExtractableI* node, KivNum first, KivNum second);
};

template <class Node>
int twoOperands(const KivExtractableI* node, KivNumExprI* out[2]) {
  auto* n = static_cast<const Node*>(node);
  out[0] = n->getLeft();
  out[1] = n->getRight();
  return 2;
}

template <class Node>
int oneOperand(const KivExtractableI* node, KivNumExprI* out[2]) {
  out[0] = static_cast<const Node*>(node)->getExpr();
  return 1;
}

template <class Node>
void writeValue(std::ostream& os, const KivExtractableI* node) {
  os << static_cast<const Node*>(node)->getValue();
}

template <class Node>
KivNum valueOf(const KivExtractableI* node) {
  return static_cast<KivNum>(static_cast<const Node*>(node)->getValue());
}

// A number converted toward zero for the remainder; NaN gives 0, values beyond +-9.2e18 the ends of
// the 64-bit range.
KivInt truncForRemainder(KivNum v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<KivInt>(v);
}

// A number converted to a 64-bit integer toward zero for the integer division; NaN gives 0 and
// values beyond the 64-bit range give its ends.
KivInt truncForDivision(KivNum v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<KivInt>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<KivInt>::min();
  return static_cast<KivInt>(v);
}

// The truncated quotient, refusing the divisor 0 and the one quotient that does not fit.
KivNum checkedDivide(KivInt a, KivInt b) {
  if (b == 0) throw KivWrongUsage("can not divide by 0");
  if (b == -1 && a == std::numeric_limits<KivInt>::min())
    throw KivIntExpr::KivOverflowOccurred("overflow occurred in division");
  return static_cast<KivNum>(a / b);
}

KivNum remainder(KivNum left, KivNum right) {
  KivInt a = truncForRemainder(left);
  KivInt b = truncForRemainder(right);
  // A zero divisor has no remainder: refused like the integer division. The one quotient that does
  // not fit (the most negative integer by -1) has remainder 0.
  if (b == 0) throw KivWrongUsage("can not divide by 0");
  if (b == -1) return 0.0;
  return static_cast<KivNum>(a % b);
}

KivNum smaller(KivNum a, KivNum b) { return b < a ? b : a; }
KivNum larger(KivNum a, KivNum b) { return b > a ? b : a; }

using Combine = KivNum (*)(const KivExtractableI*, KivNum, KivNum);

// The value of a function of the operand alone.
template <KivNum (*F)(KivNum)>
KivNum ofOperand(const KivExtractableI*, KivNum v, KivNum) {
  return F(v);
}

// The value of a function of the two operands.
template <KivNum (*F)(KivNum, KivNum)>
KivNum ofOperands(const KivExtractableI*, KivNum a, KivNum b) {
  return F(a, b);
}

// The value of a function of the operand and the node's constant (the constant first when
// ConstantFirst).
template <class Node, KivNum (*F)(KivNum, KivNum), bool ConstantFirst = false>
KivNum withConstant(const KivExtractableI* node, KivNum v, KivNum) {
  KivNum c = valueOf<Node>(node);
  return ConstantFirst ? F(c, v) : F(v, c);
}

KivNum times(KivNum a, KivNum b) { return a * b; }
KivNum quotient(KivNum a, KivNum b) { return a / b; }
KivNum power(KivNum a, KivNum b) { return std::pow(a, b); }
KivNum integerQuotient(KivNum a, KivNum b) { return checkedDivide(truncForDivision(a), truncForDivision(b)); }
KivNum quotientByConstant(const KivExtractableI* node, KivNum v, KivNum) {
  return checkedDivide(truncForDivision(v), static_cast<const KivIntDivCstI*>(node)->getValue());
}
KivNum constantQuotient(const KivExtractableI* node, KivNum v, KivNum) {
  return checkedDivide(static_cast<const KivIntRecDivCstI*>(node)->getValue(), truncForDivision(v));
}
KivNum square(KivNum v) { return v * v; }
KivNum absolute(KivNum v) { return std::fabs(v); }
KivNum floorOf(KivNum v) { return std::floor(v); }
KivNum ceilOf(KivNum v) { return std::ceil(v); }
KivNum truncated(KivNum v) { return static_cast<KivNum>(KivClampToInt(v)); }
KivNum fraction(KivNum v) { return v >= 0 ? v - std::floor(v) : std::ceil(v) - v; }
KivNum exponential(KivNum v) { return std::exp(v); }
KivNum logarithm(KivNum v) { return std::log(v); }
KivNum sign(KivNum v) {
  if (v > 0) return 1.0;
  if (v < 0) return -1.0;
  return 0.0;
}
KivNum exactInteger(KivNum v) {
  if (!KivIsExactInteger(v)) throw KivWrongUsage("KivNumToIntI::eval : expr is not IntExpr");
  return static_cast<KivNum>(static_cast<KivInt>(v));
}

// One row per kind: Infix nodes over two operands or an operand and a constant, calls of the
// one-operand functions, and the minima and maxima.
template <class Node>
constexpr OperatorKind Infix(const char* modelSep, const char* languageSep, Combine combine,
                             IntegerRule integer = IntegerRule::Own, bool rightFirst = false) {
  return {&Node::GetTypeIndex, Form::Infix, modelSep,           languageSep, Slot::First, Slot::Second,
          rightFirst,          integer,     &twoOperands<Node>, nullptr,     nullptr,     combine};
}

template <class Node>
constexpr OperatorKind InfixConstant(const char* modelSep, const char* languageSep, Combine combine,
                                     IntegerRule integer = IntegerRule::Own, bool constantFirst = false) {
  return {&Node::GetTypeIndex,
          Form::Infix,
          modelSep,
          languageSep,
          constantFirst ? Slot::Constant : Slot::First,
          constantFirst ? Slot::First : Slot::Constant,
          false,
          integer,
          &oneOperand<Node>,
          &writeValue<Node>,
          &valueOf<Node>,
          combine};
}

template <class Node>
constexpr OperatorKind Call(const char* modelName, const char* languageName, Combine combine,
                            IntegerRule integer = IntegerRule::Operands) {
  return {&Node::GetTypeIndex, Form::Call, modelName, languageName, Slot::First, Slot::First, false, integer,
          &oneOperand<Node>,   nullptr,    nullptr,   combine};
}

template <class Node>
constexpr OperatorKind Pair(const char* modelName, const char* languageName, Combine combine) {
  return {&Node::GetTypeIndex, Form::Pair,         modelName, languageName, Slot::First, Slot::Second, false,
          IntegerRule::Own,    &twoOperands<Node>, nullptr,   nullptr,      combine};
}

template <class Node>
constexpr OperatorKind PairConstant(const char* modelName, const char* languageName, Combine combine) {
  return {&Node::GetTypeIndex, Form::Pair,        modelName,         languageName,   Slot::First, Slot::Constant, false,
          IntegerRule::Own,    &oneOperand<Node>, &writeValue<Node>, &valueOf<Node>, combine};
}

using R = IntegerRule;

const OperatorKind Kinds[] = {
    Infix<KivNumTimesI>(" * ", " * ", &ofOperands<times>, R::Operands),
    Infix<KivNumDivI>("/ ", " / ", &ofOperands<quotient>),
    InfixConstant<KivNumTimesCstI>("* ", " * ", &withConstant<KivNumTimesCstI, times>, R::OperandsAndConstant),
    InfixConstant<KivNumDivCstI>("/ ", "/ ", &withConstant<KivNumDivCstI, quotient>),
    InfixConstant<KivNumRecDivCstI>("/ ", " / ", &withConstant<KivNumRecDivCstI, quotient, true>, R::Own, true),
    Infix<KivIntTimesI>("* ", " * ", &ofOperands<times>),
    Infix<KivIntModuloI>("% ", " % ", &ofOperands<remainder>),
    InfixConstant<KivIntTimesCstI>("* ", " * ", &withConstant<KivIntTimesCstI, times>),
    Infix<KivIntDivI>("/ ", " / ", &ofOperands<integerQuotient>, R::Own, true),
    InfixConstant<KivIntDivCstI>("/ ", " / ", &quotientByConstant),
    InfixConstant<KivIntRecDivCstI>("/ ", " / ", &constantQuotient, R::Own, true),
    Infix<KivNumPowerI>("^ ", " ^ ", &ofOperands<power>, R::Operands),
    InfixConstant<KivNumPowerCstI>("^ ", " ^ ", &withConstant<KivNumPowerCstI, power>, R::OperandsAndConstant),
    Call<KivNumSquareI>("KivSquare", "square", &ofOperand<square>),
    Call<KivNumAbsI>("KivAbs", "abs", &ofOperand<absolute>),
    Call<KivNumFloorI>("KivFloor", "floor", &ofOperand<floorOf>),
    Call<KivNumCeilI>("KivCeil", "ceil", &ofOperand<ceilOf>),
    Call<KivNumRoundI>("KivQelRound", "round", &ofOperand<KivRoundHalfUp>),
    Call<KivNumTruncI>("KivTrunc", "trunc", &ofOperand<truncated>),
    Call<KivNumFractI>("KivFract", "fract", &ofOperand<fraction>),
    // Evaluates its operand twice: its evaluation stays its own.
    Call<KivDistToIntI>("KivDistToInt", "distToInt", nullptr),
    Call<KivExponentI>("KivExponent", "exp", &ofOperand<exponential>, R::Own),
    Call<KivLogI>("KivLog", "log", &ofOperand<logarithm>, R::Own),
    Call<KivSgnI>("KivSgn", "sgn", &ofOperand<sign>, R::Own),
    Call<KivNumToIntI>("KivNumToInt", "numToInt", &ofOperand<exactInteger>, R::Own),
    Call<KivIntSquareI>("KivSquare", "square", &ofOperand<square>, R::Own),
    Call<KivIntAbsI>("KivAbs", "abs", &ofOperand<absolute>, R::Own),
    Pair<KivNumMinI>("KivMin", "minl", &ofOperands<smaller>),
    Pair<KivNumMaxI>("KivMax", "maxl", &ofOperands<larger>),
    Pair<KivIntMinI>("KivMin", "minl", &ofOperands<smaller>),
    Pair<KivIntMaxI>("KivMax", "maxl", &ofOperands<larger>),
    PairConstant<KivNumMinCstI>("KivMin", "minl", &withConstant<KivNumMinCstI, smaller>),
    PairConstant<KivNumMaxCstI>("KivMax", "maxl", &withConstant<KivNumMaxCstI, larger>),
    PairConstant<KivIntMinCstI>("KivMin", "minl", &withConstant<KivIntMinCstI, smaller>),
    PairConstant<KivIntMaxCstI>("KivMax", "maxl", &withConstant<KivIntMaxCstI, larger>),
    InfixConstant<KivIntModuloCstI>("% ", " % ", &withConstant<KivIntModuloCstI, remainder>),
    InfixConstant<KivIntRecModuloCstI>("% ", " % ", &withConstant<KivIntRecModuloCstI, remainder, true>, R::Own, true),
    InfixConstant<KivNumRecPowerCstI>("^ ", " ^ ", &withConstant<KivNumRecPowerCstI, power, true>, R::Own, true),
};

// Values by the type index of their table's entries (indices are assigned once per process, here
// for every entry's type); the empty value for a type without an entry.
template <class Value>
class ByTypeIndex {
public:
  template <class Entries, class ValueOf>
  ByTypeIndex(const Entries& entries, ValueOf valueOf) {
    for (const auto& entry : entries) {
      auto index = static_cast<std::size_t>(entry.typeIndex());
      if (index >= byIndex_.size()) byIndex_.resize(index + 1, Value{});
      byIndex_[index] = valueOf(entry);
    }
  }
  Value find(const KivExtractableI* e) const {
    if (e == nullptr) return Value{};
    KivInt index = e->getTypeIndex();
    if (index <= 0 || static_cast<std::size_t>(index) >= byIndex_.size()) return Value{};
    return byIndex_[static_cast<std::size_t>(index)];
  }

private:
  std::vector<Value> byIndex_;
};

const OperatorKind* kindOf(const KivExtractableI* e) {
  static const ByTypeIndex<const OperatorKind*> index(Kinds, [](const OperatorKind& kind) { return &kind; });
  return index.find(e);
}

// ---- display ---------------------------------------------------------------------------------------

using Piece = kiv_detail::DisplayPiece;

// The pieces still to write, the next one on top; walks started by a nested display (an operand of
// another kind holding a chain) work on top of the walk that asked for it.
thread_local std::vector<Piece> Pieces;

// Pushes the node's written form, last piece first.
void pushForm(std::vector<Piece>& pieces, const OperatorKind& kind, const KivExtractableI* node) {
  KivNumExprI* operands[2] = {nullptr, nullptr};
  kind.operands(node, operands);
  auto place = [&](Slot slot) -> Piece {
    if (slot == Slot::Constant) return {Piece::Constant, nullptr, node, 0.0, 0};
    return {Piece::Operand, nullptr, operands[slot == Slot::First ? 0 : 1], 0.0, 0};
  };
  auto text = [](const char* t) -> Piece { return {Piece::Text, t, nullptr, 0.0, 0}; };
  const bool verbose = node->getEnv()->isVerboseDisplay();
  const char* name = verbose ? kind.modelText : kind.languageText;
  switch (kind.form) {
    case Form::Infix:
      if (verbose) {
        pieces.insert(pieces.end(), {text(") "), place(kind.b), text(name), place(kind.a), text("( ")});
      } else {
        pieces.insert(pieces.end(), {place(kind.b), text(name), place(kind.a)});
      }
      break;
    case Form::Call:
      pieces.insert(pieces.end(), {text(verbose ? ") " : ")"), place(kind.a), text("("), text(name)});
      break;
    case Form::Pair:
      pieces.insert(pieces.end(),
                    {text(verbose ? ") " : ")"), place(kind.b), text(", "), place(kind.a), text("("), text(name)});
      break;
  }
}

using kiv_detail::FormWriter;

// The kinds besides the operators that the display walk writes through their forms.
struct WrittenKind {
  KivInt (*typeIndex)();
  FormWriter write;
};

// The form of a kind whose node gives it itself.
template <class Node>
void nodeForm(std::ostream& os, const KivExtractableI* node, kiv_detail::DisplayForm& form) {
  static_cast<const Node*>(node)->form(os, form);
}

// condition " ? " then " : " else, as a choice displays.
template <class Choice>
void choiceForm(std::ostream&, const KivExtractableI* node, kiv_detail::DisplayForm& form) {
  auto* choice = static_cast<const Choice*>(node);
  form.operand(choice->getCondition());
  form.text(" ? ");
  form.operand(choice->getThen());
  form.text(" : ");
  form.operand(choice->getElse());
}

template <class Node>
constexpr WrittenKind ByNode() {
  return {&Node::GetTypeIndex, &nodeForm<Node>};
}

const WrittenKind WrittenKinds[] = {
    {&KivNumLinTermI::GetTypeIndex, &kiv_detail::linearForm},
    {&KivIntLinTermI::GetTypeIndex, &kiv_detail::linearForm},
    {&KivNumEqI::GetTypeIndex, &kiv_detail::comparisonForm},
    {&KivNumLeI::GetTypeIndex, &kiv_detail::comparisonForm},
    {&KivNumGeI::GetTypeIndex, &kiv_detail::comparisonForm},
    {&KivNumLTI::GetTypeIndex, &kiv_detail::comparisonForm},
    {&KivNumGTI::GetTypeIndex, &kiv_detail::comparisonForm},
    {&KivRangeI::GetTypeIndex, &kiv_detail::rangeForm},
    ByNode<KivAndI>(),
    ByNode<KivOrI>(),
    ByNode<KivNotI>(),
    ByNode<KivIfThenI>(),
    ByNode<KivConditionalConstraintI>(),
    ByNode<KivNumMaxArrayI>(),
    ByNode<KivNumMinArrayI>(),
    ByNode<KivIntMaxArrayI>(),
    ByNode<KivIntMinArrayI>(),
    ByNode<KivCountI>(),
    ByNode<KivCountDifferentI>(),
    ByNode<KivStandardDeviationI>(),
    ByNode<KivNumExprArrayElementI>(),
    {&KivIntAggregateExprI::GetTypeIndex, &kiv_detail::intAggregateForm},
    {&KivNumAggregateExprI::GetTypeIndex, &kiv_detail::numAggregateForm},
    {&KivConditionalIntExprI::GetTypeIndex, &choiceForm<KivConditionalIntExprI>},
    {&KivConditionalNumExprI::GetTypeIndex, &choiceForm<KivConditionalNumExprI>},
    {&KivConditionalIntSetExprI::GetTypeIndex, &choiceForm<KivConditionalIntSetExprI>},
    {&KivConditionalNumSetExprI::GetTypeIndex, &choiceForm<KivConditionalNumSetExprI>},
    {&KivConditionalSymbolSetExprI::GetTypeIndex, &choiceForm<KivConditionalSymbolSetExprI>},
    {&KivConditionalTupleSetExprI::GetTypeIndex, &choiceForm<KivConditionalTupleSetExprI>},
    {&KivConditionalSymbolExprI::GetTypeIndex, &choiceForm<KivConditionalSymbolExprI>},
};

// The form writer of a node's type (a node of a subclass with a type of its own has its own display).
FormWriter writerOf(const KivExtractableI* e) {
  static const ByTypeIndex<FormWriter> index(WrittenKinds, [](const WrittenKind& kind) { return kind.write; });
  return index.find(e);
}

// Writes the leading text of a node's form through the writer and pushes the rest, last piece first.
void pushWritten(std::ostream& os, std::vector<Piece>& pieces, FormWriter write, const KivExtractableI* node) {
  const std::size_t mark = pieces.size();
  kiv_detail::DisplayForm form(pieces);
  write(os, node, form);
  std::reverse(pieces.begin() + static_cast<std::ptrdiff_t>(mark), pieces.end());
}

// Writes the operand's form: an operator's and a written kind's pieces go on the stack (a written
// kind's leading text to the stream at once), any other operand displays itself.
void writeOperand(std::ostream& os, std::vector<Piece>& pieces, const KivExtractableI* node) {
  if (const OperatorKind* kind = kindOf(node))
    pushForm(pieces, *kind, node);
  else if (FormWriter write = writerOf(node))
    pushWritten(os, pieces, write, node);
  else
    node->display(os);
}

// ---- evaluation ------------------------------------------------------------------------------------

// A node whose operands are being evaluated: `done` of its `count` operands have their values on
// the value stack.
struct Evaluation {
  KivNumExprI* node;
  const OperatorKind* kind;
  KivNumExprI* operands[2];
  int count;
  int done;
};

thread_local std::vector<Evaluation> Evaluations;
thread_local std::vector<KivNum> Values;

Evaluation evaluationOf(KivNumExprI* node, const OperatorKind* kind) {
  Evaluation e{node, kind, {nullptr, nullptr}, 0, 0};
  e.count = kind->operands(node, e.operands);
  return e;
}

// ---- copies ----------------------------------------------------------------------------------------

// The parts, then every term's variable, as a linear expression's makeClone asks for them.
template <class Lin>
void linearOperands(const Lin* lin, std::vector<KivExtractableI*>& operands) {
  for (KivLinTermPart* p = lin->getFirstPart(); p; p = p->next) operands.push_back(p->expr);
  for (KivTermCell* c = lin->getFirstTerm(); c; c = c->next) operands.push_back(c->variable);
}

// The elements of a function of an array, in order.
template <class Node>
void arrayOperands(const Node* node, std::vector<KivExtractableI*>& operands) {
  for (KivInt i = 0, n = node->getSize(); i < n; ++i) operands.push_back(node->getElement(i));
}

// The body, then the comprehension, as an aggregate's makeClone asks for them.
template <class Aggregate>
void aggregateOperands(const Aggregate* aggregate, std::vector<KivExtractableI*>& operands) {
  operands.push_back(aggregate->getBody());
  operands.push_back(aggregate->getComprehension());
}

// The condition, then the branches, as a choice's makeClone asks for them.
template <class Choice>
void choiceOperands(const Choice* choice, std::vector<KivExtractableI*>& operands) {
  operands.push_back(choice->getCondition());
  operands.push_back(choice->getThen());
  operands.push_back(choice->getElse());
}

// The operands of a choice of one of the types (the choices by a condition of every family, by
// default); false for another type.
template <class... Choices>
struct ChoiceOperands {
  static bool of(const KivExtractableI* object, KivTypeToken type, std::vector<KivExtractableI*>& operands) {
    return ((type == Choices::GetTypeInfo() && (choiceOperands(static_cast<const Choices*>(object), operands), true)) ||
            ...);
  }
};
using AnyChoiceOperands =
    ChoiceOperands<KivConditionalIntExprI, KivConditionalNumExprI, KivConditionalIntSetExprI, KivConditionalNumSetExprI,
                   KivConditionalSymbolSetExprI, KivConditionalTupleSetExprI, KivConditionalSymbolExprI>;

// The operands of the kinds besides the operators that the copy walks into (linear expressions,
// comparisons, ranges, logical constraints, functions of arrays, aggregates, choices), in the order
// their makeClone asks for them; false for another kind.
bool writtenKindOperands(const KivExtractableI* object, std::vector<KivExtractableI*>& operands) {
  const KivTypeToken type = object->getTypeInfo();
  if (AnyChoiceOperands::of(object, type, operands)) return true;
  if (type == KivNumLinTermI::GetTypeInfo()) {
    linearOperands(static_cast<const KivNumLinTermI*>(object), operands);
  } else if (type == KivIntLinTermI::GetTypeInfo()) {
    linearOperands(static_cast<const KivIntLinTermI*>(object), operands);
  } else if (type == KivAndI::GetTypeInfo() || type == KivOrI::GetTypeInfo()) {
    const KivExtractableList& members = static_cast<const KivLogicalListConstraintI*>(object)->getMembers();
    for (const KivExtractableList::Node* n = members.getFirst(); n != nullptr; n = n->next)
      operands.push_back(n->member);
  } else if (type == KivNotI::GetTypeInfo()) {
    operands.push_back(static_cast<const KivNotI*>(object)->getNegated());
  } else if (type == KivIfThenI::GetTypeInfo()) {
    auto* implication = static_cast<const KivIfThenI*>(object);
    operands.push_back(implication->getLeft());
    operands.push_back(implication->getRight());
  } else if (type == KivConditionalConstraintI::GetTypeInfo()) {
    auto* conditional = static_cast<const KivConditionalConstraintI*>(object);
    operands.push_back(conditional->getElse());
    operands.push_back(conditional->getThen());
    operands.push_back(conditional->getCondition());
  } else if (type == KivNumExprArrayElementI::GetTypeInfo()) {
    auto* element = static_cast<const KivNumExprArrayElementI*>(object);
    operands.push_back(element->getIndex());
    arrayOperands(element, operands);
  } else if (type == KivNumMaxArrayI::GetTypeInfo() || type == KivNumMinArrayI::GetTypeInfo() ||
             type == KivStandardDeviationI::GetTypeInfo()) {
    arrayOperands(static_cast<const KivExprArrayNodeI<KivNumExprI>*>(object), operands);
  } else if (type == KivIntMaxArrayI::GetTypeInfo() || type == KivIntMinArrayI::GetTypeInfo() ||
             type == KivCountI::GetTypeInfo() || type == KivCountDifferentI::GetTypeInfo()) {
    arrayOperands(static_cast<const KivExprArrayNodeI<KivIntExprI>*>(object), operands);
  } else if (type == KivIntAggregateExprI::GetTypeInfo()) {
    aggregateOperands(static_cast<const KivIntAggregateExprI*>(object), operands);
  } else if (type == KivNumAggregateExprI::GetTypeInfo()) {
    aggregateOperands(static_cast<const KivNumAggregateExprI*>(object), operands);
  } else if (type == KivRangeI::GetTypeInfo()) {
    operands.push_back(static_cast<const KivRangeI*>(object)->getExpr());
  } else if (type == KivNumEqI::GetTypeInfo() || type == KivNumLeI::GetTypeInfo() || type == KivNumGeI::GetTypeInfo() ||
             type == KivNumLTI::GetTypeInfo() || type == KivNumGTI::GetTypeInfo()) {
    auto* comparison = static_cast<const KivBinaryNumConstraintI*>(object);
    operands.push_back(comparison->getRight());
    operands.push_back(comparison->getLeft());
  } else {
    return false;
  }
  return true;
}

bool chainOperands(KivExtractableI* object, std::vector<KivExtractableI*>& operands) {
  const OperatorKind* kind = kindOf(object);
  if (kind == nullptr) return false;
  KivNumExprI* own[2] = {nullptr, nullptr};
  int count = kind->operands(object, own);
  for (int i = 0; i < count; ++i) operands.push_back(own[i]);
  return true;
}

// The links of a copy walk deep in the stack: the operators, and linear expressions, comparisons and
// ranges too.
bool deepOperands(KivExtractableI* object, std::vector<KivExtractableI*>& operands) {
  return chainOperands(object, operands) || writtenKindOperands(object, operands);
}

bool isZeroCopy(const KivNumExprI* copy) {
  if (KivIsNumConst(copy)) return copy->getConstant() == 0.0;
  return KivIsIntConst(copy) && static_cast<const KivIntLinTermI*>(copy)->getIntConstant() == 0;
}

// A quotient whose dividend's copy is 0 folds without asking for the divisor's copy.
bool chainCut(KivEnvI* env, KivExtractableI* link, std::size_t copied) {
  if (copied != 1 || link->getTypeInfo() != KivNumDivI::GetTypeInfo()) return false;
  auto* dividend = static_cast<KivNumExprI*>(KivGetCopy(env, static_cast<KivNumDivI*>(link)->getLeft()));
  return dividend != nullptr && isZeroCopy(dividend);
}

}  // namespace

namespace kiv_detail {

void displayExpressionTree(std::ostream& os, const KivExtractableI* node, FormWriter write) {
  std::vector<Piece>& pieces = Pieces;
  const std::size_t base = pieces.size();
  KivAtScopeExit drop([&pieces, base] { pieces.resize(base); });
  if (write != nullptr)
    pushWritten(os, pieces, write, node);
  else
    pieces.push_back({Piece::Operand, nullptr, node, 0.0, 0});
  while (pieces.size() > base) {
    const Piece piece = pieces.back();
    pieces.pop_back();
    switch (piece.tag) {
      case Piece::Text:
        os << piece.text;
        break;
      case Piece::Number:
        os << piece.number;
        break;
      case Piece::Integer:
        os << piece.integer;
        break;
      case Piece::Constant:
        kindOf(piece.node)->writeConstant(os, piece.node);
        break;
      case Piece::Operand:
        if (piece.node != nullptr) writeOperand(os, pieces, piece.node);
        break;
    }
  }
}

void refuseDeepEvaluation() { throw KivException("Expression nested too deeply to evaluate"); }

KivNum evalOperatorChain(KivNumExprI* node, KivAlgorithmI* algorithm) {
  std::vector<Evaluation>& pending = Evaluations;
  std::vector<KivNum>& values = Values;
  const std::size_t pendingBase = pending.size();
  const std::size_t valueBase = values.size();
  KivAtScopeExit drop([&, pendingBase, valueBase] {
    pending.resize(pendingBase);
    values.resize(valueBase);
  });
  pending.push_back(evaluationOf(node, kindOf(node)));
  while (pending.size() > pendingBase) {
    Evaluation& top = pending.back();
    if (top.done < top.count) {
      const int i = top.kind->rightFirst ? top.count - 1 - top.done : top.done;
      KivNumExprI* operand = top.operands[i];
      ++top.done;
      const OperatorKind* kind = kindOf(operand);
      if (kind != nullptr && kind->combine != nullptr)
        pending.push_back(evaluationOf(operand, kind));  // invalidates top
      else
        values.push_back(kiv_detail::evalOperand(operand, algorithm));
      continue;
    }
    KivNum first = 0.0;
    KivNum second = 0.0;
    if (top.count == 2) {
      KivNum last = values.back();
      values.pop_back();
      KivNum earlier = values.back();
      values.pop_back();
      first = top.kind->rightFirst ? last : earlier;
      second = top.kind->rightFirst ? earlier : last;
    } else {
      first = values.back();
      values.pop_back();
    }
    KivNum value = top.kind->combine(top.node, first, second);
    pending.pop_back();
    values.push_back(value);
  }
  return values.back();
}

}  // namespace kiv_detail

bool KivAreIntegerValued(const KivNumExprI* a, const KivNumExprI* b) {
  auto own = [](const KivNumExprI* e) {
    const OperatorKind* kind = kindOf(e);
    return kind == nullptr || kind->integer == IntegerRule::Own;
  };
  // Operands that answer for themselves (the common case) need no walk.
  if (own(a) && own(b)) return (a == nullptr || a->isIntegerValued()) && (b == nullptr || b->isIntegerValued());
  std::vector<const KivNumExprI*> stack;
  if (b != nullptr) stack.push_back(b);
  if (a != nullptr) stack.push_back(a);
  while (!stack.empty()) {
    const KivNumExprI* e = stack.back();
    stack.pop_back();
    const OperatorKind* kind = kindOf(e);
    if (kind == nullptr || kind->integer == IntegerRule::Own) {
      if (!e->isIntegerValued()) return false;
      continue;
    }
    if (kind->integer == IntegerRule::OperandsAndConstant && !KivIsExactInteger(kind->constant(e))) return false;
    KivNumExprI* operands[2] = {nullptr, nullptr};
    for (int i = kind->operands(e, operands); i-- > 0;)
      if (operands[i] != nullptr) stack.push_back(operands[i]);
  }
  return true;
}

// Where the stack is in its reserve, the walk takes linear expressions, comparisons and ranges along,
// so that no nesting of them costs call depth; a walked link's copy is then made after its
// operands' copies. Elsewhere a link of those kinds is copied by a request of its own and makes its
// copy before its operands' copies, as it always did.
void KivCopyOperatorChainAhead(KivEnvI* env, const KivExtractableI* node) {
  const bool deep = KivStackInReserve();
  if (!deep && kindOf(node) == nullptr) return;
  (void)KivCopyChainAhead(env, const_cast<KivExtractableI*>(node), deep ? &deepOperands : &chainOperands, &chainCut);
}
