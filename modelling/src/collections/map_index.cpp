/*
 * Turns map subscripts into positions. A subscript is held either as a constant value or as a
 * model expression that is valued when the map is accessed. The builders at the end pick the index
 * class from the tag of a key or from the type of an expression handle. Constant indices answer
 * getAbsoluteIndex; expression indices refuse it and answer evalAbsoluteIndex, which gets a key
 * from evalKey and asks the map where that key lies. A tuple pattern first tries a search by cells
 * in the map's tuple set, and the index remembers the row it found so that the next search can
 * start from a guess.
 */
#include "kiv/map_index.h"

#include <cstdint>
#include <ostream>
#include <sstream>
#include <typeinfo>

#include "kiv/adv_model_evaluator.h"
#include "kiv/env.h"
#include "kiv/eval_node.h"
#include "kiv/exception.h"
#include "kiv/expr_node.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/map.h"
#include "kiv/map_exceptions.h"
#include "kiv/owned.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_schema.h"

// ---- root ---------------------------------------------------------------------------------------

KIV_SET_EXPR_DEFINE(KivMapExtractIndexI, KivExtractableI)
KivMapExtractIndexI::~KivMapExtractIndexI() = default;

// The root getters throw instead of giving a default, so asking an index for a kind of value it
// does not provide cannot pass for an index of 0 or null.
KivInt KivMapExtractIndexI::getIntIndex() const {
  throw KivNotImplemented("KivMapExtractIndexI::getIntIndex(): Feature Not Implemented.");
}
KivNum KivMapExtractIndexI::getNumIndex() const {
  throw KivNotImplemented("KivMapExtractIndexI::getNumIndex(): Feature Not Implemented.");
}
void* KivMapExtractIndexI::getAnyIndex() const {
  throw KivNotImplemented("KivMapExtractIndexI::getAnyIndex(): Feature Not Implemented.");
}

// ---- constant subscripts ------------------------------------------------------------------------

KIV_SET_EXPR_DEFINE(KivMapConstIndexI, KivMapExtractIndexI)

KivMapConstIndexI::KivMapConstIndexI(KivEnvI* env, const KivQelObject& value)
    : KivMapExtractIndexI(env), value_(value) {}

KivMapConstIndexI::~KivMapConstIndexI() = default;

KivInt KivMapConstIndexI::getAbsoluteIndex(KivAbstractMapI* map, KivInt dimension) {
  return map->getIndexPosition(value_, dimension);
}

KivInt KivMapConstIndexI::getAbsoluteIndex(KivMapI* map) {
  // A key with neither the int nor the num bit needs the map's first indexer to be placed. A
  // numeric key goes on to the map even when there is none.
  if (!(value_.getTag() & (KivTagInt | KivTagNum)) && map->getFirstIndexer() == nullptr)
    throw KivWrongUsage("ASSERT FAILED: Using KivTupleMap/KivTupleMap without indexer");
  return map->getPositionForEvaluator(value_);
}

// A constant has no operands, so the visitor gets an empty list.
void KivMapConstIndexI::visitSubExtractables(KivExtractableVisitor* visitor) {
  KivSetExprOperands::visit(visitor, this, {});
}

KIV_SET_EXPR_DEFINE(KivMapIntIndexI, KivMapConstIndexI)
KivMapIntIndexI::~KivMapIntIndexI() = default;
// The copy is built from the bare number, so it shares nothing with this index and can live in
// another environment.
KivExtractableI* KivMapIntIndexI::makeClone(KivEnvI* env) const {
  return new (env) KivMapIntIndexI(env, value_.getInt());
}
void KivMapIntIndexI::display(std::ostream& os) const { os << "int(" << value_.getInt() << ") "; }

KIV_SET_EXPR_DEFINE(KivMapNumIndexI, KivMapConstIndexI)
KivMapNumIndexI::~KivMapNumIndexI() = default;
KivExtractableI* KivMapNumIndexI::makeClone(KivEnvI* env) const {
  return new (env) KivMapNumIndexI(env, value_.getNum());
}
void KivMapNumIndexI::display(std::ostream& os) const { os << "num(" << value_.getNum() << ") "; }

// A plain object is kept as its address in a KivInt under KivTagNone. The symbol and tuple classes
// below hand over a key with a real tag instead, and getAbsoluteIndex tells them apart by that
// tag.
KIV_SET_EXPR_DEFINE(KivMapAnyIndexI, KivMapConstIndexI)
KivMapAnyIndexI::KivMapAnyIndexI(KivEnvI* env, void* object)
    : KivMapConstIndexI(env, KivQelObject(KivTagNone, static_cast<KivInt>(reinterpret_cast<std::intptr_t>(object)))) {}
KivMapAnyIndexI::~KivMapAnyIndexI() = default;

KivNum KivMapAnyIndexI::eval(KivAlgorithmI*) {
  throw KivNotImplemented("KivMapAnyIndexI::eval(KivAlgorithm): Feature Not Implemented.");
}

// A plain object has no tag to look it up with.
KivInt KivMapAnyIndexI::getAbsoluteIndex(KivMapI* map) {
  if (value_.getTag() == KivTagNone) throw KivWrongUsage("KivMapAnyIndexI::getAbsoluteIndex");
  return KivMapConstIndexI::getAbsoluteIndex(map);
}

KivExtractableI* KivMapAnyIndexI::makeClone(KivEnvI*) const {
  throw KivWrongUsage("can not call KivMapAnyIndexI::makeClone");
}

void KivMapAnyIndexI::display(std::ostream& os) const { os << "any(?) "; }

KIV_SET_EXPR_DEFINE(KivMapSymbolIndexI, KivMapAnyIndexI)
KivMapSymbolIndexI::KivMapSymbolIndexI(KivEnvI* env, KivSymbolI* symbol) : KivMapAnyIndexI(env, KivQelObject(symbol)) {}
KivMapSymbolIndexI::~KivMapSymbolIndexI() = default;

KIV_SET_EXPR_DEFINE(KivMapTupleIndexI, KivMapAnyIndexI)
KivMapTupleIndexI::KivMapTupleIndexI(KivEnvI* env, KivTupleI* tuple)
    : KivMapAnyIndexI(env, KivQelObject(KivTagTuple, static_cast<KivInt>(reinterpret_cast<std::intptr_t>(tuple)))) {}
KivMapTupleIndexI::~KivMapTupleIndexI() = default;

// ---- expression subscripts ----------------------------------------------------------------------

namespace {

// Called from the initializer list, so a null expression is refused before an index can exist; the
// methods below use expression_ without testing it.
KivExtractableI* checkedIndexExpression(KivExtractableI* expression) {
  if (expression == nullptr) throw KivWrongUsage("Using an KivMapExtractableIndex with no impl.");
  return expression;
}

// The language-runtime evaluator that values expression subscripts through its nodes, if the
// algorithm is one. Asked for every subscript: the answer for the class met last is kept (an
// evaluator is reached from the algorithm by a fixed static cast).
KivAdvModelEvaluatorI* nodeEvaluator(KivAlgorithmI* algorithm) {
  // This test has to come first: typeid on a dereferenced null pointer throws std::bad_typeid.
  if (algorithm == nullptr) return nullptr;
  // Both variables form one cache entry and are kept per thread, so no lock is needed. Holding the
  // address of a type_info is fine because such objects last until the program ends.
  thread_local const std::type_info* lastClass = nullptr;
  thread_local bool lastIsEvaluator = false;
  const std::type_info& type = typeid(*algorithm);
  // The dynamic_cast runs when the class differs from the last one met; a run of subscripts under
  // one algorithm pays for it once.
  if (lastClass == nullptr || *lastClass != type) {
    lastIsEvaluator = dynamic_cast<KivAdvModelEvaluatorI*>(algorithm) != nullptr;
    lastClass = &type;
  }
  return lastIsEvaluator ? static_cast<KivAdvModelEvaluatorI*>(algorithm) : nullptr;
}

}  // namespace

KIV_SET_EXPR_DEFINE(KivMapExtractableIndexI, KivMapExtractIndexI)

KivMapExtractableIndexI::KivMapExtractableIndexI(KivEnvI* env, KivExtractableI* expression)
    : KivMapExtractIndexI(env), expression_(checkedIndexExpression(expression)) {}

// The index owns the cell array. It stays null until patternPosition first needs it, and deleting
// null does nothing.
KivMapExtractableIndexI::~KivMapExtractableIndexI() { delete patternCells_; }

// The numeric index replaces this with the value of its expression.
KivNum KivMapExtractableIndexI::eval(KivAlgorithmI*) {
  throw KivNotImplemented("KivMapExtractableIndexI::eval(KivAlgorithm): Feature Not Implemented.");
}

namespace {

// A tuple key read from an evaluation node lives as long as that node, and the evaluation ends
// (its nodes with it) before a key out of bounds is reported: the error keeps the tuple's text.
template <class Lookup>
KivInt lookUpKey(KivEnvI* env, const KivQelObject& key, Lookup&& lookup) {
  // The key was already valued when this function is entered, so errors from evalKey pass by this
  // handler; it deals just with a key the map does not hold.
  try {
    return lookup(key);
  } catch (const KivMapOutOfBoundException& e) {
    // Numbers, symbols and null tuples need no rewriting, and a bare throw passes on the original
    // exception object unchanged.
    if (key.getTag() != KivTagTuple || key.getPointer() == nullptr) throw;
    std::ostringstream text;
    KivWriteTupleText(text, static_cast<const KivTupleI*>(key.getPointer()), ",", true);
    // The text becomes a symbol of the environment, which does not depend on the evaluation node.
    // The map and the context are carried over from the caught error.
    throw KivMapOutOfBoundException(e.getMap(), KivQelObject(env->makeSymbol(text.str().c_str())), e.getContext());
  }
}

}  // namespace

KivInt KivMapExtractableIndexI::evalAbsoluteIndex(KivAlgorithmI* algorithm, KivAbstractMapI* map, KivInt dimension) {
  return lookUpKey(env_, evalKey(algorithm),
                   [&](const KivQelObject& key) { return map->getIndexPosition(key, dimension); });
}

// Remembers the answer for one pair of schema addresses, so the columns are compared again when
// either address changes. Patterns with tuple columns are ruled out before the comparison.
bool KivMapExtractableIndexI::patternFitsSchema(const KivTupleSchemaI* pattern, const KivTupleSchemaI* set) {
  if (pattern != checkedPatternSchema_ || set != checkedSetSchema_) {
    patternFits_ = !pattern->hasTupleColumns() && *pattern == *set;
    checkedPatternSchema_ = pattern;
    checkedSetSchema_ = set;
  }
  return patternFits_;
}

// The position of a valued tuple pattern (the expression of the node) in a map's tuple set of the pattern's own
// columns, found by the pattern's cells; -1 when that does not apply or the set has no such tuple (the caller then
// takes the general road, which reports the missing key). The general road commits the pattern's
// tuple to the evaluator's pattern set and finds that tuple's cells in the map's set: two lookups
// and one stored tuple per distinct subscript. The cells are written into one array kept by the
// index, so that a lookup allocates nothing.
KivInt KivMapExtractableIndexI::patternPosition(KivEvalAnyExprI* node, KivMapI* map) {
  // Only a tuple collection may be cast to KivTupleCollectionI below, so a missing indexer or one
  // of another kind leaves here.
  KivDiscreteDataCollectionI* indexer = map->getFirstIndexer();
  if (indexer == nullptr || !indexer->isTupleCollection()) return -1;
  auto* set = static_cast<KivTupleCollectionI*>(indexer);
  const KivTupleSchemaI* schema = static_cast<KivTuplePatternI*>(expression_)->getSchema();
  // The order matters: the schema is tested for null before patternFitsSchema dereferences it, and
  // an unbound pattern is turned away before its cells are exported.
  if (!set->isTupleSet() || set->hasReferenceColumns() || schema == nullptr ||
      !patternFitsSchema(schema, set->getSchema()) || !node->isBound())
    return -1;
  if (patternCells_ == nullptr) patternCells_ = new (env_->getAllocator()) KivTupleCellArrayI(env_->getAllocator(), 0);
  KivInt width = 0;
  // The export reports the number of cells through width. The array is then brought to exactly
  // that size, so no cells from an earlier, wider use are left over.
  node->exportSubstitutionAsTupleCellArray(width, patternCells_);
  if (width != patternCells_->getSize()) patternCells_->resize(width);
  // Predicts the row from the last stride: rows 4 and then 7 give a step of 3 and a guess of 10.
  // In a set of 12 rows laid out 3 by 4, walking a column through rows 1, 5 and 9 gives 13, which
  // is turned to 13 - 11 = 2, the head of the next column. Before the first hit the guess is -1.
  KivInt guess = lastRow_ < 0 ? -1 : lastRow_ + rowStep_;
  // A walk down a column of a row-major set of pairs turns to the next column past the last row.
  if (rowStep_ > 1 && guess >= set->getSize()) guess -= set->getSize() - 1;
  // After four wrong guesses in a row the search stops using the guess. The guess is still
  // computed and compared with the row found, so one correct prediction sets the counter to 0 and
  // brings findNear back.
  constexpr KivInt GuessesBeforePause = 4;
  const KivInt row =
      wrongGuesses_ < GuessesBeforePause ? set->findNear(patternCells_, guess) : set->find(patternCells_);
  // A miss leaves the last row, the step and the counter as they were, so it does not disturb the
  // prediction.
  if (row < 0) return -1;
  if (row == guess) {
    wrongGuesses_ = 0;
  } else {
    if (wrongGuesses_ < GuessesBeforePause) ++wrongGuesses_;
    // After the first hit a step of 1 is assumed; later the step is the distance just travelled,
    // negative for a walk backwards. It has to be taken before lastRow_ is overwritten below.
    rowStep_ = lastRow_ < 0 ? 1 : row - lastRow_;
  }
  lastRow_ = row;
  return set->rowToPosition(row);
}

KivInt KivMapExtractableIndexI::evalAbsoluteIndex(KivAlgorithmI* algorithm, KivMapI* map) {
  // The shortcut is meant for tuple patterns. When the algorithm is no language evaluator the
  // environment's default one is asked; if that is null too there is no node, and the key goes
  // through evalKey and the map.
  if (expression_->isType(KivTuplePatternI::GetTypeInfo())) {
    KivAdvModelEvaluatorI* evaluator = nodeEvaluator(algorithm);
    if (evaluator == nullptr) evaluator = KivAdvModelEvaluatorI::DefaultOf(env_);
    KivEvalAnyExprI* node = evaluator == nullptr ? nullptr : KivEvalAsAny(evaluator->getNode(expression_));
    const KivInt position = node == nullptr ? -1 : patternPosition(node, map);
    if (position >= 0) return position;
  }
  return lookUpKey(env_, evalKey(algorithm),
                   [&](const KivQelObject& key) { return map->getPositionForEvaluator(key); });
}

// An expression has a position only with respect to an algorithm, so callers that have none are
// refused here and must use evalAbsoluteIndex.
KivInt KivMapExtractableIndexI::getAbsoluteIndex(KivAbstractMapI*, KivInt) {
  throw KivWrongUsage("Cannot getAbsoluteIndex of an extractable index.");
}
KivInt KivMapExtractableIndexI::getAbsoluteIndex(KivMapI*) {
  throw KivWrongUsage("Cannot getAbsoluteIndex of an extractable index.");
}

void KivMapExtractableIndexI::display(std::ostream& os) const { KivSetDisplay(os) << expression_; }

void KivMapExtractableIndexI::visitSubExtractables(KivExtractableVisitor* visitor) {
  KivSetExprOperands::visit(visitor, this, {expression_});
}

// The copy is guarded until the new index holds its own reference.
template <class Index, class Expression>
static KivExtractableI* copyIndex(KivEnvI* env, KivExtractableI* expression) {
  KivOperandRef<Expression> copy(KivCopyOperand(env, static_cast<Expression*>(expression)));
  return new (env) Index(env, copy.get());
}

// Each subclass below defines makeSame with its own class, so the copy has the same class as the
// original.
KivExtractableI* KivMapExtractableIndexI::makeClone(KivEnvI* env) const { return makeSame(env); }

KIV_SET_EXPR_DEFINE(KivMapNumExprIndexI, KivMapExtractableIndexI)
KivMapNumExprIndexI::~KivMapNumExprIndexI() = default;

// Strips a linear term that merely wraps one part: constant 0, no terms, no quadratic part and a
// single entry in the part list. With a constant of 2, or with two parts, the whole term is
// returned, because dropping it would change the value.
KivNumExprI* KivMapNumExprIndexI::getSimplifiedExpr() const {
  auto* expression = static_cast<KivNumExprI*>(expression_);
  if (!expression->isType(KivNumLinTermI::GetTypeInfo())) return expression;
  auto* term = static_cast<KivNumLinTermI*>(expression);
  const KivLinTermPart* part = term->getFirstPart();
  if (term->getConstant() != 0.0 || term->hasTerms() || part == nullptr || part->next != nullptr ||
      term->getQuadPart() != nullptr)
    return expression;
  return part->expr;
}

KivNum KivMapNumExprIndexI::eval(KivAlgorithmI* algorithm) { return getSimplifiedExpr()->eval(algorithm); }

// A language evaluator reads the value from the node of the unsimplified expression; any other
// algorithm values the simplified one through eval.
KivQelObject KivMapNumExprIndexI::evalKey(KivAlgorithmI* algorithm) {
  if (KivAdvModelEvaluatorI* evaluator = nodeEvaluator(algorithm))
    return KivQelObject(evaluator->getNumValueOf(expression_));
  return KivQelObject(eval(algorithm));
}

KivExtractableI* KivMapNumExprIndexI::makeSame(KivEnvI* env) const {
  return copyIndex<KivMapNumExprIndexI, KivNumExprI>(env, expression_);
}

KIV_SET_EXPR_DEFINE(KivMapIntExprIndexI, KivMapNumExprIndexI)
KivMapIntExprIndexI::~KivMapIntExprIndexI() = default;

// Gives an int key, not a num key. The evaluator supplies an integer directly; otherwise the
// inherited eval gives a float that is cast, so 2.9 becomes 2 and -2.9 becomes -2.
KivQelObject KivMapIntExprIndexI::evalKey(KivAlgorithmI* algorithm) {
  if (KivAdvModelEvaluatorI* evaluator = nodeEvaluator(algorithm))
    return KivQelObject(evaluator->getIntValueOf(expression_));
  // Truncated toward zero.
  return KivQelObject(static_cast<KivInt>(eval(algorithm)));
}

KivExtractableI* KivMapIntExprIndexI::makeSame(KivEnvI* env) const {
  return copyIndex<KivMapIntExprIndexI, KivIntExprI>(env, expression_);
}

KIV_SET_EXPR_DEFINE(KivMapAnyExprIndexI, KivMapExtractableIndexI)
KivMapAnyExprIndexI::~KivMapAnyExprIndexI() = default;

KivQelObject KivMapAnyExprIndexI::evalKey(KivAlgorithmI* algorithm) {
  // Symbols and tuples are read from evaluation nodes, so without an evaluator for the algorithm
  // the default one is needed. No node or an unbound one is an error here, since there is no value
  // to look up.
  KivAdvModelEvaluatorI* evaluator = nodeEvaluator(algorithm);
  if (evaluator == nullptr) evaluator = KivAdvModelEvaluatorI::DefaultOf(env_);
  KivEvalAnyExprI* node = evaluator == nullptr ? nullptr : KivEvalAsAny(evaluator->getNode(expression_));
  if (node == nullptr || !node->isBound())
    throw KivWrongUsage("KivMapAnyExprIndexI::evalAbsoluteIndex index not bound");
  // A symbol node's value is a symbol, a tuple node's a tuple.
  void* value = node->getValue();
  // The value arrives as an untyped pointer, and the kind decides how it is read: 2 and above is a
  // symbol, anything lower a tuple.
  if (node->getValueKind() >= 2) return KivQelObject(static_cast<KivSymbolI*>(value));
  // The key merely points at the node's tuple and must be used while the node exists, which is why
  // lookUpKey turns it into text for errors.
  return KivQelObject(KivTagTuple, static_cast<KivInt>(reinterpret_cast<std::intptr_t>(value)));
}

KivExtractableI* KivMapAnyExprIndexI::makeSame(KivEnvI* env) const {
  return copyIndex<KivMapAnyExprIndexI, KivAnyExprI>(env, expression_);
}

// ---- builders -----------------------------------------------------------------------------------

KivMapExtractIndexI* KivEnvI::makeMapIndex(const KivObjectBase& keyValue) {
  // The tag is a set of bits. Without KivTagObject the key is a plain value, matched by exact tag;
  // with it the key is an expression handle, matched by single bits. Strings are refused, and a
  // plain tag that matches none of these falls through to the tests below.
  const KivQelObject key(keyValue);
  const std::int32_t tag = key.getTag();
  if (!(tag & KivTagObject)) {
    if (tag == KivTagInt) return new (this) KivMapIntIndexI(this, key);
    if (tag == KivTagNum) return new (this) KivMapNumIndexI(this, key);
    if (tag == KivTagSymbol) return new (this) KivMapSymbolIndexI(this, key);
    if (tag == KivTagTuple) return new (this) KivMapTupleIndexI(this, key);
    if (tag == KivTagString) throw KivWrongUsage("ASSERT FAILED: Map Item is not a symbol.");
  }
  // Int is tested before num, so a tag with both bits gets the integer index. A plain int has
  // already returned above; the inner test catches an int bit mixed with others but lacking
  // KivTagObject.
  if (tag & KivTagInt) {
    if (!(tag & KivTagObject)) throw KivWrongUsage("ASSERT FAILED: Map Item is not an integer expression.");
    auto* expression = static_cast<KivIntExprI*>(key.getExtractable());
    if (expression == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivExtractable through 0 handle");
    return new (this) KivMapIntExprIndexI(this, expression);
  }
  if (tag & KivTagNum) {
    if (!(tag & KivTagObject)) throw KivWrongUsage("ASSERT FAILED: Map Item is not a numeric expression.");
    auto* expression = static_cast<KivNumExprI*>(key.getExtractable());
    if (expression == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivExtractable through 0 handle");
    return new (this) KivMapNumExprIndexI(this, expression);
  }
  // Constraints are ruled out before the rest is taken for a symbol or tuple expression; a key
  // that yields no such expression throws.
  if (tag & KivTagConstraint) throw KivWrongUsage("KivMap wrong index type.");
  KivAnyExprI* expression = key.getAnyExpr();
  if (expression == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivExtractable through 0 handle");
  return new (this) KivMapAnyExprIndexI(this, expression);
}

namespace {

// The index is created in the environment of the expression itself, so the two belong together
// without the caller naming one.
template <class Index, class Expression>
KivMapExtractableIndexI* mapIndexOf(const KivExtractable& handle) {
  auto* expression = static_cast<Expression*>(KivCheckedOperand(handle));
  return new (expression->getEnv()) Index(expression->getEnv(), expression);
}

}  // namespace

KivMapExtractableIndexI* KivMakeMapIndex(const KivIntExprArg& index) {
  return mapIndexOf<KivMapIntExprIndexI, KivIntExprI>(index);
}
KivMapExtractableIndexI* KivMakeMapIndex(const KivNumExprArg& index) {
  return mapIndexOf<KivMapNumExprIndexI, KivNumExprI>(index);
}
// Symbol and tuple handles share one index class, because evalKey tells the two apart from the
// node's value kind.
KivMapExtractableIndexI* KivMakeMapIndex(const KivSymbolExprArg& index) {
  return mapIndexOf<KivMapAnyExprIndexI, KivAnyExprI>(index);
}
KivMapExtractableIndexI* KivMakeMapIndex(const KivTupleExprArg& index) {
  return mapIndexOf<KivMapAnyExprIndexI, KivAnyExprI>(index);
}
