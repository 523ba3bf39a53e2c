// Object extractors of element and membership expressions, aggregates over expression arrays and
// the global constraints.
#include "extraction/ksr_extractors.h"
#include "kiv/all_diff.h"
#include "kiv/array.h"
#include "kiv/array_constraints.h"
#include "kiv/array_functions.h"
#include "kiv/exception.h"
#include "kiv/global_constraints.h"
#include "kiv/int_tuple_set.h"
#include "kiv/value_array_expr.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"

namespace {

using Extractor = KivLaExtractorI;

// Turns element, membership, aggregate and global-constraint nodes of the modelling layer into La
// objects. An extractor casts the node, obtains its operands and arrays through x, and hands them
// to an La make function, whose result passes through KivLaMade. KivRegisterArrayExtractors at the
// end ties type indexes to these functions, and the unchecked casts rely on that table. Operands
// are extracted in separate statements, which fixes the order in which their La objects are
// requested; that order often differs from the argument order of make.
ZovLaObject* extractIntElement(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivIntArrayElementI*>(e);
  ZovLaObject* index = x.extractOperand(node->getExpr());
  ZovLaObject* values = x.getIntArray(node->getValues().getImpl());
  return KivLaMade(ZovLaIntElement::make(x.getModel(), index, values, e->getName()));
}

ZovLaObject* extractNumElement(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivNumArrayElementI*>(e);
  // The values first, then the index.
  ZovLaObject* values = x.getFloatArray(node->getValues().getImpl());
  ZovLaObject* index = x.extractOperand(node->getExpr());
  // make takes the index first although it was extracted second, so the argument order must not be
  // used to reorder the statements above.
  return KivLaMade(ZovLaFloatElement::make(x.getModel(), index, values, e->getName()));
}

ZovLaObject* extractExprElement(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivNumExprArrayElementI*>(e);
  // The elements first, then the index; the array is typed from its elements.
  ZovLaObject* array = x.getObjectArray(node->getExprs(), true);
  ZovLaObject* index = x.extractOperand(node->getIndex());
  return KivLaMade(ZovLaObjectElement::make(x.getModel(), index, array, e->getName()));
}

// La(array of the node's expressions), with a numeric array typed from its elements.
template <class Node, class La, bool Typed>
ZovLaObject* extractOverArray(Extractor& x, KivExtractableI* e) {
  // Typed is true only for the KivNumMinArrayI and KivNumMaxArrayI registrations. The other nodes
  // handled here pass false.
  ZovLaObject* array = x.getObjectArray(static_cast<Node*>(e)->getExprs(), Typed);
  return KivLaMade(La::make(x.getModel(), array, e->getName()));
}

ZovLaObject* extractCount(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivCountI*>(e);
  ZovLaObject* array = x.getObjectArray(node->getExprs());
  // The counted value goes in as a plain number, not as an extracted operand, so it cannot depend
  // on decision variables.
  return KivLaMade(ZovLaCount::make(x.getModel(), array, node->getValue(), e->getName()));
}

ZovLaObject* extractStandardDeviation(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivStandardDeviationI*>(e);
  ZovLaObject* array = x.getObjectArray(node->getExprs());
  // Both limits are plain numbers taken from the node; only the array holds extracted expressions.
  return KivLaMade(
      ZovLaStandardDeviation::make(x.getModel(), array, node->getLowerLimit(), node->getUpperLimit(), e->getName()));
}

ZovLaObject* extractIntMember(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivIntArrayMemberI*>(e);
  ZovLaObject* expr = x.extractOperand(node->getExpr());
  ZovLaObject* values = x.getIntArray(node->getValues().getImpl());
  return KivLaMade(ZovLaIntMember::make(x.getModel(), expr, values, e->getName()));
}

// Tells from an La type code whether an expression is integer-valued. Boolean expressions count as
// integers, and a code not listed here is refused by extractNumMember.
bool isIntegerType(int type) {
  return type == ZovLaType_Int || type == ZovLaType_IntVar || type == ZovLaType_IntExpr || type == ZovLaType_BoolExpr;
}

// Membership in numeric values, which must all be integers, of an integer-valued expression.
ZovLaObject* extractNumMember(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivNumArrayMemberI*>(e);
  ZovLaObject* expr = x.extractOperand(node->getExpr());
  KivArrayI* values = node->getValues().getImpl();
  // A null array counts as empty: both loops are then skipped, the type of the expression is still
  // checked, and the membership is made over zero values.
  const std::int64_t n = values ? values->getSize() : 0;
  static const char* const message = "Expression KivMember supports only integer expressions.";
  // All values are tested before the first one is converted. With 2.0 and 3.5 the exception comes
  // at 3.5, before a buffer is requested.
  for (std::int64_t i = 0; i < n; ++i)
    if (!ZovLaIsIntegral(values->get<KivNum>(i))) throw KivWrongUsage(message);
  // The type is read from the La object, so the expression has to be extracted before this test
  // can be made.
  if (!isIntegerType(expr->getTypeCode())) throw KivWrongUsage(message);
  std::int64_t* buffer = x.getIntBuffer(n);
  // The cast loses no fraction because each value has passed the integrality test above: 4.0 is
  // stored as 4.
  for (std::int64_t i = 0; i < n; ++i) buffer[i] = static_cast<std::int64_t>(values->get<KivNum>(i));
  // Not shared with other users of the values: the integers are this membership's own.
  ZovLaObject* array = KivLaMade(ZovLaIntArray::make(x.getModel(), n, buffer));
  return KivLaMade(ZovLaIntMember::make(x.getModel(), expr, array, e->getName()));
}

ZovLaObject* extractAllMinDistance(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivAllMinDistanceI*>(e);
  ZovLaObject* array = x.getObjectArray(node->getExprs());
  // The distance is a fixed number of the node, passed on unchanged.
  return KivLaMade(ZovLaAllMinDistance::make(x.getModel(), array, node->getDistance(), e->getName()));
}

// La(object array of the first array, object array of the second array).
template <class Node, class La>
ZovLaObject* extractOverTwoArrays(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<Node*>(e);
  // Which array comes first matters to the La object, and getFirst() and getSecond() are passed in
  // that same order. A node class used with this template must provide both.
  ZovLaObject* first = x.getObjectArray(node->getFirst());
  ZovLaObject* second = x.getObjectArray(node->getSecond());
  return KivLaMade(La::make(x.getModel(), first, second, e->getName()));
}

// With values the listed ones are counted, else 0, 1, ...; the cardinalities are converted first.
ZovLaObject* extractDistribute(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivDistributeI*>(e);
  ZovLaObject* cards = x.getObjectArray(node->getSecond());
  const KivIntArray& values = node->getValues();
  // isEmpty() is tested first, so getSize() is called only on an array that is there. A missing
  // array and one of length 0 both lead to the form without values.
  if (!values.isEmpty() && values.getSize() > 0) {
    ZovLaObject* laValues = x.getIntArray(values.getImpl());
    ZovLaObject* vars = x.getObjectArray(node->getFirst());
    // The arguments follow the extraction order: cardinalities, values, variables.
    return KivLaMade(ZovLaDistribute::makeWithValues(x.getModel(), cards, laValues, vars, e->getName()));
  }
  ZovLaObject* vars = x.getObjectArray(node->getFirst());
  // Without listed values a cardinality is tied to its position: three cardinalities count the
  // values 0, 1 and 2.
  return KivLaMade(ZovLaDistribute::make(x.getModel(), cards, vars, e->getName()));
}

ZovLaObject* extractPack(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivPackI*>(e);
  ZovLaObject* loads = x.getObjectArray(node->getFirst());
  ZovLaObject* where = x.getObjectArray(node->getSecond());
  ZovLaObject* sizes = x.getIntArray(node->getValues().getImpl());
  // The fourth operand is optional, and null tells make that the node has no such expression.
  ZovLaObject* used = node->getExpr1() ? x.extractOperand(node->getExpr1()) : nullptr;
  return KivLaMade(ZovLaPack::make(x.getModel(), loads, where, sizes, used, e->getName()));
}

ZovLaObject* extractSequence(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivSequenceI*>(e);
  ZovLaObject* vars = x.getObjectArray(node->getFirst());
  ZovLaObject* values = x.getIntArray(node->getValues().getImpl());
  ZovLaObject* cards = x.getObjectArray(node->getSecond());
  // The three integers are passed by position exactly as the node stores them, so their order must
  // agree with the code that builds the node.
  return KivLaMade(ZovLaSequence::make(x.getModel(), node->getInt(0), node->getInt(1), node->getInt(2), vars, values,
                                       cards, e->getName()));
}

// The mean and the deviation before the array.
ZovLaObject* extractSpread(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivSpreadI*>(e);
  ZovLaObject* mean = x.extractOperand(node->getExpr1());
  ZovLaObject* deviation = x.extractOperand(node->getExpr2());
  ZovLaObject* vars = x.getObjectArray(node->getFirst());
  // The variables come first in the call although they were extracted last.
  return KivLaMade(ZovLaSpread::make(x.getModel(), vars, mean, deviation, e->getName()));
}

ZovLaObject* extractAbstraction(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivIntAbstractionI*>(e);
  ZovLaObject* y = x.getObjectArray(node->getFirst());
  ZovLaObject* vars = x.getObjectArray(node->getSecond());
  ZovLaObject* values = x.getIntArray(node->getValues().getImpl());
  // Unlike the boolean form below, this one also passes an integer of the node and the name.
  return KivLaMade(ZovLaAbstraction::make(x.getModel(), y, vars, values, node->getInt(0), e->getName()));
}

ZovLaObject* extractBoolAbstraction(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivBoolIntAbstractionI*>(e);
  ZovLaObject* b = x.getObjectArray(node->getFirst());
  ZovLaObject* vars = x.getObjectArray(node->getSecond());
  ZovLaObject* values = x.getIntArray(node->getValues().getImpl());
  // This make call takes neither a name nor an extra integer.
  return KivLaMade(ZovLaBoolAbstraction::make(x.getModel(), b, vars, values));
}

// Named afterwards by the per-object entry.
ZovLaObject* extractStrong(Extractor& x, KivExtractableI* e) {
  ZovLaObject* vars = x.getObjectArray(static_cast<KivStrongI*>(e)->getFirst());
  return KivLaMade(ZovLaStrong::make(x.getModel(), vars));
}

// The index, then the variable; named afterwards by the per-object entry.
ZovLaObject* extractTableElement(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivIntTableElementConstraint2I*>(e);
  ZovLaObject* index = x.extractOperand(node->getExpr1());
  ZovLaObject* var = x.extractOperand(node->getExpr2());
  ZovLaObject* values = x.getIntArray(node->getValues().getImpl());
  // The variable is the last argument although it was extracted before the values.
  return KivLaMade(ZovLaTableElement::make(x.getModel(), index, values, var));
}

// The tuples in the set's storage order, each a fresh La integer array.
ZovLaObject* extractTupleSet(Extractor& x, KivExtractableI* e) {
  auto* set = static_cast<KivIntTupleSetI*>(e);
  // The cardinality is read separately from the walk below, and make receives it as the length of
  // the tuple buffer. The iterator must therefore yield exactly n tuples.
  const KivInt n = set->getCardinality();
  const KivInt arity = set->getArity();
  ZovLaPtrArray tuples(&x.getAllocator());
  for (KivIntTupleSetI::Iterator it(set); it.ok(); ++it) {
    // A buffer is requested for each tuple and filled completely before the La array is made from
    // it.
    std::int64_t* values = x.getIntBuffer(arity);
    // Values are stored in column order, so with arity 2 the tuple (3, 5) fills the buffer with 3,
    // then 5.
    for (KivInt k = 0; k < arity; ++k) values[k] = set->getValue(*it, k);
    tuples.push(KivLaMade(ZovLaIntArray::make(x.getModel(), arity, values)));
  }
  return KivLaMade(ZovLaTupleSet::make(x.getModel(), n, tuples.buffer));
}

// The tuple set through the solver (shared by every constraint over it), then the variables.
ZovLaObject* extractTable(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivIntTableSetConstraintI*>(e);
  ZovLaObject* set = x.extractOperand(node->getTupleSet());
  ZovLaObject* vars = x.getObjectArray(node->getVars());
  // The node's flag alone chooses between the two meanings: the listed tuples are the permitted
  // ones when it is set and the excluded ones otherwise. Neither call passes a name.
  if (node->isCompatible()) return KivLaMade(ZovLaAllowedAssignments::make(x.getModel(), vars, set));
  return KivLaMade(ZovLaForbiddenAssignments::make(x.getModel(), vars, set));
}

template <class Node, class La, bool Typed>
void registerOverArray(KivLaExtractorSet& set) {
  // Node supplies both the cast inside the extractor and the type index, so the two cannot
  // disagree for functions registered this way.
  set.registerFunction<&extractOverArray<Node, La, Typed>>(Node::GetTypeIndex());
}

}  // namespace

// Fills the table that maps modelling types to the functions above. A new extractor has no effect
// until it is added here, and an entry under the wrong type would make its unchecked cast invalid.
void KivRegisterArrayExtractors(KivLaExtractorSet& set) {
  set.registerFunction<&extractIntElement>(KivIntArrayElementI::GetTypeIndex());
  set.registerFunction<&extractNumElement>(KivNumArrayElementI::GetTypeIndex());
  // Expression elements are all made as KivNumExprArrayElementI; the integer class has no objects.
  set.registerFunction<&extractExprElement>(KivIntExprArrayElementI::GetTypeIndex());
  set.registerFunction<&extractExprElement>(KivNumExprArrayElementI::GetTypeIndex());
  // The integer and numeric classes share one La class for the minimum, and likewise for the
  // maximum. Only the typing of the array differs between them.
  registerOverArray<KivIntMinArrayI, ZovLaMin, false>(set);
  registerOverArray<KivNumMinArrayI, ZovLaMin, true>(set);
  registerOverArray<KivIntMaxArrayI, ZovLaMax, false>(set);
  registerOverArray<KivNumMaxArrayI, ZovLaMax, true>(set);
  set.registerFunction<&extractCount>(KivCountI::GetTypeIndex());
  registerOverArray<KivCountDifferentI, ZovLaCountDifferent, false>(set);
  set.registerFunction<&extractStandardDeviation>(KivStandardDeviationI::GetTypeIndex());
  set.registerFunction<&extractIntMember>(KivIntArrayMemberI::GetTypeIndex());
  set.registerFunction<&extractNumMember>(KivNumArrayMemberI::GetTypeIndex());
  registerOverArray<KivAllDiffI, ZovLaAlldiff, false>(set);
  set.registerFunction<&extractAllMinDistance>(KivAllMinDistanceI::GetTypeIndex());
  // One template serves both two-array constraints; the node and La classes must be named as a
  // matching pair.
  set.registerFunction<&extractOverTwoArrays<KivInverseI, ZovLaInverse>>(KivInverseI::GetTypeIndex());
  set.registerFunction<&extractOverTwoArrays<KivLexicographicI, ZovLaLexicographic>>(KivLexicographicI::GetTypeIndex());
  set.registerFunction<&extractDistribute>(KivDistributeI::GetTypeIndex());
  set.registerFunction<&extractPack>(KivPackI::GetTypeIndex());
  set.registerFunction<&extractSequence>(KivSequenceI::GetTypeIndex());
  set.registerFunction<&extractSpread>(KivSpreadI::GetTypeIndex());
  set.registerFunction<&extractAbstraction>(KivIntAbstractionI::GetTypeIndex());
  set.registerFunction<&extractBoolAbstraction>(KivBoolIntAbstractionI::GetTypeIndex());
  // Tuple sets need an entry of their own because extractTable reaches them through
  // extractOperand, like any other operand.
  set.registerFunction<&extractTupleSet>(KivIntTupleSetI::GetTypeIndex());
  set.registerFunction<&extractTable>(KivIntTableSetConstraintI::GetTypeIndex());
  set.registerFunction<&extractStrong>(KivStrongI::GetTypeIndex());
  set.registerFunction<&extractTableElement>(KivIntTableElementConstraint2I::GetTypeIndex());
}
