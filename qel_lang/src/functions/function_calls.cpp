#include "kivqel/private/function_calls.h"

#include <cstring>

namespace {

// The family tables, read in this order.
using FamilyCalls = std::span<const KivQelCallEntry> (*)();
const FamilyCalls Families[] = {
    KivQelOperatorCalls,
    KivQelSetCalls,
    KivQelScalarCalls,
    KivQelSolutionCalls,
};

}  // namespace

KivQelCall KivQelFindCall(const char* className) {
  for (FamilyCalls family : Families)
    for (const KivQelCallEntry& entry : family())
      if (std::strcmp(entry.className, className) == 0) return entry.call;
  return nullptr;
}
