/*
 * Builds expressions that stand for one column of a tuple expression, in number, symbol, sub-tuple
 * and collection kinds. A shared template base holds the tuple expression and the column symbol,
 * counts the reference to the tuple, and supplies display, visiting and the copies that cloning
 * needs. The accessors at the end go through one factory, makeCell, which rejects null input
 * before it allocates a cell. The two single-number cells read their value from the environment's
 * default evaluator, while the two number collection cells refuse evaluation.
 */
#include "kiv/tuple_cell_expr.h"

#include <ostream>

#include "kiv/adv_model_evaluator.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_schema.h"

// ---- shared part --------------------------------------------------------------------------------

template <class Base>
KivTupleCellExprBase<Base>::KivTupleCellExprBase(KivEnvI* env, KivTupleExprI* tupleExpr, KivSymbolI* column,
                                                 const char* constructorName)
    : Base(env), tupleExpr_(tupleExpr), column_(column) {
  // Both parts are required. The throw comes before the reference is counted, and as the
  // constructor has not finished, this class's destructor does not run, so nothing is released
  // that was never counted.
  if (tupleExpr_ == nullptr || column_ == nullptr) {
    tupleExpr_ = nullptr;
    throw KivWrongUsage(constructorName);
  }
  // Keeps the tuple expression alive for as long as the cell exists; the destructor gives back
  // this one reference.
  tupleExpr_->incrementReferenceCount();
}

template <class Base>
KivTupleCellExprBase<Base>::~KivTupleCellExprBase() {
  // env_ needs this-> because it is a member of a dependent base, which a plain name would not
  // find.
  if (tupleExpr_ != nullptr) this->env_->releaseObject(tupleExpr_);
}

// Prints the tuple expression, a dot and the column text: a tuple shown as t with column weight
// gives t.weight. A column symbol without text leaves nothing after the dot.
template <class Base>
void KivTupleCellExprBase<Base>::display(std::ostream& os) const {
  if (tupleExpr_ != nullptr) tupleExpr_->display(os);
  os << ".";
  if (column_ != nullptr && column_->getText() != nullptr) os << column_->getText();
}

template <class Base>
void KivTupleCellExprBase<Base>::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  // Only the tuple expression is handed on as a child. The column is a symbol and is not visited.
  visitor->visitChild(this, tupleExpr_);
  visitor->endVisit(this);
}

template <class Base>
KivTupleExprI* KivTupleCellExprBase<Base>::copiedTupleExpr(KivEnvI* env) const {
  // The target environment supplies the copy, and the constructor of the cloned cell then counts
  // its own reference on it.
  return static_cast<KivTupleExprI*>(env->getCopy(tupleExpr_));
}

// Makes the symbol anew from its text, so that the clone uses a symbol of the target environment
// and not the one held by the source cell.
template <class Base>
KivSymbolI* KivTupleCellExprBase<Base>::copiedColumn(KivEnvI* env) const {
  return env->makeSymbol(column_->getText());
}

// The member bodies are defined above, so they are emitted here for each base in use. Five lines
// serve seven cell classes, because the integer and number collection cells share KivIntExprI and
// KivNumExprI with the scalar cells.
template class KivTupleCellExprBase<KivIntExprI>;
template class KivTupleCellExprBase<KivNumExprI>;
template class KivTupleCellExprBase<KivSymbolExprI>;
template class KivTupleCellExprBase<KivTupleExprI>;
template class KivTupleCellExprBase<KivSymbolCollectionExprI>;

namespace {

// Looks up the evaluation node of a cell through the default evaluator of the cell's own
// environment. Without such an evaluator the result is null.
KivEvalExprI* nodeOf(KivExtractableI* cell) {
  KivAdvModelEvaluatorI* evaluator = KivAdvModelEvaluatorI::DefaultOf(cell->getEnv());
  return evaluator != nullptr ? evaluator->getEvalExpr(cell) : nullptr;
}

}  // namespace

// ---- scalar cells -------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntTupleCellExprI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntTupleCellExprI)

KivIntTupleCellExprI::KivIntTupleCellExprI(KivEnvI* env, KivTupleExprI* tupleExpr, KivSymbolI* column)
    : KivTupleCellExprBase<KivIntExprI>(env, tupleExpr, column, "KivIntTupleCellExprI::KivIntTupleCellExprI") {}
KivIntTupleCellExprI::~KivIntTupleCellExprI() = default;
KivExtractableI* KivIntTupleCellExprI::makeClone(KivEnvI* env) const {
  // The new cell runs the same null checks as any other. The other cell classes clone in the same
  // way, except that KivTupleTupleCellExprI also carries its key flag over.
  return new (env) KivIntTupleCellExprI(env, copiedTupleExpr(env), copiedColumn(env));
}
KivNum KivIntTupleCellExprI::eval(KivAlgorithmI*) {
  KivEvalNumExprI* node = KivEvalAsNum(nodeOf(this));
  // A value exists only once the node is bound. An unbound node can still take several values, and
  // its minimum would be just one of them; a node bound to 7 gives 7.
  if (node == nullptr || !node->isBound()) throw KivWrongUsage("KivIntTupleCellExprI::eval index not bound");
  return node->getMin();
}

KIV_RTTI_DEFINE(KivNumTupleCellExprI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumTupleCellExprI)

KivNumTupleCellExprI::KivNumTupleCellExprI(KivEnvI* env, KivTupleExprI* tupleExpr, KivSymbolI* column)
    : KivTupleCellExprBase<KivNumExprI>(env, tupleExpr, column, "KivNumTupleCellExprI::KivNumTupleCellExprI") {}
KivNumTupleCellExprI::~KivNumTupleCellExprI() = default;
KivExtractableI* KivNumTupleCellExprI::makeClone(KivEnvI* env) const {
  return new (env) KivNumTupleCellExprI(env, copiedTupleExpr(env), copiedColumn(env));
}
KivNum KivNumTupleCellExprI::eval(KivAlgorithmI*) {
  KivEvalNumExprI* node = KivEvalAsNum(nodeOf(this));
  // A missing node is an error, not a value of zero, so the default evaluator has to know this
  // cell before eval is called.
  if (node == nullptr) throw KivWrongUsage("KivNumTupleCellExprI::eval no evaluation node");
  return node->getMin();
}

KIV_RTTI_DEFINE(KivSymbolTupleCellExprI, KivSymbolExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSymbolTupleCellExprI)

KivSymbolTupleCellExprI::KivSymbolTupleCellExprI(KivEnvI* env, KivTupleExprI* tupleExpr, KivSymbolI* column)
    : KivTupleCellExprBase<KivSymbolExprI>(env, tupleExpr, column, "KivSymbolTupleCellExprI::KivSymbolTupleCellExprI") {
}
KivSymbolTupleCellExprI::~KivSymbolTupleCellExprI() = default;
KivExtractableI* KivSymbolTupleCellExprI::makeClone(KivEnvI* env) const {
  return new (env) KivSymbolTupleCellExprI(env, copiedTupleExpr(env), copiedColumn(env));
}

KIV_RTTI_DEFINE(KivTupleTupleCellExprI, KivTupleExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivTupleTupleCellExprI)

KivTupleTupleCellExprI::KivTupleTupleCellExprI(KivEnvI* env, KivTupleExprI* tupleExpr, KivSymbolI* column)
    : KivTupleCellExprBase<KivTupleExprI>(env, tupleExpr, column, "KivTupleTupleCellExprI::KivTupleTupleCellExprI") {
  // The base constructor has already rejected a null tuple expression, so the pointer can be
  // followed here. The cell's schema is the sub-schema of the named column: if that name is found
  // at position 2 and column 2 holds a sub-tuple, the cell takes getSubSchema(2). A tuple without
  // a schema gives a cell without one.
  KivTupleSchemaI* schema = tupleExpr_->getSchema();
  if (schema == nullptr) return;
  KivInt position = schema->getColumnIndex(column_);
  // A column that is missing or not a sub-tuple column leaves the cell without a schema.
  if (position >= 0 && schema->isTupleColumn(position)) setSchema(schema->getSubSchema(position));
}
KivTupleTupleCellExprI::~KivTupleTupleCellExprI() = default;
KivExtractableI* KivTupleTupleCellExprI::makeClone(KivEnvI* env) const {
  auto* copy = new (env) KivTupleTupleCellExprI(env, copiedTupleExpr(env), copiedColumn(env));
  // The constructor works out the schema again from the copied tuple but knows nothing of the key
  // flag. Without this line a cell marked as key would lose the mark in its clone.
  copy->setKey(key_);
  return copy;
}

// ---- collection cells ---------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntCollectionTupleCellExprI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntCollectionTupleCellExprI)

KivIntCollectionTupleCellExprI::KivIntCollectionTupleCellExprI(KivEnvI* env, KivTupleExprI* tupleExpr,
                                                               KivSymbolI* column)
    : KivTupleCellExprBase<KivIntExprI>(env, tupleExpr, column,
                                        "KivIntCollectionTupleCellExprI::KivIntCollectionTupleCellExprI") {}
KivIntCollectionTupleCellExprI::~KivIntCollectionTupleCellExprI() = default;
KivExtractableI* KivIntCollectionTupleCellExprI::makeClone(KivEnvI* env) const {
  return new (env) KivIntCollectionTupleCellExprI(env, copiedTupleExpr(env), copiedColumn(env));
}
// The class derives from KivIntExprI and so has an eval, but a collection has no single number to
// return. The call throws whatever the state of the evaluator.
KivNum KivIntCollectionTupleCellExprI::eval(KivAlgorithmI*) {
  throw KivWrongUsage(
      "KivIntCollectionTupleCellExprI::eval : a collection expression cannot be evaluated to a number.");
}

KIV_RTTI_DEFINE(KivNumCollectionTupleCellExprI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumCollectionTupleCellExprI)

KivNumCollectionTupleCellExprI::KivNumCollectionTupleCellExprI(KivEnvI* env, KivTupleExprI* tupleExpr,
                                                               KivSymbolI* column)
    : KivTupleCellExprBase<KivNumExprI>(env, tupleExpr, column,
                                        "KivNumCollectionTupleCellExprI::KivNumCollectionTupleCellExprI") {}
KivNumCollectionTupleCellExprI::~KivNumCollectionTupleCellExprI() = default;
KivExtractableI* KivNumCollectionTupleCellExprI::makeClone(KivEnvI* env) const {
  return new (env) KivNumCollectionTupleCellExprI(env, copiedTupleExpr(env), copiedColumn(env));
}
KivNum KivNumCollectionTupleCellExprI::eval(KivAlgorithmI*) {
  throw KivWrongUsage(
      "KivNumCollectionTupleCellExprI::eval : a collection map element cannot be evaluated to a number");
}

KIV_RTTI_DEFINE(KivSymbolCollectionTupleCellExprI, KivSymbolCollectionExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSymbolCollectionTupleCellExprI)

KivSymbolCollectionTupleCellExprI::KivSymbolCollectionTupleCellExprI(KivEnvI* env, KivTupleExprI* tupleExpr,
                                                                     KivSymbolI* column)
    : KivTupleCellExprBase<KivSymbolCollectionExprI>(
          env, tupleExpr, column, "KivSymbolCollectionTupleCellExprI::KivSymbolCollectionTupleCellExprI") {}
KivSymbolCollectionTupleCellExprI::~KivSymbolCollectionTupleCellExprI() = default;
KivExtractableI* KivSymbolCollectionTupleCellExprI::makeClone(KivEnvI* env) const {
  return new (env) KivSymbolCollectionTupleCellExprI(env, copiedTupleExpr(env), copiedColumn(env));
}

// ---- accessors of the tuple-expression handles ------------------------------------------------

namespace {

const char* const NullColumn = "Access tuple cell with NULL column name.";

// Common factory of the accessors below. The caller picks the cell class and the text reported for
// an empty handle, and the cell is allocated in the environment of the tuple expression. Whether
// the tuple has a column of that name is not checked here.
template <class Cell>
Cell* makeCell(KivTupleExprI* tupleExpr, const char* column, const char* emptyText) {
  // Has to come before getEnv, which is called on this pointer.
  if (tupleExpr == nullptr) throw KivEmptyHandleException(emptyText);
  if (column == nullptr) throw KivWrongUsage(NullColumn);
  KivEnvI* env = tupleExpr->getEnv();
  return new (env) Cell(env, tupleExpr, env->makeSymbol(column));
}

const char* const EmptyArg = "Use empty KivTupleExprArg handle.";
const char* const EmptyIndex = "Use empty KivTupleIndex handle.";

}  // namespace

// The scalar integer and number accessors wrap the new cell in a handle; the remaining accessors
// return the bare pointer.
KivIntExprArg KivTupleExprArg::getIntTupleCell(const char* column) const {
  return KivIntExprArg(makeCell<KivIntTupleCellExprI>(getImpl(), column, EmptyArg));
}

KivNumExprArg KivTupleExprArg::getNumTupleCell(const char* column) const {
  return KivNumExprArg(makeCell<KivNumTupleCellExprI>(getImpl(), column, EmptyArg));
}

KivSymbolExprI* KivTupleExprArg::getSymbolTupleCell(const char* column) const {
  return makeCell<KivSymbolTupleCellExprI>(getImpl(), column, EmptyArg);
}

KivTupleExprI* KivTupleIndex::getTupleTupleCell(const char* column) const {
  return makeCell<KivTupleTupleCellExprI>(getImpl(), column, EmptyIndex);
}

KivIntExprI* KivTupleIndex::getIntCollectionTupleCell(const char* column) const {
  return makeCell<KivIntCollectionTupleCellExprI>(getImpl(), column, EmptyIndex);
}

KivNumExprI* KivTupleIndex::getNumCollectionTupleCell(const char* column) const {
  return makeCell<KivNumCollectionTupleCellExprI>(getImpl(), column, EmptyIndex);
}

KivSymbolCollectionExprI* KivTupleIndex::getSymbolCollectionTupleCell(const char* column) const {
  return makeCell<KivSymbolCollectionTupleCellExprI>(getImpl(), column, EmptyIndex);
}
