// The model factory's builders of piecewise-linear expressions, of piecewise-linear and step
// functions, of the collected maps of "all", of the light maps of indexed decision expressions and
// of the text functions.
#include "kiv/aggregate_pwl.h"
#include "kiv/array_functions.h"
#include "kiv/collected_map.h"
#include "kiv/collection_expr.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/light_expr_map.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/qel_object.h"
#include "kiv/ranges.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/symbol_functions.h"
#include "kivqel/private/madrigo_factory.h"

namespace {

// A missing anchor coordinate is 0.
KivNumExprArg anchorOr0(KivEnvI* env, const KivNumExprArg& anchor) {
  // The test is on the handle, not on the value: an anchor given as an expression passes through
  // unchanged, whatever it evaluates to.
  return anchor.getImpl() != nullptr ? anchor : KivNumExprArg(KivEnv(env), 0.0);
}

// Wraps an object as a value for makeComprehension, which takes its generators in that form. No
// type is set.
KivQelValue objectValue(KivRtti* object) {
  KivQelValue value;
  value.setObject(object);
  return value;
}

}  // namespace

// Turns the two arrays into the aggregate form, where breakpoint and slope are read through an
// index. Breakpoints 10, 20 with slopes 1, 2, 3 give n = 2: the index runs over 0..1 and reads
// (10,1) and (20,2), and slopes[2] = 3 is passed separately as the slope after the last
// breakpoint.
KivNumExprArg KivQelMadrigoFactory::makePiecewiseLinear(const KivNumExprArg& e, const KivNumExprArray& breakpoints,
                                                        const KivNumExprArray& slopes, const KivNumExprArg& x,
                                                        const KivNumExprArg& y) {
  // The arguments are checked before anything is allocated, so a refused call leaves no index or
  // generator behind.
  if (e.getImpl() == nullptr) throw KivWrongUsage("KivPiecewiseLinear using an empty expression handle.");
  const KivInt n = breakpoints.getSize();
  // n breakpoints cut the line into n + 1 segments, each with its slope. Without breakpoints
  // exactly one slope is expected.
  if (slopes.getSize() != n + 1) throw KivWrongUsage("KivPiecewiseLinear incompatible point and slope arrays");
  // One piece per breakpoint: an index over 0..n-1 reads the breakpoint and the slope before it.
  // The index ends with the expression; the generator is the factory's.
  auto* index = new (env_) KivIntIndexI(env_);
  trackTemporary(index);
  auto* positions = new (env_) KivIntCollectionConstI(env_, new (env_) KivIntRangeI(env_, 0, n - 1), 1);
  // The generator binds the index, so both element expressions below must use this same index to
  // move together through the arrays.
  KivGeneratorI* generator = addGenerator(index->makeGenerator(positions));
  const KivIntExprArg i(index);
  return KivPiecewiseLinear(e, makeComprehension(objectValue(generator)), KivElement(breakpoints, i),
                            KivElement(slopes, i), slopes[n], anchorOr0(env_, x), anchorOr0(env_, y));
}

// The general form: breakpoint and slope are expressions over the indexes of the generators, so
// one pair arises per generated item. The last slope is a separate argument because no breakpoint
// follows it.
KivNumExprArg KivQelMadrigoFactory::makeAggregatePiecewiseLinear(const KivQelValue& generators, const KivNumExprArg& e,
                                                                 const KivNumExprArg& breakpoint,
                                                                 const KivNumExprArg& slope,
                                                                 const KivNumExprArg& lastSlope, const KivNumExprArg& x,
                                                                 const KivNumExprArg& y) {
  if (e.getImpl() == nullptr) throw KivWrongUsage("KivPiecewiseLinear using an empty expression handle.");
  return KivPiecewiseLinear(e, makeComprehension(generators), breakpoint, slope, lastSlope, anchorOr0(env_, x),
                            anchorOr0(env_, y));
}

// Makes the function alone, without an argument expression, so that it can be applied later. A
// missing anchor coordinate counts as 0: with x given as 5 and no y, the function passes through
// (5, 0).
KivAdvPiecewiseFunctionExprI* KivQelMadrigoFactory::makePiecewiseFunction(const KivNumExprArray& breakpoints,
                                                                          const KivNumExprArray& slopes,
                                                                          const KivNumExprArg& x,
                                                                          const KivNumExprArg& y) {
  auto* function = new (env_) KivAdvPiecewiseExprFunctionI(env_, breakpoints, slopes, anchorOr0(env_, x).getImpl(),
                                                           anchorOr0(env_, y).getImpl());
  track(function);
  return function;
}

// Counterpart of makePiecewiseFunction for pieces that come from generators instead of arrays; the
// anchor is completed in the same way.
KivAdvPiecewiseFunctionExprI* KivQelMadrigoFactory::makeAggregatePiecewiseFunction(
    const KivQelValue& generators, const KivNumExprArg& breakpoint, const KivNumExprArg& slope,
    const KivNumExprArg& lastSlope, const KivNumExprArg& x, const KivNumExprArg& y) {
  return new (env_)
      KivAggregatePiecewiseFunctionI(env_, makeComprehension(generators), breakpoint.getImpl(), slope.getImpl(),
                                     lastSlope.getImpl(), anchorOr0(env_, x).getImpl(), anchorOr0(env_, y).getImpl());
}

// Uses the constructor without an anchor: the values of a step function are given outright, while
// a function given by slopes needs a point to fix its height.
KivAdvPiecewiseFunctionExprI* KivQelMadrigoFactory::makeStepFunction(const KivNumExprArray& points,
                                                                     const KivNumExprArray& values) {
  auto* function = new (env_) KivAdvPiecewiseExprFunctionI(env_, points, values);
  // Recorded before it is returned, so callers such as makeStepwiseLinear need not track it again.
  track(function);
  return function;
}

// Applies a step function to e. The function comes from makeStepFunction and is therefore already
// recorded with the factory when the expression is built on it.
KivNumExprArg KivQelMadrigoFactory::makeStepwiseLinear(const KivNumExprArg& e, const KivNumExprArray& points,
                                                       const KivNumExprArray& values) {
  return KivStepwiseLinear(e, makeStepFunction(points, values));
}

// One step arises per generated item, from point and value evaluated for that item. lastValue
// stands outside the generators, as it belongs to no generated point.
KivAdvPiecewiseFunctionExprI* KivQelMadrigoFactory::makeAggregateStepFunction(const KivQelValue& generators,
                                                                              const KivNumExprArg& point,
                                                                              const KivNumExprArg& value,
                                                                              const KivNumExprArg& lastValue) {
  auto* function = new (env_) KivAggregateStepFunctionI(env_, makeComprehension(generators), point.getImpl(),
                                                        value.getImpl(), lastValue.getImpl());
  track(function);
  return function;
}

KivNumExprArg KivQelMadrigoFactory::makeAggregateStepwiseLinear(const KivQelValue& generators, const KivNumExprArg& e,
                                                                const KivNumExprArg& point, const KivNumExprArg& value,
                                                                const KivNumExprArg& lastValue) {
  // Tracking happens inside makeAggregateStepFunction; only the expression is new here.
  return KivStepwiseLinear(e, makeAggregateStepFunction(generators, point, value, lastValue));
}

// Integer and float bodies share one map class, so the kind passed along is what tells them apart.
// Passing the wrong kind would still compile.
KivNumCollectedMapI* KivQelMadrigoFactory::makeIntCollectedMap(const KivQelValue& generators,
                                                               const KivQelValue& indexRange,
                                                               const KivIntExprArg& body) {
  return makeArrayComprehension(generators, indexRange, body, KivNumCollectedMap::IntVars);
}

KivNumCollectedMapI* KivQelMadrigoFactory::makeNumCollectedMap(const KivQelValue& generators,
                                                               const KivQelValue& indexRange,
                                                               const KivNumExprArg& body) {
  return makeArrayComprehension(generators, indexRange, body, KivNumCollectedMap::NumVars);
}

KivExtractableCollectedMapI* KivQelMadrigoFactory::makeExtractableCollectedMap(const KivQelValue& generators,
                                                                               const KivQelValue& indexRange,
                                                                               KivExtractableI* body) {
  // Checked first, because the map below is built directly on the body pointer.
  if (body == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivExtractable through 0 handle");
  // The range is converted before the map is allocated, so a raise during the conversion leaves no
  // untracked map.
  KivIntRangeExprI* range = toCollectedMapRange(indexRange);
  auto* collected = new (env_) KivRealExtractableCollectedMapI(env_, makeComprehension(generators), range, body, 0);
  track(collected);
  return collected;
}

namespace {

// Common part of the two light map builders: Map is the class to make and Body the matching
// expression class. The indexers are the sets or ranges of the dimensions, the indexes the
// variables that the body is written in.
template <class Map, class Body>
KivAbstractMapI* makeExprMap(KivEnvI* env, const char* name, const KivArray& indexers, const KivQelObjectArray& indexes,
                             Body* body) {
  auto* map = new (env) Map(env, body, indexers, indexes);
  // Without a name the map keeps what its constructor gave it; setName is not called with null.
  if (name != nullptr) map->setName(name);
  return map;
}

}  // namespace

// The body is stored once as an expression over the indexes, instead of one expression per cell.
KivAbstractMapI* KivQelMadrigoFactory::makeIntExprMap(const char* name, const KivArray& indexers,
                                                      const KivQelObjectArray& indexes, KivIntExprI* body) {
  // The loader installs an adopter that makes it the owner, so the caller must not delete the map.
  // The cast back relies on adopt returning the object it was given.
  return static_cast<KivAbstractMapI*>(adopt(makeExprMap<KivIntExprMapLightI>(env_, name, indexers, indexes, body)));
}

KivAbstractMapI* KivQelMadrigoFactory::makeNumExprMap(const char* name, const KivArray& indexers,
                                                      const KivQelObjectArray& indexes, KivNumExprI* body) {
  // Ownership is the same as for the integer map; only the map class differs.
  return static_cast<KivAbstractMapI*>(adopt(makeExprMap<KivNumExprMapLightI>(env_, name, indexers, indexes, body)));
}

// Builds an expression over the text and converts nothing itself, so text that is no number goes
// unnoticed at this point.
KivNumExprI* KivQelMadrigoFactory::makeSymbolToFloat(KivSymbolExprI* text) const {
  return new (env_) KivSymbolExprToFloatValueI(env_, text);
}

KivIntExprI* KivQelMadrigoFactory::makeSymbolToInt(KivSymbolExprI* text) const {
  return new (env_) KivSymbolExprToIntValueI(env_, text);
}

// An expression as well, so it can be used where the text depends on an index.
KivIntExprI* KivQelMadrigoFactory::makeSymbolLength(KivSymbolExprI* text) const {
  return new (env_) KivSymbolExprLengthI(env_, text);
}

// The searched text comes first and the pattern second; both are symbol expressions, so the
// compiler does not catch a swap.
KivIntExprI* KivQelMadrigoFactory::makeSymbolMatchAt(KivSymbolExprI* text, KivSymbolExprI* pattern) const {
  return new (env_) KivSymbolExprMatchAtI(env_, text, pattern);
}
