// The interval and sequence variables of declarations: a new interval variable with the
// declaration's properties applied (optional, window, size, intensity), and a
// sequence variable over the intervals of an array.
#include "interval_variables.h"

#include <string>

#include "kiv/collected_map.h"
#include "kiv/collected_map_iterators.h"
#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/ranges.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/segmented_function.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scope_guard.h"
#include "kivqel/exception.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/expression.h"
#include "kivqel/private/loader.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/private/predefined_types.h"
#include "loader_support.h"

namespace {

using KivQelLoaderSupport::numberOf;

constexpr const char* intervalVariablesUnit = "src/loader";
// The granularity of declared intensities: a step value of 100 is full intensity.
constexpr KivInt IntensityGranularity = 100;

// The property expression of the properties node at the position, or null when not given.
KivQelExpression* propertyAt(KivQelNode* props, KivInt position) {
  // A null properties node fails the cast, so a declaration without properties takes the same path
  // as one that leaves this property out.
  auto* node = dynamic_cast<KivQelFixedCompositeNode*>(props);
  // The node may be shorter than the list of properties; positions past its end count as not
  // given.
  if (node == nullptr || position >= node->getChildCount()) return nullptr;
  auto* holder = dynamic_cast<KivQelExpressionNode*>(node->child(position));
  return holder != nullptr ? holder->getExpression() : nullptr;
}

// The bounds a property gives: a range a..b written out or held by an element, or one integer for
// both.
void boundsOf(KivQelLoader& loader, KivQelExpression& property, std::ptrdiff_t visible, KivInt& lo, KivInt& hi) {
  // A written range is read bound by bound, so no range object is made for it: 2..8 gives lo = 2
  // and hi = 8. A range without an upper bound falls through to the general case.
  if (auto* range = dynamic_cast<KivQelRangeExpression*>(&property); range != nullptr && range->hasUpperBound()) {
    lo = static_cast<KivInt>(
        numberOf(loader.snapshot(loader.evaluate(*range->getFirstOperand(), visible), &KivQelTypeInt)));
    hi = static_cast<KivInt>(
        numberOf(loader.snapshot(loader.evaluate(*range->getSecondOperand(), visible), &KivQelTypeInt)));
    return;
  }
  const KivQelValue value = loader.snapshot(loader.evaluate(property, visible), &KivQelTypeInt);
  if (value.getKind() == KivQelValue::Integer || value.getKind() == KivQelValue::Number) {
    // A single number fixes both bounds: a size of 5 gives 5 and 5.
    lo = hi = static_cast<KivInt>(numberOf(value));
    return;
  }
  // The remaining form is an element that holds a range. The pointer is brought to KivRtti first,
  // as the dynamic cast needs a class type to start from.
  auto* integers = value.getKind() == KivQelValue::Object
                       ? dynamic_cast<KivIntRangeI*>(static_cast<KivRtti*>(value.getObject()))
                       : nullptr;
  if (integers == nullptr)
    throw KivQelNotYet("interval property that is not an integer range", intervalVariablesUnit, __LINE__);
  lo = integers->getLB();
  hi = integers->getUB();
}

}  // namespace

// Applies the properties by position: 0 is optional, 1 the window, 2 the size and 3 the intensity.
// What is not given keeps the state of the new variable.
KivIntervalVarI* KivQelMakeIntervalVariable(KivQelLoader& loader, KivQelNode* props, std::ptrdiff_t visible,
                                            const char* name) {
  KivEnvI* env = loader.getFactory().getEnv();
  auto* interval = new (env) KivIntervalVarI(env);
  if (name != nullptr) interval->storeName(name);
  // Recorded before the properties are evaluated, so the factory already knows the interval if one
  // of them raises.
  loader.getFactory().track(interval);
  // A declared interval is present unless the declaration makes it optional.
  interval->setPresent();
  if (KivQelExpression* optional = propertyAt(props, 0)) {
    const KivQelValue flag = loader.snapshot(loader.evaluate(*optional, visible), &KivQelTypeInt);
    // The flag must be the integer 1; with 0 or another value the interval stays present.
    if (flag.getKind() == KivQelValue::Integer && flag.getInt() == 1) interval->setOptional();
  }
  // Shared by window and size without a reset, since boundsOf either sets both or raises.
  KivInt lo = 0;
  KivInt hi = 0;
  if (KivQelExpression* window = propertyAt(props, 1)) {
    boundsOf(loader, *window, visible, lo, hi);
    // A window 2..8 means that the interval starts at 2 or later and ends at 8 or earlier.
    interval->setStartEndRange(lo, hi);
  }
  if (KivQelExpression* size = propertyAt(props, 2)) {
    boundsOf(loader, *size, visible, lo, hi);
    interval->setSizeRange(lo, hi);
  }
  if (KivQelExpression* intensity = propertyAt(props, 3)) {
    // The step function's value, whose segmented function the interval then follows.
    const KivQelValue function = loader.evaluate(*intensity, visible);
    KivQelValue value;
    // Evaluating the property may yield a function expression; this step computes the function
    // object that carries the segmented function.
    loader.getFactory().evaluateValue(value, function);
    auto* step = value.getKind() == KivQelValue::Object
                     ? dynamic_cast<KivAdvPiecewiseFunctionI*>(static_cast<KivRtti*>(value.getObject()))
                     : nullptr;
    if (step != nullptr) interval->setIntensity(step->getSegmentedFunction(), IntensityGranularity);
  }
  return interval;
}

// Reads intervals and types into two arrays that correspond by position, then builds the sequence
// from them. Both arrays end when the function is left, also by a raise, so the sequence must take
// what it needs from them while it is constructed.
KivIntervalSequenceVarI* KivQelMakeSequenceVariable(KivQelLoader& loader, const KivQelValue& intervals,
                                                    const KivQelValue& types, const char* name) {
  KivQelMadrigoFactory& factory = loader.getFactory();
  KivEnvI* env = factory.getEnv();
  KivExtractableCollectedMapI* collected = factory.toExtractableCollectedMap(intervals);
  KivExtractableArray items(KivEnv(env), 0);
  KivAtScopeExit endArray([&items] { items.end(); });
  {
    // The inner block ends this iterator before the types are read with the same evaluator.
    KivExtractableCollectedMap::Iterator it(collected, factory.getEvaluator());
    KivAtScopeExit endIterator([&it] { it.end(); });
    for (; it.getImpl()->ok(); it.getImpl()->next()) items.add(KivExtractable(it.getIntVar()));
  }
  // Without types, an empty handle.
  KivIntArray typeValues;
  KivAtScopeExit endTypes([&typeValues] {
    if (!typeValues.isEmpty()) typeValues.end();
  });
  // A value without an object skips the whole block, including the count check, and the sequence
  // gets the empty handle.
  if (types.getKind() == KivQelValue::Object && types.getObject() != nullptr) {
    typeValues = KivIntArray(KivEnv(env), 0);
    KivNumCollectedMap::Iterator it(factory.expectNumCollectedMap(types), factory.getEvaluator());
    KivAtScopeExit endIterator([&it] { it.end(); });
    for (; it.getImpl()->ok(); it.getImpl()->next()) typeValues.add(it.getImpl()->getIntValue());
    // Types are matched to intervals by position alone, so unequal counts cannot be paired. Two
    // types for three intervals raise "sequence types: 2 types for 3 intervals", before a sequence
    // is made.
    if (typeValues.getSize() != items.getSize()) {
      const std::string counts = "sequence types: " + std::to_string(typeValues.getSize()) + " types for " +
                                 std::to_string(items.getSize()) + " intervals";
      throw KivQelInternal(counts.c_str(), intervalVariablesUnit, __LINE__);
    }
  }
  // An unnamed sequence gets the empty text, so the constructor is not handed a null name.
  auto* sequence = new (env) KivIntervalSequenceVarI(env, items, typeValues, name != nullptr ? name : "");
  loader.getFactory().track(sequence);
  return sequence;
}
