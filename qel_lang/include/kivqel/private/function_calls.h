// The calls of the built-in classes, one table per function family. Each family file lists its
// classes with their calls; the lookup reads the families' tables in turn (function_calls.cpp).
#pragma once

#include <span>
#include <type_traits>

#include "kiv/number.h"
#include "kivqel/private/builtin_classes.h"
#include "kivqel/private/function.h"
#include "kivqel/value.h"

class KivRtti;

// A class of the registry, named by its type (KivQelClassKeyOf<KivQelBuiltins::...>), and its call.
struct KivQelCallEntry {
  KivQelClassKey classKey;
  KivQelCall call;
};

// The call of the one-argument numeric families: an object argument goes to Build, a datum to
// Evaluate. The integer family (Datum KivInt) truncates a number toward zero (clamped to the
// integer limits), the float family
// (Datum KivNum) converts an integer. Both write the result record; its type and location stay null.
template <class Datum, void (*Evaluate)(KivQelValue& result, KivQelMadrigoFactory& factory, Datum datum),
          void (*Build)(KivQelValue& result, KivQelMadrigoFactory& factory, const KivQelValue& object)>
KivQelValue& KivQelUnaryNumericCall(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                                    const KivQelValueList& args) {
  KivQelValue argument = args.get(0);
  result = KivQelValue();
  if (argument.getKind() == KivQelValue::Object) {
    Build(result, factory, argument);
  } else if (argument.getKind() == KivQelValue::Integer) {
    Evaluate(result, factory, static_cast<Datum>(argument.getInt()));
  } else if constexpr (std::is_same_v<Datum, KivInt>) {
    Evaluate(result, factory, KivClampToInt(argument.getNum()));
  } else {
    Evaluate(result, factory, argument.getNum());
  }
  return result;
}

// Operators, comparisons, connectives, range constraints and aggregates.
std::span<const KivQelCallEntry> KivQelOperatorCalls();
// Set algebra, membership, card, conditional sets and the ordered-set navigation.
std::span<const KivQelCallEntry> KivQelSetCalls();
// The one-argument numeric functions and the conditionals over scalars, strings and tuples.
std::span<const KivQelCallEntry> KivQelScalarCalls();
// The solution getters and the static lexicographic objectives.
std::span<const KivQelCallEntry> KivQelSolutionCalls();
// The global constraints and array statistics over collected maps.
std::span<const KivQelCallEntry> KivQelGlobalCalls();
// The accessors, presence relations and precedences of interval variables.
std::span<const KivQelCallEntry> KivQelIntervalCalls();
// The cumul-function atoms, sums, heights, values and level comparisons.
std::span<const KivQelCallEntry> KivQelCumulCalls();
// The state-function conditions, the segment and value readings and the overlap lengths.
std::span<const KivQelCallEntry> KivQelStateCalls();
// The neighbour values, orders, no-overlaps and same-sequence constraints of sequence variables.
std::span<const KivQelCallEntry> KivQelSequenceCalls();
// The constraints between an interval and an array of intervals, or between two such arrays.
std::span<const KivQelCallEntry> KivQelCombinationCalls();
