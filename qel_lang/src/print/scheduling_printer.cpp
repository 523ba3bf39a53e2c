// Print routines of the global constraints over arrays and collected maps, and of the scheduling
// objects: interval and sequence variables and their expressions, precedences and presence
// relations, interval and sequence constraints, cumul and state functions and their constraints,
// and piecewise and stepwise functions.
#include "scheduling_printer.h"

#include <limits>
#include <ostream>
#include <vector>

#include "kiv/all_diff.h"
#include "kiv/collected_map.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/range_expr.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/cumul_conditional_aggregate.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/segmented_function.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/state_function.h"
#include "kivqel/printer.h"

namespace {

using Printer = KivQelPrinterI;
using Object = KivRttiEnvObjectI;
using schedulingPrinterOperands = std::vector<const Object*>;

// Operator ids of the operator table.
enum : std::int32_t {
  // These values go straight to openOperator, printPrefixOperator and printBinaryOperator, so a
  // value changed here alone would select another row of that table.
  OpSum = 7,
  OpNegate = 13,
  OpPlus = 14,
  OpAll = 34,
};

// Marks the open end of a step function. printPiecewiseFunction compares segment keys and ends
// with it by exact equality, which is reliable because infinity is a single value with no
// rounding.
constexpr KivNum schedulingPrinterInfinity = std::numeric_limits<KivNum>::infinity();

// Unchecked downcast: nothing here verifies the dynamic type. It relies on the registration tables
// below pairing each type index with a routine that casts to that class or to a base of it. A
// wrong pairing would compile and then be undefined behaviour. The object must not be null, since
// the result is a reference.
template <class T>
const T& schedulingPrinterAs(const Object* object) {
  return *static_cast<const T*>(object);
}

// name, "(", the operands through the dispatch separated by ",", ")".
void printCall(Printer* p, const char* name, const schedulingPrinterOperands& operands) {
  p->out() << name << '(';
  // The comma is written before every operand but the first, so an empty list gives "name()" and
  // two operands give "name(a,b)". There is no blank after the comma, unlike the forms below that
  // write their own ", ".
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (i > 0) p->out() << ',';
    p->dispatch(operands[i]);
  }
  p->out() << ')';
}

// The elements of an expression array as operands.
schedulingPrinterOperands elements(const KivNumExprArray& array) {
  schedulingPrinterOperands operands;
  // An array handle without an implementation counts as empty, and getSize is not called on it.
  const KivInt n = array.getImpl() != nullptr ? array.getSize() : 0;
  operands.reserve(static_cast<std::size_t>(n));
  // The vector holds plain pointers and owns nothing, so the expressions have to outlive the
  // printing call that uses the list.
  for (KivInt i = 0; i < n; ++i) operands.push_back(array[i].getImpl());
  return operands;
}

// The name of a kind from a table, "?" outside it.
template <std::size_t N>
const char* kindName(const char* const (&names)[N], KivInt kind) {
  // The sign is tested before the cast, because a negative kind cast to size_t would become a huge
  // number. N is deduced from the table, so the bound follows the number of names: with four
  // names, kind 3 gives the last one and kind 4 gives "?".
  return kind >= 0 && static_cast<std::size_t>(kind) < N ? names[kind] : "?";
}

// ---- global constraints over arrays and collected maps --------------------------------------------

template <class Node, const char* Name>
void printMapFunction(Printer* p, const Object* object) {
  // Name is a template argument, so one body serves several node classes while each instantiation
  // still has the plain routine signature that the registration tables store.
  p->printFunctionForm(Name, schedulingPrinterAs<Node>(object).getCollectedMap());
}

// For nodes whose two operands are reached through getCollectedMap1 and getCollectedMap2.
// printLeftRight is the counterpart for nodes that offer getLeft and getRight instead.
template <class Node, const char* Name>
void printTwoMaps(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<Node>(object);
  p->printCallForm(Name, {node.getCollectedMap1(), node.getCollectedMap2()});
}

// Both append node classes share this body and the same name, so the text does not show whether
// the maps hold extractables or numbers.
template <class Node, const char* Name>
void printLeftRight(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<Node>(object);
  p->printCallForm(Name, {node.getLeft(), node.getRight()});
}

// The names are arrays at namespace scope because a string literal cannot be a template argument
// for a const char* parameter, whereas the address of a static array can.
constexpr char AllDifferent[] = "allDifferent";
constexpr char Strong[] = "strong";
constexpr char StandardDeviation[] = "standardDeviation";
constexpr char Inverse[] = "inverse";
constexpr char Lex[] = "lex";
constexpr char Append[] = "append";

// The elements of an array node as operands.
template <class Node>
schedulingPrinterOperands nodeElements(const Node& node) {
  schedulingPrinterOperands operands;
  operands.reserve(static_cast<std::size_t>(node.getSize()));
  // Reads through getElement, which already yields a node pointer here, whereas elements() has to
  // unwrap expression handles with getImpl. The pointers are borrowed from the node.
  for (KivInt i = 0; i < node.getSize(); ++i) operands.push_back(node.getElement(i));
  return operands;
}

void printAllDiffArray(Printer* p, const Object* object) {
  // Writes the same name as the collected map version registered further down, so both forms of
  // the constraint read "allDifferent(...)".
  printCall(p, AllDifferent, nodeElements(schedulingPrinterAs<KivAllDiffI>(object)));
}

// "allMinDistance(", the elements separated by ",", ",", the distance, ")".
void printAllMinDistanceArray(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivAllMinDistanceI>(object);
  p->out() << "allMinDistance(";
  for (KivInt i = 0; i < node.getSize(); ++i) {
    if (i > 0) p->out() << ',';
    p->dispatch(node.getElement(i));
  }
  // The distance is a plain value and not a node, so it cannot join an operand list for printCall
  // and is streamed directly. Elements x and y with distance 5 give "allMinDistance(x,y,5)".
  p->out() << ',' << node.getDistance() << ')';
}

void printAllMinDistance(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivAllMinDistanceCollectedMapI>(object);
  // Here the distance is a node, so it is passed as an operand of the call form instead of being
  // streamed as in the array version.
  if (node.getOffset() != nullptr) p->printCallForm("allMinDistance", {node.getCollectedMap(), node.getOffset()});
}

void printCount(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivCountCollectedMapI>(object);
  p->printCallForm("count", {node.getCollectedMap(), node.getValue()});
}

void printPack(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivPackCollectedMapI>(object);
  // The order load, where, weight is the argument order of the written call. The number of used
  // bins is optional and must come last, so that leaving it out does not shift the other three.
  schedulingPrinterOperands operands{node.getLoad(), node.getWhere(), node.getWeight()};
  if (node.getNumBinUsed() != nullptr) operands.push_back(node.getNumBinUsed());
  printCall(p, "pack", operands);
}

void printStrongArray(Printer* p, const Object* object) {
  // The literal is fine here because printCall takes the name as an ordinary argument; the Strong
  // array is needed only where the name is a template argument.
  printCall(p, "strong", elements(schedulingPrinterAs<KivStrongExprArrayI>(object).getExprs()));
}

// "all", the index range in brackets when there is one, then "(", the comprehension, ") ", the body.
template <class Node>
void printAll(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<Node>(object);
  // openOperator returns a value that closeOperator needs back, so the two calls have to stay
  // paired around the whole text, including the body. The body is dispatched last and inside the
  // pair, so it is printed while OpAll is the open operator.
  const std::int32_t saved = p->openOperator(OpAll);
  p->out() << "all";
  // The brackets are written only together with a range, so a node without one reads "all(...)
  // body" and not "all[](...) body".
  if (node.getIndexRange() != nullptr) {
    p->out() << '[';
    p->dispatch(node.getIndexRange());
    p->out() << ']';
  }
  p->out() << '(';
  p->dispatch(node.getComprehension());
  p->out() << ") ";
  p->dispatch(node.getValue());
  p->closeOperator(saved);
}

void printTable(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivTableConstraintMapI>(object);
  // The set of tuples is the first argument and the expressions follow it one by one, not as a
  // nested array. A compatible table T over x and y gives "allowedAssignments(T,x,y)"; with
  // getCompatible at 0 the name becomes "forbiddenAssignments".
  schedulingPrinterOperands operands{node.getValues()};
  for (const Object* element : elements(node.getExprs())) operands.push_back(element);
  printCall(p, node.getCompatible() != 0 ? "allowedAssignments" : "forbiddenAssignments", operands);
}

// ---- variables, expressions and named objects -----------------------------------------------------

void printNamedOrUnknown(Printer* p, const Object* object) {
  // printNamed reports whether it could write a name, and "?" stands in when it could not. The
  // cast requires that every type registered with this routine derives from KivExtractableI.
  if (!p->printNamed(static_cast<const KivExtractableI*>(object))) p->out() << '?';
}

void printIntervalExpr(Printer* p, const Object* object) {
  // The position in the table is the kind value, so the order must not change. printIntervalEval
  // uses the same start, end, length, size order for its own names.
  static const char* const names[] = {"startOf", "endOf", "lengthOf", "sizeOf"};
  const auto& node = schedulingPrinterAs<KivIntervalVarExprI>(object);
  p->printFunctionForm(kindName(names, node.getKind()), node.getInterval());
}

void printIntervalEval(Printer* p, const Object* object) {
  static const char* const names[] = {"startEval", "endEval", "lengthEval", "sizeEval"};
  const auto& node = schedulingPrinterAs<KivIntervalVarEvalI>(object);
  std::ostream& os = p->out();
  os << kindName(names, node.getKind()) << '(';
  p->dispatch(node.getInterval());
  os << ',';
  // A missing function still leaves a "?" in its place, so the absent value stays the third
  // argument.
  if (node.getFunctionExpr() != nullptr) {
    p->dispatch(node.getFunctionExpr());
  } else {
    os << '?';
  }
  os << ',';
  // A flag bit in the kind word, and not a null test, decides whether the absent value is an
  // expression or a plain number. Only the getter that matches the flag is called. An interval x
  // without a function and with absent value 0 gives, for kind 0, "startEval(x,?,0)".
  if ((node.getKindWord() & KivAbsentIsExpr) != 0) {
    p->dispatch(node.getAbsentExpr());
  } else {
    os << node.getAbsentValue();
  }
  os << ')';
}

void printPresence(Printer* p, const Object* object) {
  p->printFunctionForm("presenceOf", schedulingPrinterAs<KivExecuteI>(object).getInterval());
}

void printSequenceExpr(Printer* p, const Object* object) {
  // Kinds 0 to 4 look at the next interval and kinds 5 to 9 at the previous one, in the same order
  // of properties, so kind 6 is "startOfPrev" and its counterpart is kind 1.
  static const char* const names[] = {"typeOfNext", "startOfNext", "endOfNext", "sizeOfNext", "lengthOfNext",
                                      "typeOfPrev", "startOfPrev", "endOfPrev", "sizeOfPrev", "lenghtOfPrev"};
  const auto& node = schedulingPrinterAs<KivAdvSequenceExprI>(object);
  const std::int32_t kind = node.getKind();
  // This test guards the array access below and throws before anything is written, so an unknown
  // kind leaves no half-printed call. The upper bound is a literal and has to be raised together
  // with the table.
  if (kind < 0 || kind > 9) throw KivWrongUsage("Implement me");
  printCall(p, names[kind], {node.getSequence(), node.getInterval(), node.getLastValue(), node.getAbsentValue()});
}

void printOverlapConst(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivOverlapConstExprI>(object);
  // Both ends are checked before the first output, so a node whose start or end is not an
  // expression raises an error and leaves no partial text.
  if (node.getStartExpr() == nullptr) throw KivWrongUsage("ASSERT FAILED: getStartExpr: start is a number.");
  if (node.getEndExpr() == nullptr) throw KivWrongUsage("ASSERT FAILED: getEndExpr: end is a number.");
  schedulingPrinterOperands operands{node.getInterval(), node.getStartExpr(), node.getEndExpr()};
  // The value for an absent interval is optional and goes last, giving three or four arguments.
  if (node.getAbsentExpr() != nullptr) operands.push_back(node.getAbsentExpr());
  printCall(p, "overlapLength", operands);
}

void printOverlapVar(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivOverlapVarExprI>(object);
  // Shares the name "overlapLength" with the version over a fixed window; the two are told apart
  // by their arguments, a second interval here against a start and an end there.
  schedulingPrinterOperands operands{node.getInterval(), node.getSecond()};
  if (node.getAbsentExpr() != nullptr) operands.push_back(node.getAbsentExpr());
  printCall(p, "overlapLength", operands);
}

// ---- constraints between intervals and on sequences -----------------------------------------------

void printPrecedence(Printer* p, const Object* object) {
  // The index can be read as three bits: 1 selects the start of the first interval over its end, 2
  // selects "At" over "Before", and 4 selects the start of the second interval over its end. Type
  // 6 is 4 + 2, so it reads "endAtStart"; type 1 reads "startBeforeEnd".
  static const char* const names[] = {"endBeforeEnd",   "startBeforeEnd",   "endAtEnd",   "startAtEnd",
                                      "endBeforeStart", "startBeforeStart", "endAtStart", "startAtStart"};
  const auto& node = schedulingPrinterAs<KivPrecedenceI>(object);
  std::ostream& os = p->out();
  const KivInt type = node.getType();
  os << (type >= 0 && type < 8 ? names[type] : "???") << '(';
  p->dispatch(node.getFirst());
  os << ", ";
  p->dispatch(node.getSecond());
  os << ", ";
  // The delay is either a number held in the node or an expression. hasNumberDelay has to be asked
  // first, because it tells which of the two getters applies.
  if (node.hasNumberDelay()) {
    os << node.getDelayValue();
  } else {
    p->dispatch(node.getDelayExpr());
  }
  // The line break is part of this routine's output, so a caller that adds its own gets an empty
  // line.
  os << ")\n";
}

void printStatusRelation(Printer* p, const Object* object) {
  static const char* const names[] = {"implies", "implies Not", "or With", "equivalent To", "opposite of"};
  const auto& node = schedulingPrinterAs<KivStatusRelationI>(object);
  // The names contain blanks and go out exactly as they stand in the table, in front of the call
  // parentheses. A kind beyond the five entries is written as "?".
  p->printCallForm(kindName(names, node.getKind()), {node.getFirst(), node.getSecond()});
}

// Here the slaves are one node that prints itself. printMasterArray below handles the classes that
// hold their intervals in an array and writes the brackets itself.
template <class Node, const char* Name>
void printMasterSlaves(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<Node>(object);
  p->printCallForm(Name, {node.getMaster(), node.getSlaves()});
}

constexpr char Alternative[] = "alternative";
constexpr char Span[] = "span";
constexpr char Synchronize[] = "synchronize";

// "[", the elements of an interval array through the dispatch separated by ", ", "]".
void printIntervalArray(Printer* p, const KivExtractableArray& array) {
  std::ostream& os = p->out();
  os << '[';
  // isEmpty is asked before getSize, so the size is read only from an array that reports content.
  // An empty array is written as "[]", which keeps its place in the argument list.
  const KivInt n = array.isEmpty() ? 0 : array.getSize();
  for (KivInt i = 0; i < n; ++i) {
    if (i > 0) os << ", ";
    p->dispatch(array.getPointer(i));
  }
  os << ']';
}

// The name, "(", the master, the separator, the array, ")" and the closing text.
template <const char* Name, const char* Separator, const char* Close>
void printMasterArray(Printer* p, const Object* object) {
  // The cast goes to the shared base and not to the registered class, so alternative, span and
  // synchronize must all derive from KivMasterIntervalsI. The name comes from the template
  // argument and not from the node, so only the table entry keeps the two in agreement.
  const auto& node = schedulingPrinterAs<KivMasterIntervalsI>(object);
  std::ostream& os = p->out();
  os << Name << '(';
  p->dispatch(node.getMaster());
  os << Separator;
  printIntervalArray(p, node.getIntervals());
  os << ')' << Close;
}

// These separators and endings make up the differences between the forms: span is registered with
// "," and a single line break, alternative and synchronize with ", " and an empty line after the
// constraint.
constexpr char CommaBlank[] = ", ";
constexpr char Comma[] = ",";
constexpr char LineAndEmptyLine[] = "\n\n";
constexpr char Line[] = "\n";

// Written as the call form of the constraint that the language builds: "forbidStart",
// "forbidEnd" or "forbidExtent" over the interval and the step function; nothing for another kind.
void printForbidTimesConstraint(Printer* p, const Object* object) {
  static const char* const names[] = {"forbidStart", "forbidEnd", "forbidExtent"};
  const auto& node = schedulingPrinterAs<KivForbidTimesI>(object);
  const std::int32_t kind = node.getKind();
  // The test comes before the table access and before any output, so another kind neither reads
  // past the three names nor leaves a partial call.
  if (kind < 0 || kind > 2) return;
  p->printCallForm(names[kind], {node.getInterval(), node.getFunction()});
}

// As the language's form: "isomorphism" or "multipleSpan" over the two arrays, then the map and its
// value when there is a map.
void printIntervalMapConstraint(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivIntervalMapConstraintI>(object);
  std::ostream& os = p->out();
  // Any kind other than 0 is written as "isomorphism".
  os << (node.getKind() != 0 ? "isomorphism" : "multipleSpan") << '(';
  printIntervalArray(p, node.getIntervals1());
  os << ',';
  printIntervalArray(p, node.getIntervals2());
  // The map and the value appear together or not at all, so the call has two or four arguments.
  // Without a map the value is not shown.
  if (node.hasMap()) {
    os << ',';
    printIntervalArray(p, node.getMap().asExtractableArray());
    os << ',' << node.getValue();
  }
  os << ')';
}

void printNoOverlap(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivAdvNoOverlapI>(object);
  std::ostream& os = p->out();
  os << "nooverlap(";
  // A sequence takes precedence: the interval collection is printed only when there is no
  // sequence, and never both.
  if (node.getSequence() != nullptr) {
    p->dispatch(node.getSequence());
  } else {
    p->dispatch(node.getIntervals());
  }
  // The distances are an optional second argument, and the separator belongs to them, so a call
  // without distances ends right after the first argument.
  if (node.getDistances() != nullptr) {
    os << ", ";
    p->dispatch(node.getDistances());
  }
  os << ')';
}

void printBefore(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivAdvSequenceBeforeConstraintI>(object);
  p->printCallForm("before", {node.getSequence(), node.getPred(), node.getSucc()});
}

void printSequenceNext(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivAdvSequenceNextConstraintI>(object);
  const Object* prev = node.getPrev();
  const Object* next = node.getNext();
  // The missing neighbour selects the form. With sequence s and intervals a and b: neither set
  // gives first over s alone, only next = b gives first over s and b, only prev = a gives last
  // over s and a, and both give prev over s, a and b. Both pointers have to be tested in the first
  // branch, or the second one would pass on a null next.
  if (prev == nullptr && next == nullptr) {
    p->printFunctionForm("first", node.getSequence());
  } else if (prev == nullptr) {
    p->printCallForm("first", {node.getSequence(), next});
  } else if (next == nullptr) {
    p->printCallForm("last", {node.getSequence(), prev});
  } else {
    p->printCallForm("prev", {node.getSequence(), prev, next});
  }
}

void printSameSequence(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivAdvSameSequenceI>(object);
  const char* name = node.getSame() != 0 ? "sameSequence" : "sameCommonSubsequence";
  // The two maps count only as a pair. If either is missing, the other is left out as well and the
  // call lists just the sequences.
  if (node.getMap1() == nullptr || node.getMap2() == nullptr) {
    p->printCallForm(name, {node.getSequence1(), node.getSequence2()});
  } else {
    p->printCallForm(name, {node.getSequence1(), node.getSequence2(), node.getMap1(), node.getMap2()});
  }
}

void printIntervalMaps(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivAdvIntervalMapConstraintI>(object);
  const char* name = node.isIsomorphism() != 0 ? "isomorphism" : "multipleSpan";
  // The index map decides about the value too: without the map the call has two arguments and the
  // value is not written, the same rule that printIntervalMapConstraint follows for its arrays.
  if (node.getIndexMap() == nullptr) {
    p->printCallForm(name, {node.getMap1(), node.getMap2()});
  } else {
    p->printCallForm(name, {node.getMap1(), node.getMap2(), node.getIndexMap(), node.getValue()});
  }
}

void printForbidTimes(Printer* p, const Object* object) {
  static const char* const names[] = {"forbidStart", "forbidEnd", "forbidExtent"};
  const auto& node = schedulingPrinterAs<KivAdvForbidTimesI>(object);
  // Same names and same range as printForbidTimesConstraint, but this class offers the selector as
  // getType instead of getKind. The two tables have to be kept in step by hand.
  const std::int32_t kind = node.getType();
  if (kind < 0 || kind > 2) return;
  p->printCallForm(names[kind], {node.getInterval(), node.getFunction()});
}

// ---- cumul and state functions --------------------------------------------------------------------

void printAddCumul(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivAddCumulFunctionsI>(object);
  // A name takes precedence over the expansion, so a sum that has one appears by that name inside
  // larger expressions, and its two operands are written out only when it has none.
  if (p->printNamed(&node)) return;
  p->printBinaryOperator(OpPlus, node.getLeft(), node.getRight());
}

void printNegateCumul(Printer* p, const Object* object) {
  // The minus sign and the operand are written between opening and closing the operator, and the
  // saved value is handed back afterwards, as in printAll. No name is looked up here, so the
  // operand is always written out.
  const std::int32_t saved = p->openOperator(OpNegate);
  p->out() << '-';
  p->dispatch(schedulingPrinterAs<KivNegateCumulFunctionI>(object).getOperand());
  p->closeOperator(saved);
}

void printAggregateCumul(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivAggregateCumulExprI>(object);
  if (p->printNamed(&node)) return;
  // Reached only for an aggregate without a name; OpSum selects the prefix form, with the
  // comprehension first and the summed body second.
  p->printPrefixOperator(OpSum, node.getComprehension(), node.getBody());
}

void printConstAtom(Printer* p, const Object* object) {
  const auto& atom = schedulingPrinterAs<KivAdvCumulConstAtomI>(object);
  if (p->printNamed(&atom)) return;
  // The height handle is kept in a local, so it is still in scope while the pointer taken from it
  // is being printed.
  const KivNumExprArg height = atom.getHeight();
  if (atom.isPulse()) {
    p->printCallForm("pulse", {atom.getStart(), atom.getEnd(), height.getImpl()});
  } else if (atom.isStep()) {
    // A step has no end, so its call has two arguments where a pulse has three.
    p->printCallForm("step", {atom.getStart(), height.getImpl()});
  } else {
    p->out() << '?';
  }
}

void printVarAtom(Printer* p, const Object* object) {
  const auto& atom = schedulingPrinterAs<KivAdvCumulVarAtomI>(object);
  if (p->printNamed(&atom)) return;
  // The order of the questions matters: the plain "step" is asked last, so an atom that answers to
  // one of the more specific step tests gets the more specific name.
  const char* name = atom.isPulse()         ? "pulse"
                     : atom.isStepAtStart() ? "stepAtStart"
                     : atom.isStepAtEnd()   ? "stepAtEnd"
                     : atom.isStep()        ? "step"
                                            : nullptr;
  // A kind that matches none of the tests raises an error, whereas printConstAtom writes "?" in
  // the same situation.
  if (name == nullptr) throw KivWrongUsage("Bad CumulAtom types");
  // A maximum height means that the height is a range, and both bounds are written. Otherwise the
  // single height is used, so the argument count shows which case applies.
  if (atom.getMaxHeight() != nullptr) {
    p->printCallForm(name, {atom.getInterval(), atom.getMinHeight(), atom.getMaxHeight()});
  } else {
    const KivNumExprArg height = atom.getHeight();
    p->printCallForm(name, {atom.getInterval(), height.getImpl()});
  }
}

void printHeightExpr(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivAdvCumulHeightExprI>(object);
  const char* name = node.getAtStart() != 0 ? "heightAtStart" : "heightAtEnd";
  // The absent value is added only when the node has one, so the call has two or three arguments.
  if (node.getAbsentValue() != nullptr) {
    p->printCallForm(name, {node.getInterval(), node.getFunction(), node.getAbsentValue()});
  } else {
    p->printCallForm(name, {node.getInterval(), node.getFunction()});
  }
}

// A level comparison of a cumul function over a window, by the form bits of its flag word.
void printAlwaysInInterval(Printer* p, const Object* object) {
  constexpr KivInt FunctionLe = 0x100000;
  constexpr KivInt LevelGe = 0x200000;
  constexpr KivInt LevelLe = 0x400000;
  constexpr KivInt FunctionGe = 0x800000;
  const auto& node = schedulingPrinterAs<KivAlwaysInIntervalI>(object);
  std::ostream& os = p->out();
  const KivInt flags = node.getOptions();
  const Object* f = node.getFunction();
  const Object* lo = node.getLevel1();
  const Object* hi = node.getLevel2();
  // The "greater" bits are tested first, so they win over any "less" bits in the same word.
  // FunctionGe with LevelGe, 0xA00000, gives "hi >= f >= lo"; FunctionGe alone gives "f >= lo".
  if ((flags & FunctionGe) != 0) {
    if ((flags & LevelGe) != 0) {
      p->dispatch(hi);
      os << " >= ";
    }
    p->dispatch(f);
    os << " >= ";
    p->dispatch(lo);
  } else if ((flags & LevelGe) != 0) {
    p->dispatch(hi);
    os << " >= ";
    // LevelGe alone bounds the function only from above, so the text is "hi >= f" and the lower
    // level is not shown.
    p->dispatch(f);
  } else if ((flags & (LevelLe | FunctionLe)) != 0) {
    if ((flags & LevelLe) != 0) {
      p->dispatch(lo);
      os << " <= ";
    }
    p->dispatch(f);
    if ((flags & FunctionLe) != 0) {
      os << " <= ";
      p->dispatch(hi);
    }
  } else if (hi == nullptr) {
    printCall(p, "alwaysEqual", {f, node.getStart(), node.getEnd(), lo});
  } else {
    printCall(p, "alwaysIn", {f, node.getStart(), node.getEnd(), lo, hi});
  }
}

void printAlwaysInIntervalVar(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivAlwaysInIntervalVarI>(object);
  // The same rule for the second level as in the call forms above, but with an interval variable
  // as the window. No flag word is consulted here.
  if (node.getLevel2() == nullptr) {
    p->printCallForm("alwaysEqual", {node.getFunction(), node.getInterval(), node.getLevel1()});
  } else {
    p->printCallForm("alwaysIn", {node.getFunction(), node.getInterval(), node.getLevel1(), node.getLevel2()});
  }
}

// The state function, the window (an interval, or a start and an end), then the value records.
void printStateAlways(Printer* p, const KivAdvStateAlwaysI& node, schedulingPrinterOperands operands) {
  const KivAdvStateRangeI* range = node.getRange();
  const KivAdvStateAlignmentI* alignment = node.getAlignment();
  // The name that stays in force when the node has neither a range nor an alignment; no operand is
  // added in that case.
  const char* name = "alwaysNoState";
  // The combined case must come before the two single ones, or a node with both records would lose
  // its alignment. With both present, only the minimum of the range is written as the state value.
  // With a range alone, minimum and maximum follow the window, as in "alwaysIn(f,s,e,1,4)" for the
  // range 1 to 4.
  if (range != nullptr && alignment != nullptr) {
    operands.insert(operands.end(), {range->getMin(), alignment->getAlignStart(), alignment->getAlignEnd()});
    name = "alwaysEqual";
  } else if (range != nullptr) {
    operands.insert(operands.end(), {range->getMin(), range->getMax()});
    name = "alwaysIn";
  } else if (alignment != nullptr) {
    operands.insert(operands.end(), {alignment->getAlignStart(), alignment->getAlignEnd()});
    name = "alwaysConstant";
  }
  printCall(p, name, operands);
}

void printStateAlwaysConst(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivAdvStateAlwaysConstI>(object);
  // Three opening arguments, as the window is a separate start and end; the interval version
  // passes two.
  printStateAlways(p, node, {node.getFunction(), node.getStart(), node.getEnd()});
}

void printStateAlwaysVar(Printer* p, const Object* object) {
  const auto& node = schedulingPrinterAs<KivAdvStateAlwaysVarI>(object);
  printStateAlways(p, node, {node.getFunction(), node.getInterval()});
}

// ---- piecewise and stepwise functions ------------------------------------------------------------

void printPiecewiseFunction(Printer* p, const Object* object) {
  const auto& function = schedulingPrinterAs<KivAdvPiecewiseFunctionI>(object);
  std::ostream& os = p->out();
  const KivSegmentedFunctionI* segments = function.getSegmentedFunction();
  // Step functions are written from their segments and return early. Everything after this branch
  // works on slopes and breakpoints instead.
  if (function.isStepFunction()) {
    os << "stepwise{ ";
    if (segments != nullptr) {
      for (const KivSegment* s = segments->getFirstSegment();
           !segments->isTail(s) && s->key != schedulingPrinterInfinity; s = KivSegmentedFunctionI::Next(s)) {
        os << s->value;
        const KivNum end = KivSegmentedFunctionI::GetEnd(s);
        // The last segment has no finite end, so only its value is written. Value 0 up to 5 and
        // then value 3 gives "stepwise{ 0 -> 5; 3 }".
        if (end != schedulingPrinterInfinity) os << " -> " << end << "; ";
      }
    }
    os << " }";
    return;
  }
  KivNumArray slopes(KivEnv(p->getEnv()), 0);
  KivNumArray points(KivEnv(p->getEnv()), 0);
  // Calls end() on both arrays on every way out, including an exception from
  // getSlopesAndBreakpoints or from the output. It is declared after the arrays and so is
  // destroyed before them, while the handles it refers to still exist.
  struct Release {
    KivNumArray& a;
    KivNumArray& b;
    ~Release() {
      a.end();
      b.end();
    }
  } release{slopes, points};
  function.getSlopesAndBreakpoints(slopes, points);
  os << "piecewise{ ";
  // Each breakpoint closes the piece with the slope of the same index, so there must be at least
  // as many slopes as points. Slopes 1 and 2 with the breakpoint 10 give "piecewise{ 1 -> 10; 2
  // }".
  for (KivInt i = 0; i < points.getSize(); ++i) os << slopes[i] << " -> " << points[i] << "; ";
  // The slope after the last breakpoint has no end to show. With no breakpoints at all, this line
  // writes the single slope.
  if (slopes.getSize() > points.getSize()) os << slopes[points.getSize()];
  os << " }(";
  if (segments != nullptr) {
    // Slopes and breakpoints fix the shape only up to a vertical shift; this reference point fixes
    // the height. Without segments the parentheses stay empty.
    os << segments->getReferenceX() << ", " << segments->getReferenceY();
  }
  os << ')';
}

}  // namespace

namespace {

// One row of a registration table. The routine must cast to the class whose index stands beside
// it, or to one of its bases, since the compiler cannot check that pairing.
struct Entry {
  KivInt type;
  KivQelPrinterI::Routine routine;
};

// The global constraints over arrays and collected maps.
std::vector<Entry> schedulingGlobalConstraintEntries() {
  // The table is built afresh on each call and returned by value, so the type indexes are asked
  // for at that moment and not during static initialisation.
  return {
      {KivAllDiffI::GetTypeIndex(), printAllDiffArray},
      {KivAllMinDistanceI::GetTypeIndex(), printAllMinDistanceArray},
      {KivAllDiffCollectedMapI::GetTypeIndex(), printMapFunction<KivAllDiffCollectedMapI, AllDifferent>},
      {KivAllMinDistanceCollectedMapI::GetTypeIndex(), printAllMinDistance},
      {KivCountCollectedMapI::GetTypeIndex(), printCount},
      {KivInverseCollectedMapI::GetTypeIndex(), printTwoMaps<KivInverseCollectedMapI, Inverse>},
      {KivLexCollectedMapI::GetTypeIndex(), printTwoMaps<KivLexCollectedMapI, Lex>},
      {KivPackCollectedMapI::GetTypeIndex(), printPack},
      {KivStrongCollectedMapI::GetTypeIndex(), printMapFunction<KivStrongCollectedMapI, Strong>},
      {KivStrongExprArrayI::GetTypeIndex(), printStrongArray},
      {KivStandardDeviationCollectedMapI::GetTypeIndex(),
       printMapFunction<KivStandardDeviationCollectedMapI, StandardDeviation>},
      {KivAppendedExtractableCollectedMapI::GetTypeIndex(),
       printLeftRight<KivAppendedExtractableCollectedMapI, Append>},
      {KivAppendedNumCollectedMapI::GetTypeIndex(), printLeftRight<KivAppendedNumCollectedMapI, Append>},
      {KivRealExtractableCollectedMapI::GetTypeIndex(), printAll<KivRealExtractableCollectedMapI>},
      {KivRealNumCollectedMapI::GetTypeIndex(), printAll<KivRealNumCollectedMapI>},
      {KivTableConstraintMapI::GetTypeIndex(), printTable},
  };
}

// The scheduling objects.
std::vector<Entry> schedulingEntries() {
  // These rows serve two readers: registration, and the list from KivQelSchedulingTypeIndexes. A
  // row added here shows up in both.
  return {
      // variables, expressions and named objects
      {KivIntervalVarI::GetTypeIndex(), printNamedOrUnknown},
      {KivIntervalSequenceVarI::GetTypeIndex(), printNamedOrUnknown},
      {KivStateFunctionI::GetTypeIndex(), printNamedOrUnknown},
      {KivCumulAtomI::GetTypeIndex(), printNamedOrUnknown},
      {KivAdvCumulAtomI::GetTypeIndex(), printNamedOrUnknown},
      {KivCumulFunctionExprI::GetTypeIndex(), printNamedOrUnknown},
      {KivAdvPiecewiseExprFunctionI::GetTypeIndex(), printNamedOrUnknown},
      {KivAdvPiecewiseFunctionExprI::GetTypeIndex(), printNamedOrUnknown},
      {KivAggregateStepFunctionI::GetTypeIndex(), printNamedOrUnknown},
      {KivIntervalVarExprI::GetTypeIndex(), printIntervalExpr},
      {KivIntervalVarEvalI::GetTypeIndex(), printIntervalEval},
      {KivExecuteI::GetTypeIndex(), printPresence},
      {KivAdvSequenceExprI::GetTypeIndex(), printSequenceExpr},
      {KivOverlapConstExprI::GetTypeIndex(), printOverlapConst},
      {KivOverlapVarExprI::GetTypeIndex(), printOverlapVar},
      // constraints between intervals and on sequences
      {KivPrecedenceI::GetTypeIndex(), printPrecedence},
      {KivStatusRelationI::GetTypeIndex(), printStatusRelation},
      {KivAdvAlternativeI::GetTypeIndex(), printMasterSlaves<KivAdvAlternativeI, Alternative>},
      {KivAdvSpanI::GetTypeIndex(), printMasterSlaves<KivAdvSpanI, Span>},
      {KivAdvSynchronizeI::GetTypeIndex(), printMasterSlaves<KivAdvSynchronizeI, Synchronize>},
      {KivAlternativeI::GetTypeIndex(), printMasterArray<Alternative, CommaBlank, LineAndEmptyLine>},
      {KivSpanI::GetTypeIndex(), printMasterArray<Span, Comma, Line>},
      {KivSynchronizeI::GetTypeIndex(), printMasterArray<Synchronize, CommaBlank, LineAndEmptyLine>},
      {KivForbidTimesI::GetTypeIndex(), printForbidTimesConstraint},
      {KivIntervalMapConstraintI::GetTypeIndex(), printIntervalMapConstraint},
      {KivAdvNoOverlapI::GetTypeIndex(), printNoOverlap},
      {KivAdvSequenceBeforeConstraintI::GetTypeIndex(), printBefore},
      {KivAdvSequenceNextConstraintI::GetTypeIndex(), printSequenceNext},
      {KivAdvSameSequenceI::GetTypeIndex(), printSameSequence},
      {KivAdvIntervalMapConstraintI::GetTypeIndex(), printIntervalMaps},
      {KivAdvForbidTimesI::GetTypeIndex(), printForbidTimes},
      // cumul and state functions
      {KivAddCumulFunctionsI::GetTypeIndex(), printAddCumul},
      {KivNegateCumulFunctionI::GetTypeIndex(), printNegateCumul},
      {KivAggregateCumulExprI::GetTypeIndex(), printAggregateCumul},
      {KivAdvCumulConstAtomI::GetTypeIndex(), printConstAtom},
      {KivAdvCumulVarAtomI::GetTypeIndex(), printVarAtom},
      {KivAdvCumulHeightExprI::GetTypeIndex(), printHeightExpr},
      {KivAlwaysInIntervalI::GetTypeIndex(), printAlwaysInInterval},
      {KivAlwaysInIntervalVarI::GetTypeIndex(), printAlwaysInIntervalVar},
      {KivAdvStateAlwaysConstI::GetTypeIndex(), printStateAlwaysConst},
      {KivAdvStateAlwaysVarI::GetTypeIndex(), printStateAlwaysVar},
      // piecewise and stepwise functions
      {KivAdvPiecewiseFunctionI::GetTypeIndex(), printPiecewiseFunction},
  };
}

}  // namespace

// Registers both tables with the given printer, the global constraints first. Only the type index
// and the routine pointer are handed over from each row, so the temporary tables may go away after
// their loops.
void KivQelRegisterSchedulingPrinters(KivQelPrinterI& printer) {
  for (const Entry& entry : schedulingGlobalConstraintEntries()) printer.registerPrinter(entry.type, entry.routine);
  for (const Entry& entry : schedulingEntries()) printer.registerPrinter(entry.type, entry.routine);
}

// Lists the types of the scheduling table only, in table order. The global constraints are
// registered above but are not part of this list, so a type that should appear here has to stand
// in schedulingEntries.
std::vector<KivInt> KivQelSchedulingTypeIndexes() {
  std::vector<KivInt> types;
  for (const Entry& entry : schedulingEntries()) types.push_back(entry.type);
  return types;
}
