// The loader's visits that hand their pieces to the factory's builders: the order of several
// indexes over one collection ("ordered i, j in S"), the piecewise-linear and step functions and
// expressions ("piecewise", "stepwise") and the light expression maps of indexed decision
// expressions.
#include <functional>

#include "kiv/any_expr.h"
#include "kiv/array_handles.h"
#include "kiv/collection_expr.h"
#include "kiv/env.h"
#include "kiv/expr.h"
#include "kiv/index_expr.h"
#include "kiv/light_expr_map.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/scope_guard.h"
#include "kiv/tuple_collection.h"
#include "kivqel/exception.h"
#include "kivqel/private/analysis_visitors.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/loader.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"

namespace {

// Evaluates the operands of ordering, piecewise, stepwise and array expressions, gives them to the
// factory or a map helper, and mostly leaves the outcome in result_ for the visitor's caller.
// Names bound by generators or dimensions live in a LocalsScope, so what is evaluated after the
// scope closes cannot see them. Temporary arrays are ended by guards unless a built function has
// taken them over. Indexed decision expressions become light maps with one body over index
// objects, and reads of them go through readLightMapSlot. Array comprehensions depend on
// fillTarget_ being set beforehand.
constexpr const char* loaderBuildersLoaderUnit = "src/loader";

template <class T>
T* as(KivExtractableI* object) {
  // A null object also gives null here and so fails the assertion, just as an object of another
  // type does.
  auto* cast = dynamic_cast<T*>(object);
  KIV_QEL_ASSERT(cast != nullptr, loaderBuildersLoaderUnit, __LINE__);
  return cast;
}

// The numeric expressions an array of them holds, ended when it goes.
class ExpressionArray {
public:
  explicit ExpressionArray(KivEnvI* env) : array_(KivEnv(env), 0) {}
  ~ExpressionArray() {
    // Skipped once release has been called, because the object built over the array still uses it.
    if (owned_) array_.end();
  }
  // Copying is ruled out because two guards over one array would both end it.
  ExpressionArray(const ExpressionArray&) = delete;
  ExpressionArray& operator=(const ExpressionArray&) = delete;
  KivNumExprArray& get() { return array_; }
  // The array now belongs to the object built over it.
  void release() { owned_ = false; }

private:
  KivNumExprArray array_;
  // Starts true, so an exception before the hand-over still ends the array.
  bool owned_ = true;
};

}  // namespace

namespace {

// The ordered filter of one item kind: on the collection itself when it is data, else on the
// collection expression (converted only then).
template <class Index, class Collection, class Convert>
KivGeneratorI* orderedFilter(KivQelMadrigoFactory& factory, KivRtti* object, Convert&& convert,
                             KivGeneratorI* (KivQelMadrigoFactory::*onData)(KivRtti*, KivGeneratorI*, Index*, Index*),
                             KivGeneratorI* (KivQelMadrigoFactory::*onExpression)(Collection*, KivGeneratorI*, Index*,
                                                                                  Index*),
                             KivGeneratorI* generator, KivExtractableI* first, KivExtractableI* second) {
  // Both indexes must be of the kind the collection's items call for; a mismatch stops here,
  // before any filter is made.
  auto* i = as<Index>(first);
  auto* j = as<Index>(second);
  // A collection of data has a fixed order; an expression's order is that of its value.
  if (dynamic_cast<KivExtractableI*>(object) == nullptr) return (factory.*onData)(object, generator, i, j);
  return (factory.*onExpression)(convert(), generator, i, j);
}

}  // namespace

// Dispatches on the item type of the collection, as each item kind has its own pair of factory
// methods. The generator is passed along so that the filter applies to it.
void KivQelLoader::orderAfter(const KivQelValue& collection, KivGeneratorI* generator, KivExtractableI* first,
                              KivExtractableI* second) {
  const KivQelType* setType = collection.getType();
  // A range has no item type to ask for and always holds integers, so it is handled before the set
  // cast.
  const KivQelType* item = setType->isRange() ? &KivQelTypeInt : setType->asSet()->getItemType();
  KivRtti* object = KivQelMadrigoFactory::objectOf(collection);
  using F = KivQelMadrigoFactory;
  F& f = factory_;
  // Stays null when the item type is none of the four below, which the assertion at the end
  // catches.
  KivGeneratorI* made = nullptr;
  if (item->isInt()) {
    // The conversion is passed as a lambda so that a collection of data, which needs none, is
    // never turned into an expression.
    made = orderedFilter<KivIntExprI, KivIntExprI>(
        f, object, [&] { return f.toIntCollectionExpr(collection).getImpl(); }, &F::makeOrderedIntFilter,
        &F::makeOrderedIntExprFilter, generator, first, second);
  } else if (item->isFloat()) {
    made = orderedFilter<KivNumExprI, KivNumExprI>(
        f, object, [&] { return f.toNumCollectionExpr(collection).getImpl(); }, &F::makeOrderedNumFilter,
        &F::makeOrderedNumExprFilter, generator, first, second);
  } else if (item->isString()) {
    made = orderedFilter<KivSymbolExprI, KivSymbolCollectionExprI>(
        f, object, [&] { return f.toSymbolCollectionExpr(collection); }, &F::makeOrderedSymbolFilter,
        &F::makeOrderedSymbolExprFilter, generator, first, second);
  } else if (item->isTuple()) {
    made = orderedFilter<KivTupleExprI, KivTupleSetExprI>(
        f, object, [&] { return f.toTupleSetExpr(collection); }, &F::makeOrderedTupleFilter,
        &F::makeOrderedTupleExprFilter, generator, first, second);
  }
  KIV_QEL_ASSERT(made != nullptr, loaderBuildersLoaderUnit, __LINE__);
}

namespace {

// The anchor (x, y) of an offset node; empty handles without one.
void anchorOf(KivQelNode* offset, const std::function<KivNumExprArg(KivQelNode*)>& value, KivNumExprArg& x,
              KivNumExprArg& y) {
  auto* node = dynamic_cast<KivQelOffsetNode*>(offset);
  // Leaves x and y as the caller passed them. Callers pass fresh handles, so a missing offset
  // reaches the factory as two empty ones.
  if (node == nullptr) return;
  x = value(node->getChild(0));
  y = value(node->getChild(1));
}

// The two expressions of a piece (slope -> breakpoint) or of a step (its point, then its value).
void pairOf(KivQelNode* node, const std::function<KivNumExprArg(KivQelNode*)>& value, KivNumExprArg& first,
            KivNumExprArg& second) {
  auto* pair = dynamic_cast<KivQelPieceNode*>(node);
  // Stops on a node of another kind or on a pair without its first expression, before either part
  // is evaluated.
  KIV_QEL_ASSERT(pair != nullptr && pair->getChild(0) != nullptr, loaderBuildersLoaderUnit, __LINE__);
  first = value(pair->getChild(0));
  second = value(pair->getChild(1));
}

// The pairs of a list of pieces or steps, the first expressions and the second ones in order.
void pairsOf(KivQelNode* list, const std::function<KivNumExprArg(KivQelNode*)>& value, KivNumExprArray& first,
             KivNumExprArray& second) {
  auto* pairs = dynamic_cast<KivQelCompositeNode*>(list);
  // A list that is missing or of another kind adds no pairs, leaving only the last slope or value
  // that the caller appends.
  for (KivInt k = 0; pairs != nullptr && k < pairs->getChildCount(); ++k) {
    KivNumExprArg a;
    KivNumExprArg b;
    pairOf(pairs->child(k), value, a, b);
    // Both arrays grow together, so entry k of one belongs to entry k of the other.
    first.add(a);
    second.add(b);
  }
}

}  // namespace

void KivQelLoader::setFunctionResult(KivExtractableI* made, const KivQelType* type) {
  // Starts from a fresh value so that nothing of an earlier result shows through.
  result_ = KivQelValue();
  result_.setObject(made);
  result_.setType(type);
}

// Builds a function when no argument is given and a numeric expression when one is. The two cases
// differ in who ends the arrays: the function keeps them, the expression does not.
void KivQelLoader::visitPiecewise(KivQelExpression& e) {
  labelPending_ = false;
  const auto value = [this](KivQelNode* node) { return factory_.toNumExpr(evaluateNode(node)); };
  ExpressionArray breakpoints(env_);
  ExpressionArray slopes(env_);
  // Slopes are passed first because a piece is written slope before breakpoint, while the factory
  // takes breakpoints first.
  pairsOf(e.getChild(0), value, slopes.get(), breakpoints.get());
  // The slope after the last breakpoint makes the slopes one longer than the breakpoints. Pieces
  // 10->5 and 20->8 followed by 30 give breakpoints {5, 8} and slopes {10, 20, 30}.
  slopes.get().add(factory_.toNumExpr(evaluate(*e.getThirdOperand(), visibleCount_)));
  KivNumExprArg x;
  KivNumExprArg y;
  anchorOf(KivQelChildOrNull(e, 1), value, x, y);
  if (!e.hasFourthOperand()) {
    // A function on its own, which takes the arrays over.
    KivAdvPiecewiseFunctionExprI* made = factory_.makePiecewiseFunction(breakpoints.get(), slopes.get(), x, y);
    // Released only after the factory has returned; if it throws, the guards still end both
    // arrays.
    breakpoints.release();
    slopes.release();
    return setFunctionResult(made, &KivQelTypePwlFunction);
  }
  const KivNumExprArg argument = factory_.toNumExpr(evaluate(*e.getFourthOperand(), visibleCount_));
  // The arrays are not released here, so the guards end them when the visit returns.
  KivNumExprArg made = factory_.makePiecewiseLinear(argument, breakpoints.get(), slopes.get(), x, y);
  setFunctionResult(made.getImpl(), &KivQelTypeFloat);
}

void KivQelLoader::visitPiecewiseAggregate(KivQelExpression& e) {
  labelPending_ = false;
  const auto value = [this](KivQelNode* node) { return factory_.toNumExpr(evaluateNode(node)); };
  KivQelValue generators;
  KivNumExprArg slope;
  KivNumExprArg breakpoint;
  {
    // The piece is written over the generators' names; the rest is not.
    LocalsScope scope(*this);
    // The generators must come first: they bind the names that the slope and the breakpoint are
    // written with.
    generators = makeGenerators(e.getFirstChild());
    pairOf(e.getChild(1), value, slope, breakpoint);
  }
  // Evaluated after the scope has closed, so the last slope, the anchor and the argument are
  // single expressions that do not vary with the generators.
  const KivNumExprArg lastSlope = factory_.toNumExpr(evaluate(*e.getFourthOperand(), visibleCount_));
  KivNumExprArg x;
  KivNumExprArg y;
  anchorOf(KivQelChildOrNull(e, 2), value, x, y);
  if (!e.hasFifthOperand())
    return setFunctionResult(factory_.makeAggregatePiecewiseFunction(generators, breakpoint, slope, lastSlope, x, y),
                             &KivQelTypePwlFunction);
  const KivNumExprArg argument = factory_.toNumExpr(evaluate(*e.getFifthOperand(), visibleCount_));
  KivNumExprArg made = factory_.makeAggregatePiecewiseLinear(generators, argument, breakpoint, slope, lastSlope, x, y);
  setFunctionResult(made.getImpl(), &KivQelTypeFloat);
}

void KivQelLoader::visitStepwise(KivQelExpression& e) {
  labelPending_ = false;
  const auto value = [this](KivQelNode* node) { return factory_.toNumExpr(evaluateNode(node)); };
  ExpressionArray points(env_);
  ExpressionArray values(env_);
  // The point comes first in a step, so the arrays are passed in the order points, values, the
  // reverse of the piecewise case.
  pairsOf(e.getChild(0), value, points.get(), values.get());
  // The value after the last point. Steps (3, 1) and (7, 2) followed by 0 give points {3, 7} and
  // values {1, 2, 0}.
  values.get().add(factory_.toNumExpr(evaluate(*e.getSecondOperand(), visibleCount_)));
  KivNumExprArg argument;
  // Evaluated before the function is built, while the guards still own the arrays, so a failing
  // argument leaves nothing half made.
  if (e.hasThirdOperand()) argument = factory_.toNumExpr(evaluate(*e.getThirdOperand(), visibleCount_));
  // The function takes the arrays over.
  KivAdvPiecewiseFunctionExprI* function = factory_.makeStepFunction(points.get(), values.get());
  // Unlike the piecewise visit, this one builds the function with or without an argument, so the
  // arrays are released in both cases.
  points.release();
  values.release();
  if (!e.hasThirdOperand()) return setFunctionResult(function, &KivQelTypeStepFunction);
  setFunctionResult(KivStepwiseLinear(argument, function).getImpl(), &KivQelTypeFloat);
}

void KivQelLoader::visitStepwiseAggregate(KivQelExpression& e) {
  labelPending_ = false;
  const auto value = [this](KivQelNode* node) { return factory_.toNumExpr(evaluateNode(node)); };
  KivQelValue generators;
  KivNumExprArg point;
  KivNumExprArg stepValue;
  {
    // The step is written over the generators' names; the rest is not.
    LocalsScope scope(*this);
    // Fills the handles declared outside the scope, so the pair outlives the names it was written
    // with and can be passed to the factory below.
    generators = makeGenerators(e.getFirstChild());
    pairOf(e.getChild(1), value, point, stepValue);
  }
  const KivNumExprArg lastValue = factory_.toNumExpr(evaluate(*e.getThirdOperand(), visibleCount_));
  // The operand count decides the result: without a fourth operand the step function itself,
  // otherwise its value at that argument as a float expression.
  if (!e.hasFourthOperand())
    return setFunctionResult(factory_.makeAggregateStepFunction(generators, point, stepValue, lastValue),
                             &KivQelTypeStepFunction);
  const KivNumExprArg argument = factory_.toNumExpr(evaluate(*e.getFourthOperand(), visibleCount_));
  KivNumExprArg made = factory_.makeAggregateStepwiseLinear(generators, argument, point, stepValue, lastValue);
  setFunctionResult(made.getImpl(), &KivQelTypeFloat);
}

namespace {

// Whether the object is a light expression map (an indexed decision expression).
KivAbstractMapI* lightMapOf(KivRtti* object) {
  // A null object passes through both casts and gives null, so callers need not test it first.
  if (auto* ints = dynamic_cast<KivIntExprMapLightI*>(object)) return ints;
  if (auto* nums = dynamic_cast<KivNumExprMapLightI*>(object)) return nums;
  return nullptr;
}

}  // namespace

// Evaluates the body once, with an index object standing for the key of each dimension, instead of
// once per cell as buildArray does. The map can then produce a cell from the body and the keys.
KivAbstractMapI* KivQelLoader::buildDecisionExprArray(const char* name, const KivQelType* type, KivQelNode* dimensions,
                                                      KivQelExpression& value, std::ptrdiff_t visible) {
  const Dimensions dims = evaluateDimensions(name, dimensions, visible);
  LocalsScope scope(*this);
  KivArray indexers(KivEnv(env_), 0);
  KivQelObjectArray indexes(env_, 0);
  // Ends both arrays on every exit, including an exception from the body; the map is made before
  // that happens.
  KivAtScopeExit endArrays([&] {
    indexers.end();
    indexes.end();
  });
  for (std::size_t d = 0; d < dims.indexers.size(); ++d) {
    KivQelValue index;
    // An index is made for a dimension without a name too, since the map needs one index per
    // indexer.
    KivExtractableI* x = makeIndex(dims.names[d], dims.keyTypes[d], index);
    // A tuple index reads the columns of the tuples of its set.
    if (auto* tuples = dynamic_cast<KivTupleSetI*>(dims.indexers[d]))
      static_cast<KivTupleIndexI*>(x)->setSchema(tuples->getSchema());
    // Added before the body is evaluated, so the body finds the index under this name. The scope
    // opened above removes it again.
    if (dims.names[d] != nullptr) locals_.emplace_back(dims.names[d], index);
    indexers.add(dims.indexers[d]);
    // Kept at the same position as its indexer, because the two arrays are matched by dimension.
    indexes.add(KivQelObject(x));
  }
  const KivQelValue body = evaluate(value, visible);
  const KivQelDecisionVarType* decision = type->asArray()->getInnermostItemType()->asDecisionVariable();
  // Null when the innermost item is not a decision variable type; such an array falls through to
  // the numeric map.
  const KivQelType* base = decision != nullptr ? decision->getNormalizedBase() : nullptr;
  // Booleans share the integer map. Every other base, floats included, uses the numeric one.
  if (base != nullptr && (base->isInt() || base->isBoolean()))
    return factory_.makeIntExprMap(name, indexers, indexes, factory_.toIntExpr(body).getImpl());
  return factory_.makeNumExprMap(name, indexers, indexes, factory_.toNumExpr(body).getImpl());
}

// Only the items of the maps are released; the maps themselves stay in owned_, and objects of
// other types are passed over.
void KivQelLoader::releaseDecisionExprCells() {
  for (KivRttiEnvObjectI* object : owned_) {
    if (auto* ints = dynamic_cast<KivIntExprMapLightI*>(object)) ints->releaseItems();
    if (auto* nums = dynamic_cast<KivNumExprMapLightI*>(object)) nums->releaseItems();
  }
}

// Returns false and leaves out untouched when the array is not a light map, so the caller can try
// another way of reading it. Otherwise it takes one key per call and gives either a slice or a
// cell.
bool KivQelLoader::readLightMapSlot(KivQelExpression& e, const KivQelValue& array, const KivQelValue& key,
                                    KivQelValue& out) {
  KivRtti* object = array.getKind() == KivQelValue::Object && array.getObject() != nullptr
                        ? KivQelMadrigoFactory::objectOf(array)
                        : nullptr;
  auto* access = dynamic_cast<KivQelMapHelper::AccessI*>(object);
  // The array is either an access left by an earlier slot, which knows its map and the keys so
  // far, or the light map itself at the first slot.
  KivAbstractMapI* map = access != nullptr ? access->getMap() : lightMapOf(object);
  if (map == nullptr) return false;
  const KivQelObject index = KivQelMapHelper::makeMapIndex(key, env_);
  out = KivQelValue();
  const KivQelType* type = e.findType();
  // The type of the expression decides whether keys are still missing. Reading a[1][2] in a
  // two-dimensional array, the first call returns an access holding key 1, and the second asks
  // that access for key 2.
  if (type != nullptr && type->isArray()) {
    // A slice: the keys fixed so far, read further by the next slot.
    auto* deeper = access != nullptr ? new (env_) KivQelMapHelper::AccessI(*access, index)
                                     : new (env_) KivQelMapHelper::AccessI(KivQelMapHelper::AccessI(env_, map), index);
    // A new access is made for every slice, so the one being read is not changed and can be read
    // again with another key.
    out.setObject(own(deeper));
  } else if (access != nullptr) {
    out.setObject(access->get(index).getExtractable());
  } else {
    // With one dimension there is no earlier access, so one without keys is made just for this
    // read.
    KivQelMapHelper::AccessI whole(env_, map);
    out.setObject(whole.get(index).getExtractable());
  }
  out.setType(type);
  return true;
}

// Always throws. buildArray reads the items of an extension directly and never evaluates the
// extension as a whole, so this visit is reached only from other places.
void KivQelLoader::visitArrayExtension(KivQelExpression& e) {
  // A declared array fills itself from its extension's items; an extension met anywhere else (a
  // tuple's array component, for one) has no array to fill.
  KivQelExceptionImpl error(KivQelKeyId::LOADER_NOTYET_EXTENSION);
  error.addStringArgument("array extension");
  error.setLocation(e.hasAstNode() ? e.getAstNode()->getLocation() : nullptr);
  throw error;
}

// Calls itself through evaluate, once per dimension written as a nested comprehension. Generators
// and keys gather on the way in, and the innermost level alone does the storing.
void KivQelLoader::visitArrayComprehension(KivQelExpression& e) {
  // The target is set by buildArray around the evaluation of its value; without it there is no
  // array to store into.
  if (fillTarget_ == nullptr) {
    KivQelExceptionImpl error(KivQelKeyId::LOADER_NOTYET_EXTENSION);
    error.setLocation(e.hasAstNode() ? e.getAstNode()->getLocation() : nullptr);
    throw error;
  }
  LocalsScope scope(*this);
  // The outermost level collects the generators of every level.
  std::vector<KivGeneratorI*> generators;
  std::vector<KivGeneratorI*>* saved = comprehensionGenerators_;
  // Inner levels find the pointer set and append to the outermost level's list, so the innermost
  // one sees all generators together.
  if (saved == nullptr) comprehensionGenerators_ = &generators;
  const std::size_t depth = comprehensionKeys_.size();
  // Drops the keys this level added and puts the pointer back, which matters for the outermost
  // level because the pointer refers to a local vector.
  KivAtScopeExit restore([&] {
    comprehensionGenerators_ = saved;
    comprehensionKeys_.resize(depth);
  });
  makeGenerators(e.getChild(1), *comprehensionGenerators_);
  // Evaluated after the generators are made, since the key is usually written with the names they
  // bind.
  comprehensionKeys_.push_back(evaluate(*e.getFirstOperand(), visibleCount_));
  KivQelExpression& valueExpression = *e.getThirdOperand();
  // With two dimensions the outer level holds one key, and 1 < 2 sends it to the nested
  // comprehension; the inner one holds two and stores the cells.
  if (static_cast<KivInt>(comprehensionKeys_.size()) < fillTarget_->getNbDim()) {
    // A nested comprehension fixes the next dimension.
    evaluate(valueExpression, visibleCount_);
  } else {
    const KivQelValue value = evaluate(valueExpression, visibleCount_);
    const KivQelType* type = value.getType();
    // A cell that is a decision expression is refused in every phase but PostProcessing, before
    // any array is allocated.
    if (type != nullptr && type->isDecisionExpression() && phase_ != PostProcessing)
      throw KivQelNotYet("dexpr generic indexed array", "src/loader", __LINE__);
    KivExtractableArray all(KivEnv(env_), 0);
    KivQelObjectArray keys(env_, 0);
    KivAtScopeExit endArrays([&] {
      all.end();
      keys.end();
    });
    // Outer generators come before inner ones, the order in which they were appended, so an inner
    // generator may depend on an outer index.
    for (KivGeneratorI* generator : *comprehensionGenerators_) all.add(KivExtractable(generator));
    // One key per dimension, outermost first, matching the order of the target's dimensions.
    for (const KivQelValue& key : comprehensionKeys_) keys.add(KivQelMapHelper::makeMapIndex(key, env_));
    KivQelMapHelper::InitMapComprehension(
        *this, valueExpression.hasAstNode() ? valueExpression.getAstNode()->getLocation() : nullptr, fillTarget_, all,
        keys, KivQelMapHelper::makeMapIndex(value, env_));
  }
  result_ = KivQelValue();
  // The result is the target itself, not a copy, and every level returns the same one.
  result_.setObject(fillTarget_);
  result_.setType(e.findType());
}
