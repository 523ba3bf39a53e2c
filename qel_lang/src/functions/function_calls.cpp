/*
 * Finds the call of a built-in by its class key, scanning the family tables one after the other;
 * the first match wins, and a key in none of them gives null.
 */
#include "kivqel/private/function_calls.h"

namespace {

// The family tables, read in this order.
using FamilyCalls = std::span<const KivQelCallEntry> (*)();
const FamilyCalls Families[] = {
    KivQelOperatorCalls, KivQelSetCalls,   KivQelScalarCalls, KivQelSolutionCalls, KivQelGlobalCalls,
    KivQelIntervalCalls, KivQelCumulCalls, KivQelStateCalls,  KivQelSequenceCalls, KivQelCombinationCalls,
};

}  // namespace

KivQelCall KivQelFindCall(KivQelClassKey classKey) {
  for (FamilyCalls family : Families)
    for (const KivQelCallEntry& entry : family())
      if (entry.classKey == classKey) return entry.call;
  return nullptr;
}
